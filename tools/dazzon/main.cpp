// SPDX-License-Identifier: MIT
// dazzon: one program with a subcommand for each thing a user does with a
// Dazzon Board from the shell. The global options choose the board and the
// output; the subcommand reads its own options and arguments, and only
// then is a file opened or the board contacted.
#include <cstring>
#include <string>

#include "command_line.h"
#include "run.h"
#include "subcommands.h"

namespace {

// The subcommand named at argv[first] (one word, or two: "mem read"); *words
// is how many it took.
const dzcli::Subcommand* findSubcommand(int argc, char** argv, int first, int* words) {
    for (const dzcli::Subcommand& s : dzcli::subcommands()) {
        const char* space = std::strchr(s.name, ' ');
        if (space == nullptr) {
            if (std::strcmp(argv[first], s.name) != 0) continue;
            *words = 1;
            return &s;
        }
        if (std::string(s.name, space) != argv[first] || first + 1 >= argc) continue;
        if (std::strcmp(argv[first + 1], space + 1) != 0) continue;
        *words = 2;
        return &s;
    }
    return nullptr;
}

// "mem" alone, "mem --help" or "mem frob": the family's subcommands, or why not.
[[noreturn]] void unknownSubcommand(int argc, char** argv, int first) {
    const std::string family = argv[first];
    const std::string given = first + 1 < argc ? argv[first + 1] : "";
    std::string members, names;
    for (const dzcli::Subcommand& s : dzcli::subcommands()) {
        const char* space = std::strchr(s.name, ' ');
        if (space == nullptr || std::string(s.name, space) != family) continue;
        std::string head = std::string("  ") + s.name + " " + s.synopsis;
        members += head + "\n      " + s.summary + "\n";
        names += (names.empty() ? "" : " or ") + std::string(space + 1);
    }
    if (members.empty()) dztool::usageError(dzcli::kTool, "unknown subcommand '" + family + "'");
    if (given == "--help" || given == "-h") {
        const std::string usage = family + " SUBCOMMAND [ARGUMENT]...";
        const std::string help =
            "\n" + members + "\nSee dazzon " + family + " SUBCOMMAND --help for each.\n";
        dztool::exitWithHelp(dztool::ToolInfo{"dazzon", usage.c_str(), help.c_str()});
    }
    dztool::usageError(dzcli::kTool, given.empty()
                                         ? family + " needs a subcommand: " + names
                                         : "unknown subcommand '" + family + " " + given + "'");
}

}  // namespace

int main(int argc, char** argv) {
    dztool::prepareProcess();
    int first = 0;
    const dzcli::GlobalOptions global = dzcli::parseGlobalOptions(argc, argv, &first);
    int words = 0;
    const dzcli::Subcommand* subcommand = findSubcommand(argc, argv, first, &words);
    if (subcommand == nullptr) unknownSubcommand(argc, argv, first);
    dzcli::Run run(global, *subcommand);
    // The subcommand sees its own words from its (last) name on, as getopt wants.
    const int at = first + words - 1;
    return run.finish(subcommand->run(run, argc - at, argv + at));
}
