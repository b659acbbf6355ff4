// SPDX-License-Identifier: MIT
// Writes the module's stub: dazzon.pyi as written, with the marker line
// replaced by the enumerations the module makes from the library's tables,
// so that the stub names every code the library does without a list kept by
// hand.
//
//   dazzon_stub_enums TEMPLATE OUTPUT
#include <cstdio>
#include <fstream>
#include <string>

#include "constant_tables.h"

namespace {

const char kMarker[] = "# @ENUMERATIONS@";

// Docstring lines after the first at the class body's indentation.
std::string indented(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\n') out += "    ";
    }
    return out;
}

void writeEnum(std::ostream& out, const dazzon_py::EnumTable& table) {
    out << "class " << table.className << "(enum.IntEnum):\n";
    out << "    \"\"\"" << indented(table.doc) << "\"\"\"\n\n";
    for (const dazzon_py::NamedValue& m : table.members) {
        out << "    " << m.name << " = " << m.value << "\n";
        out << "    \"\"\"" << m.meaning << "\"\"\"\n";
    }
    out << "\n";
    if (!table.atTopLevel) return;
    for (const dazzon_py::NamedValue& m : table.members) {
        out << m.name << ": " << table.className << "\n";
    }
    out << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TEMPLATE OUTPUT\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    std::ofstream out(argv[2]);
    if (!in || !out) {
        std::fprintf(stderr, "%s: cannot read %s or write %s\n", argv[0], argv[1], argv[2]);
        return 1;
    }
    bool replaced = false;
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, sizeof kMarker - 1, kMarker) != 0) {
            out << line << "\n";
            continue;
        }
        for (const dazzon_py::EnumTable& table : dazzon_py::enumTables()) writeEnum(out, table);
        replaced = true;
    }
    out.close();
    if (!replaced || !out) {
        std::fprintf(stderr, "%s: %s\n", argv[0],
                     replaced ? "the stub could not be written" : "no marker line in the template");
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
