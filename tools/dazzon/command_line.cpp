// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "run.h"
#include "subcommands.h"

namespace dzcli {
namespace {

// Both prefixes are arrays, not pointers, so that sizeof minus 1 gives their length without the
// terminator: 5 here and 6 for the next one.
const char kNodePrefix[] = "/dev/";
const char kBoardPrefix[] = "Kelvo_";
const unsigned kBoardNumbers = 8;

// Built only for --help: nothing runs before main.
std::string globalHelp() {
    std::string t =
        "Drives a Dazzon Board from the shell: looks at it, loads pattern files,\n"
        "shows patterns and sequences, writes digits, patterns and board memory.\n"
        "\n"
        "Global options (before the subcommand):\n"
        "  -b, --board N           board N (0 to 7), also given as Kelvo_N or /dev/Kelvo_N\n"
        "  -a, --switch-address A  the board whose DIP switch address (switches AND 7) is A\n"
        "  -c, --config FILE       the display description of the pattern FILE the board\n"
        "                          was loaded with (nothing is sent): the limits of the\n"
        "                          planes, patterns, digits and cells\n"
        "      --json              one JSON document on standard output (also after the\n"
        "                          subcommand)\n"
        "  -h, --help              this text; dazzon SUBCOMMAND --help for one subcommand\n"
        "  -V, --version           the program's version\n"
        "Without -b or -a: the lowest-numbered usable board. Connecting sends no command\n"
        "(with -a only the switch queries), so what the board shows goes on.\n"
        "\n"
        "Subcommands:\n";
    for (const Subcommand& s : subcommands()) {
        std::string head = std::string("  ") + s.name;
        // Heads are padded to 14 characters so that the summaries line up: "  list" gets eight
        // blanks. A name of 12 characters or more would leave no blank before its summary.
        if (head.size() < 14) head.resize(14, ' ');
        t += head + s.summary + "\n";
    }
    t += "\n"
         "Numbers are decimal or 0x hexadecimal. Plain output is one line per item;\n"
         "failures go to standard error as 'dazzon: SUBCOMMAND: NAME (code): sentence'.\n"
         "\n"
         "Exit status: 0 done, 1 the board or a file refused (or no usable board),\n"
         "2 a usage error (no board contacted; only a -c FILE may have been read) or lost\n"
         "output.\n";
    return t;
}

const char kUsage[] = "[OPTION]... SUBCOMMAND [ARGUMENT]...";

[[noreturn]] void exitWithGlobalHelp() {
    // Kept in a named string so that the pointer from c_str() stays valid during the call below.
    const std::string help = globalHelp();
    dztool::exitWithHelp(dztool::ToolInfo{kTool.name, kUsage, help.c_str()});
}

}  // namespace

const dztool::ToolInfo kTool = {"dazzon", kUsage, ""};

const std::vector<Subcommand>& subcommands() {
    // Built on the first call, so it does not depend on the order in which the source files'
    // constants are initialized. A new subcommand must be added here to appear in the help.
    static const std::vector<Subcommand> all = {
        kList,    kStatus, kLoad,  kSelect, kStart,  kNext,    kStop,    kEnable,
        kDisable, kFade,   kClear, kTest,   kDigits, kPattern, kMemRead, kMemWrite};
    return all;
}

bool parseNumber(const char* text, uint64_t max, uint64_t* value) {
    if (text == nullptr) return false;
    int base = 10;
    const char* digits = text;
    // Only the 0x prefix changes the base, so "010" is ten and "0x1F" is 31. A lone "0x" leaves no
    // digit and fails the test below.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digits = text + 2;
    }
    // strtoull would take a sign or leading blanks.
    const unsigned char first = static_cast<unsigned char>(digits[0]);
    if (base == 10 ? !std::isdigit(first) : !std::isxdigit(first)) return false;
    // strtoull reports overflow through errno but never clears it, so an old error would make a
    // good number fail.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(digits, &end, base);
    // *end rejects trailing characters, as in "12a". On each failure *value keeps what the caller
    // had in it.
    if (errno != 0 || *end != '\0' || v > max) return false;
    *value = v;
    return true;
}

bool parseBoardName(const char* text, unsigned* board) {
    std::string name = text;
    if (name.rfind(kNodePrefix, 0) == 0) {
        name.erase(0, sizeof kNodePrefix - 1);
        // After /dev/ the full node name is required: "/dev/2" is refused although "2" alone is
        // accepted.
        if (name.rfind(kBoardPrefix, 0) != 0) return false;
    }
    if (name.rfind(kBoardPrefix, 0) == 0) {
        name.erase(0, sizeof kBoardPrefix - 1);
        // A node's name is its number as the driver writes it: plain
        // decimal, no leading zero (Kelvo_01 names no node).
        const bool plain = !name.empty() &&
                           name.find_first_not_of("0123456789") == std::string::npos &&
                           (name.size() == 1 || name[0] != '0');
        if (!plain) return false;
    }
    uint64_t n = 0;
    // A bare number follows the looser rules of parseNumber, so "03" and "0x3" both name board 3,
    // while Kelvo_03 was refused above. The upper limit applies to both forms: Kelvo_9 fails here.
    if (!parseNumber(name.c_str(), kBoardNumbers - 1, &n)) return false;
    *board = unsigned(n);
    return true;
}

GlobalOptions parseGlobalOptions(int argc, char** argv, int* next) {
    // Lies above every character code, so it cannot collide with a short option's letter.
    enum { kJson = 1000 };
    static const option kLong[] = {{"board", required_argument, nullptr, 'b'},
                                   {"switch-address", required_argument, nullptr, 'a'},
                                   {"config", required_argument, nullptr, 'c'},
                                   {"json", no_argument, nullptr, kJson},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, 'V'},
                                   {nullptr, 0, nullptr, 0}};
    GlobalOptions o;
    bool boardGiven = false, switchGiven = false;
    // Silences getopt's own messages, since usageError words them. The ':' after the '+' below
    // makes a missing value come back as ':' instead of '?'.
    opterr = 0;
    int c;
    // '+': the options end at the subcommand, whose own options follow it.
    while ((c = getopt_long(argc, argv, "+:b:a:c:hV", kLong, nullptr)) != -1) {
        switch (c) {
        case 'b':
            if (!parseBoardName(optarg, &o.board)) {
                dztool::usageError(kTool, "board '" + std::string(optarg) +
                                              "' is not 0 to 7, Kelvo_N or /dev/Kelvo_N");
            }
            boardGiven = true;
            break;
        case 'a': {
            uint64_t v = 0;
            // The limit makes the narrowing to unsigned lossless. A number above 7 passes here.
            if (!parseNumber(optarg, UINT32_MAX, &v)) {
                dztool::usageError(kTool,
                                   "switch address '" + std::string(optarg) + "' is not a number");
            }
            o.switchAddress = unsigned(v);
            switchGiven = true;
            break;
        }
        case 'c': o.config = optarg; break;
        case kJson: o.json = true; break;
        case 'h': exitWithGlobalHelp();
        case 'V': dztool::exitWithVersion(kTool);
        case ':':
            // Only the last word can lack its value, and optind has already moved past it, so
            // optind - 1 is the option itself.
            dztool::usageError(kTool,
                               "option '" + std::string(argv[optind - 1]) + "' needs a value");
        default:
            dztool::usageError(kTool, "unknown option '" + std::string(argv[optind - 1]) + "'");
        }
    }
    // Checked after the loop, so the order of the two does not matter. Repeating one of them is
    // allowed, and the last value counts.
    if (boardGiven && switchGiven) dztool::usageError(kTool, "-b and -a cannot both be given");
    if (boardGiven) o.selection = Selection::kNumber;
    if (switchGiven) o.selection = Selection::kSwitchAddress;
    if (optind >= argc) dztool::usageError(kTool, "no subcommand given");
    *next = optind;
    return o;
}

std::vector<const char*>
parseSubcommand(Run& run, int argc, char** argv, const std::vector<SubOption>& options,
                const std::function<void(const std::string& name, const char* value)>& onOption) {
    std::vector<option> table;
    // The leading ':' again tells a missing value from an unknown option. There is no '+' here, so
    // getopt_long moves the other arguments behind the options, which may then stand anywhere
    // among them.
    std::string letters = ":h";
    for (std::size_t i = 0; i < options.size(); ++i) {
        const SubOption& o = options[i];
        // An option without a letter gets 1000 plus its index, for example 1002 for the third.
        // That is above the characters and apart from kJson's 999, so each value leads back to one
        // table entry.
        table.push_back({o.name, o.takesValue ? required_argument : no_argument, nullptr,
                         o.letter != 0 ? o.letter : int(1000 + i)});
        if (o.letter != 0) letters += std::string(1, o.letter) + (o.takesValue ? ":" : "");
    }
    // --json is a global option that scripts often put after the subcommand.
    enum { kJson = 999 };
    table.push_back({"help", no_argument, nullptr, 'h'});
    table.push_back({"json", no_argument, nullptr, kJson});
    table.push_back({nullptr, 0, nullptr, 0});
    std::vector<const char*> arguments;
    // A fresh scan: 0 makes getopt forget the global options' state.
    optind = 0;
    opterr = 0;
    int c;
    // The scan starts at argv[1], so argv[0] must be a word before the subcommand's arguments; it
    // is never read as an option.
    while ((c = getopt_long(argc, argv, letters.c_str(), table.data(), nullptr)) != -1) {
        if (c == 'h') run.help();
        if (c == ':')
            run.usageError("option '" + std::string(argv[optind - 1]) + "' needs a value");
        if (c == '?') run.usageError("unknown option '" + std::string(argv[optind - 1]) + "'");
        if (c == kJson) {
            run.useJson();
            continue;
        }
        // getopt_long returns only the value, so the long name is looked up here. That is why
        // onOption gets the same name for -e and --exact. optarg is null for an option without a
        // value.
        for (const option& o : table) {
            if (o.name != nullptr && o.val == c) onOption(o.name, optarg);
        }
    }
    // After the reordering, what is not an option stands from optind on, including everything
    // after "--".
    for (int i = optind; i < argc; ++i) arguments.push_back(argv[i]);
    return arguments;
}

std::vector<const char*> parseSubcommand(Run& run, int argc, char** argv) {
    // With an empty option list the table holds just help and json, so the callback has nothing to
    // do.
    return parseSubcommand(run, argc, argv, {}, [](const std::string&, const char*) {});
}

}  // namespace dzcli
