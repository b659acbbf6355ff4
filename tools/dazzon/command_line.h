// SPDX-License-Identifier: MIT
// dazzon's command line: the global options, the table of subcommands,
// each subcommand's own options and its numbers. Everything here is read
// before a file is opened or a board is contacted, so a usage error (exit
// status 2) sends nothing.
#ifndef DAZZON_TOOL_COMMAND_LINE_H
#define DAZZON_TOOL_COMMAND_LINE_H

#include <getopt.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tool_cli.h"

namespace dzcli {

extern const dztool::ToolInfo kTool;

class Run;

struct Subcommand {
    const char* name;      // "select", or two words: "mem read"
    const char* synopsis;  // the arguments, for the usage line
    const char* summary;   // one line in dazzon --help
    const char* help;      // what dazzon NAME --help says after the usage line
    const char* options;   // its options' lines in the help, or null
    int (*run)(Run& run, int argc, char** argv);
};

// Every subcommand, in the order dazzon --help lists them.
const std::vector<Subcommand>& subcommands();

// How the board is chosen.
enum class Selection { kLowestUsable, kNumber, kSwitchAddress };

struct GlobalOptions {
    Selection selection = Selection::kLowestUsable;
    unsigned board = 0;          // kNumber: 0 to 7
    unsigned switchAddress = 0;  // kSwitchAddress: handed to the library as given
    const char* config = nullptr;
    bool json = false;
};

// The global options before the subcommand; *next is the subcommand's
// index in argv. Usage errors, --help and --version end the process.
GlobalOptions parseGlobalOptions(int argc, char** argv, int* next);

// "2", "Kelvo_2" and "/dev/Kelvo_2" all name board 2; false for anything
// else.
bool parseBoardName(const char* text, unsigned* board);

// A whole number in decimal or with 0x in hexadecimal, from 0 to max; no
// sign, no blanks, no octal.
bool parseNumber(const char* text, uint64_t max, uint64_t* value);

// One option of a subcommand: its long name, its short letter (0 for none)
// and whether it takes a value. Every subcommand also takes -h/--help.
struct SubOption {
    const char* name;
    char letter;
    bool takesValue;
};

// The subcommand's options, in any order among its arguments (-- ends
// them); calls onOption with the option's name and value (null without
// one) and returns the arguments that are not options.
std::vector<const char*>
parseSubcommand(Run& run, int argc, char** argv, const std::vector<SubOption>& options,
                const std::function<void(const std::string& name, const char* value)>& onOption);

// A subcommand without options of its own.
std::vector<const char*> parseSubcommand(Run& run, int argc, char** argv);

}  // namespace dzcli

#endif
