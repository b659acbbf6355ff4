// SPDX-License-Identifier: MIT
// The module's enumerations, from the library's own facts: the codes from
// Dazzon::ErrorName and ErrorText, the LED map entry types and the USB
// speeds from the header's enumerators. Both the module and the program
// that writes the stub's enumerations read them from here, so no list of
// names is kept by hand anywhere else.
#ifndef DAZZON_PYTHON_CONSTANT_TABLES_H
#define DAZZON_PYTHON_CONSTANT_TABLES_H

#include <cstring>
#include <string>
#include <vector>

#include "dazzon.h"

namespace dazzon_py {

struct NamedValue {
    std::string name;
    int value;
    std::string meaning;
};

struct EnumTable {
    const char* className;
    const char* doc;
    // Members also stand at the module's top level (dazzon.RC_FILE_OPEN),
    // as the header's names do in C.
    bool atTopLevel;
    std::vector<NamedValue> members;
};

// clang-format off
#define DZ_NAMED(name, meaning) NamedValue{#name, name, meaning}
// clang-format on

inline EnumTable retCodeTable() {
    EnumTable table{"RetCode",
                    "The library's codes (_RetCode), as DazzonError.code carries them. A\n"
                    "failure's code that is none of these is the board's own status byte.",
                    true,
                    {}};
    // Codes are small fixed numbers and a board status byte is read as a
    // signed byte, so every byte value either way covers whatever the
    // library names.
    for (int code = -128; code <= 255; ++code) {
        const char* name = Dazzon::ErrorName(code);
        if (std::strcmp(name, "RC_UNKNOWN") != 0) {
            table.members.push_back(NamedValue{name, code, Dazzon::ErrorText(code)});
        }
    }
    return table;
}

inline EnumTable ledMapTypeTable() {
    return EnumTable{"LedMapType",
                     "LED map source entry types: the second word of an entry.",
                     true,
                     {DZ_NAMED(LEDMAP_NO_LED, "the cell has no LED"),
                      DZ_NAMED(LEDMAP_ONE_LED, "one location"),
                      DZ_NAMED(LEDMAP_TWO_LEDS, "two locations, RGB mode only"),
                      DZ_NAMED(LEDMAP_THREE_LEDS, "three locations, RGB mode only")}};
}

inline EnumTable speedTable() {
    return EnumTable{
        "Speed",
        "The USB speed of a connected board, as board_speed() returns it.",
        false,
        {NamedValue{"UNKNOWN", USB_SPEED_UNKNOWN,
                    "not connected, or a speed the library cannot use"},
         NamedValue{"FULL", USB_FULL_SPEED,
                    "12 Mbit/s (USB 1.1): board memory moves in 55/58-byte pieces"},
         NamedValue{"HIGH", USB_HIGH_SPEED,
                    "480 Mbit/s (USB 2.0): board memory moves in 247/250-byte pieces"}}};
}

#undef DZ_NAMED

inline std::vector<EnumTable> enumTables() {
    return {retCodeTable(), ledMapTypeTable(), speedTable()};
}

// The class docstring: what it is, then a line per member.
inline std::string enumDoc(const EnumTable& table) {
    std::string doc = std::string(table.doc) + "\n\nMembers:\n";
    for (const NamedValue& m : table.members) {
        doc += "    " + m.name + " = " + std::to_string(m.value) + ": " + m.meaning + "\n";
    }
    return doc;
}

}  // namespace dazzon_py

#endif
