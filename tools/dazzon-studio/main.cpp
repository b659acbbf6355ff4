// SPDX-License-Identifier: MIT
// dazzon-studio: serves the studio's page (an editor with dazzon-check's
// diagnostics and a preview of the board's planes, all in the browser) on
// the loopback address and, with a board, loads the edited file onto it.
#include <getopt.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "board_choice.h"
#include "board_send.h"
#include "studio_server.h"
#include "tool_cli.h"

namespace {

// Turns the command line into one Settings value, then takes one of two paths. With a file to
// send, main gives the file and the board choice to sendFile and ends with its result; otherwise
// it settles the page's directory and gives the settings to serve, which blocks until a signal.
// The first path is also how the server reaches a board: sendInProcess starts this same program
// with --send, and the text printed and the exit status become the page's answer.
constexpr long kMaxPort = 65535;

// The 0 to 7 here is written by hand, while parseOptions builds its messages from kMaxBoardChoice,
// so the two must change together.
const dztool::ToolInfo kTool = {
    "dazzon-studio", "[OPTION]...",
    "Serves the Dazzon studio on 127.0.0.1 and prints its address, with a token that\n"
    "only this run knows: open it in a browser on this machine. The page checks the\n"
    "pattern file as it is typed, as dazzon-check does, and draws the board's planes\n"
    "as the board would run them; it works without a board. With a board, its \"Send\n"
    "to board\" button loads the edited file onto that board through libdazzon.\n"
    "\n"
    "  -b, --board N           the board to send to: N (0 to 7), Kelvo_N or /dev/Kelvo_N\n"
    "  -a, --switch-address A  the board to send to: the one whose switches set the\n"
    "                          address A (0 to 7)\n"
    "  -p, --port N            the port to listen on (default: any free port)\n"
    "      --page DIR          the page's files (default: the installed page, or the\n"
    "                          build tree's build/studio, made by scripts/studio.sh)\n"
    "      --send FILE         serve nothing: load FILE onto the board (-b or -a) as\n"
    "                          \"Send to board\" does, and say how it went\n"
    "  -h, --help              this text\n"
    "  -V, --version           the program's version\n"
    "\n"
    "Requests must name the server by its address (127.0.0.1 or localhost and its\n"
    "port) and may come only from its own page; sending needs the token. A file\n"
    "larger than any the board could hold is refused. Ctrl-C ends it.\n"
    "\n"
    "Each file is sent by a process of its own (dazzon-studio --send), so that it\n"
    "loads as it would in a fresh program. Connecting stops nothing the board shows.\n"
    "\n"
    "Exit status: 0 ended by a signal (--send: the board took the file), 1 it cannot\n"
    "serve (--send: the board did not take the file), 2 a usage error.\n"};

std::string directoryOfProgram() {
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the count n. A program at
    // /usr/bin/dazzon-studio gives /usr/bin.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    const std::string exe(path, std::size_t(n));
    return exe.substr(0, exe.rfind('/'));
}

bool hasPage(const std::string& dir) {
    struct stat st;
    // stat follows symbolic links, so a linked index.html counts as long as it leads to a regular
    // file.
    return stat((dir + "/index.html").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The installed page beside the program, else the build tree's.
std::string defaultPage() {
    const std::string here = directoryOfProgram();
    // From /usr/bin the first is /usr/share/dazzon-tools/studio; from build/tools/dazzon-studio
    // the second is build/studio.
    for (const std::string& dir : {here + "/../share/dazzon-tools/studio", here + "/../../studio"})
        if (hasPage(dir)) return dir;
    return "";
}

// Values from 256 up lie above any option letter, so these two cannot collide with a short option
// in the switch.
enum LongOnly { kPageOption = 256, kSendOption };

dzstudio::Settings parseOptions(int argc, char** argv) {
    static const option kLong[] = {{"board", required_argument, nullptr, 'b'},
                                   {"switch-address", required_argument, nullptr, 'a'},
                                   {"port", required_argument, nullptr, 'p'},
                                   {"page", required_argument, nullptr, kPageOption},
                                   {"send", required_argument, nullptr, kSendOption},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, 'V'},
                                   {nullptr, 0, nullptr, 0}};
    dzstudio::Settings s;
    // Silences getopt's own messages. The colon that begins the short option string makes a
    // missing value come back as ':' instead of '?', so it gets its own message.
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":b:a:p:hV", kLong, nullptr)) != -1) {
        switch (c) {
        case 'b':
            // The kind doubles as the mark that a board was chosen, so a repeated -b is refused
            // just like -b with -a.
            if (s.board.kind != dztool::BoardChoice::kNone)
                dztool::usageError(kTool, "choose one board: -b or -a, once");
            if (!dztool::parseBoardNumber(optarg, &s.board.value))
                dztool::usageError(kTool, "option '--board' takes N, Kelvo_N or /dev/Kelvo_N, N " +
                                              dztool::rangeText(0, dztool::kMaxBoardChoice));
            s.board.kind = dztool::BoardChoice::kNumber;
            break;
        case 'a':
            if (s.board.kind != dztool::BoardChoice::kNone)
                dztool::usageError(kTool, "choose one board: -b or -a, once");
            if (!dztool::parseSwitchAddress(optarg, &s.board.value))
                dztool::usageError(kTool, "option '--switch-address' takes a number " +
                                              dztool::rangeText(0, dztool::kMaxBoardChoice));
            s.board.kind = dztool::BoardChoice::kSwitchAddress;
            break;
        // The lower bound of 1 keeps 0 free to mean any free port in Settings.
        case 'p': s.port = int(dztool::numberOption(kTool, "--port", optarg, 1, kMaxPort)); break;
        case kPageOption: s.pageDir = optarg; break;
        case kSendOption: s.sendFile = optarg; break;
        // No break follows, so exitWithHelp and exitWithVersion must not return, or control would
        // run into the next case.
        case 'h': dztool::exitWithHelp(kTool);
        case 'V': dztool::exitWithVersion(kTool);
        case ':':
            dztool::usageError(kTool,
                               "option '" + std::string(argv[optind - 1]) + "' needs a value");
        default:
            dztool::usageError(kTool, "unknown option '" + std::string(argv[optind - 1]) + "'");
        }
    }
    // getopt_long moves plain arguments behind the options, so optind now stands at the first one
    // left over.
    if (optind < argc)
        dztool::usageError(kTool, "unexpected argument '" + std::string(argv[optind]) + "'");
    // Checked after the loop, since -b or -a may follow --send on the command line.
    if (!s.sendFile.empty() && s.board.kind == dztool::BoardChoice::kNone)
        dztool::usageError(kTool, "--send needs a board (-b or -a)");
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    dztool::prepareProcess();
    dzstudio::Settings settings = parseOptions(argc, argv);
    // Comes before the search for the page, so sending works where no page is installed.
    if (!settings.sendFile.empty())
        return dztool::finishOutput(kTool, dzstudio::sendFile(settings.board, settings.sendFile));
    if (settings.pageDir.empty()) settings.pageDir = defaultPage();
    // Tests a directory given with --page too, which defaultPage never saw.
    if (settings.pageDir.empty() || !hasPage(settings.pageDir)) {
        // An empty directory here means that neither default place had a page; otherwise the
        // message names the directory tried.
        dztool::complain(kTool, settings.pageDir.empty()
                                    ? "the page is not installed or built (scripts/studio.sh)"
                                    : "no page in " + settings.pageDir + " (index.html)");
        return 1;
    }
    return dztool::finishOutput(kTool, dzstudio::serve(settings));
}
