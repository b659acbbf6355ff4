// SPDX-License-Identifier: MIT
// board_info, test_displays and rgb_bars_demo run as processes against a
// virtual board directory (boards.conf in, commands.log and board state out):
// their whole standard output, their exit status and the commands they send.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "dazzon.h"
#include "files.h"
#include "param_name.h"
#include "temp_dir.h"
#include "virtual_board.h"

namespace {

const std::string kDemoFile = DAZZON_SOURCE_DIR "/examples/rgbeval_patt.dat";

using support::ChildResult;
using support::ChildSpec;
using support::readFile;
using support::writeFile;

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.ok()); }
    void TearDown() override {
        if (HasFailure() && !lastErr.empty())
            std::fprintf(stderr, "program's standard error:\n%s", lastErr.c_str());
    }

    void boards(const std::string& conf) { writeFile(dir + "/boards.conf", conf); }
    void patternFile(const std::string& text) { writeFile(dir + "/rgbeval_patt.dat", text); }

    // A program in the board directory, with the virtual board in front of
    // the test's own environment.
    ChildSpec program(const std::string& path) const {
        ChildSpec spec;
        spec.program = path;
        spec.workDir = dir;
        spec.unsetEnv = {"LD_PRELOAD", "DAZZON_*"};
        std::string preload = VBOARD_PRELOAD;
        if (!fake.empty()) {
            preload += std::string(":") + QUERY_FAKES_LIBRARY;
            spec.setEnv.push_back("DAZZON_FAKE_QUERY=" + fake);
        }
        spec.setEnv.push_back("LD_PRELOAD=" + preload);
        spec.setEnv.push_back("DAZZON_VBOARD=" + dir);
        // The stand-in names on standard error each driver path it opens.
        if (driverDebug) spec.setEnv.push_back("DAZZON_VBOARD_DEBUG=1");
        return spec;
    }

    // Runs a program with standard input from a file (at end of file at once
    // for /dev/null), with the given arguments and with the given standard
    // descriptors (0 or 1) closed.
    ChildResult run(const std::string& path, const char* input = "/dev/null",
                    const std::vector<std::string>& arguments = {},
                    const std::vector<int>& closed = {}) {
        ChildSpec spec = program(path);
        spec.inputFile = input;
        spec.args = arguments;
        spec.closed = closed;
        ChildResult r = support::runChild(spec);
        lastErr = r.err;
        return r;
    }

    // Every command the board received, as "code data-hex" ("71 00", "10").
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        std::ifstream log(dir + "/commands.log");
        std::string line;
        while (std::getline(log, line)) {
            std::string code, data;
            std::istringstream fields(line);
            std::string field;
            while (fields >> field) {
                if (field.rfind("code=", 0) == 0) code = field.substr(5);
                if (field.rfind("data=", 0) == 0) data = field.substr(5);
            }
            for (char& c : data) c = char(std::tolower(static_cast<unsigned char>(c)));
            out.push_back(data.empty() ? code : code + " " + data);
        }
        return out;
    }

    vboard::Board savedBoard() const {
        vboard::Board b;
        EXPECT_TRUE(b.load(dir + "/board0.state"));
        return b;
    }

    std::string standardError() const { return lastErr; }

    support::TempDir tmp{"dazzon-programs"};
    const std::string dir = tmp.path();
    std::string lastErr;  // the last program's standard error
    std::string fake;     // DAZZON_FAKE_QUERY for the query fakes, if any
    bool driverDebug = false;
};

const std::string kBoard12 =
    "board 0 product=\"Dazzon Board\" speed=12 switches=0x05 firmware=\"DZB-FW 1.0\" opens=1\n";
const std::string kBoard480 =
    "board 0 product=\"Dazzon Board\" speed=480 switches=0xFD firmware=\"Other FW 2.3\"\n";
const std::string kNoBoard = "# no board connected\n";

const std::vector<std::string> kInit = {"79 00", "79 01", "79 02"};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- board_info ---------------------------------------------------------

const std::string kProduct = "\nGet Dazzon Product Version (CD):    ";
const std::string kApi = "Get Dazzon Software API Version:    ";
const std::string kFirmware = "Get Dazzon Firmware Version:        ";
const std::string kSpeed = "Get Dazzon USB Speed:               ";
const std::string kDip = "Get Dazzon DIL switch setting:      ";
const std::string kPrompt = "\n\nPress any key to exit .... \n";
const std::vector<std::string> kBoardInfoCalls =
    concat(kInit, {"71 00", "71 01", "71 02", "10", "12"});

const std::string kFullSpeedReport = kProduct + "2\n" + kApi + "12\n" + kFirmware + "DZB-FW 1.0\n" +
                                     kSpeed + "Full Speed (USB 1.1).\n" + kDip + "0x05 \n" +
                                     kPrompt;

struct BoardInfoCase {
    const char* name;
    std::string conf;
    std::string fake;
    std::string out;
    int status;
    std::vector<std::string> calls;
};

// Test names and failure messages show the case by its name.
void PrintTo(const BoardInfoCase& c, std::ostream* os) { *os << c.name; }

// A failed query still shows the prompt and waits, then ends with 255.
// clang-format off
const BoardInfoCase kBoardInfoCases[] = {
    {"FullSpeedSwitches5", kBoard12, "", kFullSpeedReport, 0, kBoardInfoCalls},
    {"HighSpeed", kBoard480, "",
     kProduct + "2\n" + kApi + "12\n" + kFirmware + "Other FW 2.3\n" + kSpeed +
         "High Speed (USB 2.0).\n" + kDip + "0xFD \n" + kPrompt,
     0, kBoardInfoCalls},
    {"NoBoard", kNoBoard, "", "Error while initialising Dazzon Board: Eror=0\n", 255, {}},
    {"StopSequenceRefusedWhileConnecting", kBoard12 + "fault 0 code=79 n=1 status=0x82\n", "",
     "Error while initialising Dazzon Board: Eror=-126\n", 255, {"79 00"}},
    {"PlaneOneNotSwitchedOff", kBoard12 + "fault 0 code=71 n=2 status=0x80\n", "",
     " Failed to Disable Display   Error=-128 \n", 255, concat(kInit, {"71 00", "71 01"})},
    {"FirmwareQueryRefused", kBoard12 + "fault 0 code=10 n=1 status=0x80\n", "",
     kProduct + "2\n" + kApi + "12\n" + kFirmware +
         "Error while getting Dazzon firmware version. Error=-128\n" + kPrompt,
     255, concat(kInit, {"71 00", "71 01", "71 02", "10"})},
    {"SwitchQueryRefused", kBoard12 + "fault 0 code=12 n=1 status=0x85\n", "",
     kProduct + "2\n" + kApi + "12\n" + kFirmware + "DZB-FW 1.0\n" + kSpeed +
         "Full Speed (USB 1.1).\n" + kDip + "Error getting Dazzon DIL switch setting. Error=-123\n" +
         kPrompt,
     255, kBoardInfoCalls},
    // Failures the library itself never reports, made by the query fakes.
    {"ProductQueryFails", kBoard12, "product",
     kProduct + "Error while getting Dazzon product version. Error=22\n" + kPrompt, 255,
     concat(kInit, {"71 00", "71 01", "71 02"})},
    {"ApiQueryFails", kBoard12, "api",
     kProduct + "2\n" + kApi + "Error while getting Dazzon API version. Error=22\n" + kPrompt, 255,
     concat(kInit, {"71 00", "71 01", "71 02"})},
    {"SpeedQueryFails", kBoard12, "speed",
     kProduct + "2\n" + kApi + "12\n" + kFirmware + "DZB-FW 1.0\n" + kSpeed +
         "Error getting Dazzon USB speed. Error=22\n" + kPrompt,
     255, concat(kInit, {"71 00", "71 01", "71 02", "10"})},
    {"UnexpectedSpeedValue", kBoard12, "speed=7",
     kProduct + "2\n" + kApi + "12\n" + kFirmware + "DZB-FW 1.0\n" + kSpeed +
         "Dazzon board speed unexpected value: 0x07 \n" + kPrompt,
     255, concat(kInit, {"71 00", "71 01", "71 02", "10"})},
};
// clang-format on

class BoardInfo : public ProgramTest, public ::testing::WithParamInterface<BoardInfoCase> {};

// Standard input is /dev/null: the key wait returns at once.
TEST_P(BoardInfo, PrintsExactlyAndSendsItsCalls) {
    const BoardInfoCase& c = GetParam();
    boards(c.conf);
    fake = c.fake;
    ChildResult r = run(BOARD_INFO_PROGRAM);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(commands(), c.calls);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoardInfo, ::testing::ValuesIn(kBoardInfoCases),
                         support::CaseName());

// A board left running by an earlier program: every plane on, each with a
// sequence.
void leaveRunning(const std::string& stateFile) {
    vboard::Board b;
    for (vboard::PlaneState& p : b.planes) {
        p.enabled = true;
        p.sequenceRunning = true;
    }
    ASSERT_TRUE(b.save(stateFile));
}

TEST_F(ProgramTest, BoardInfoSwitchesEveryPlaneOff) {
    boards(kBoard12);
    leaveRunning(dir + "/board0.state");
    ASSERT_EQ(run(BOARD_INFO_PROGRAM).status, 0);
    vboard::Board b = savedBoard();
    for (const vboard::PlaneState& p : b.planes) {
        EXPECT_FALSE(p.enabled);
        EXPECT_FALSE(p.sequenceRunning);
    }
}

// ---- board_info on a terminal ---------------------------------------------

struct TerminalRun {
    ChildResult result;
    termios before{}, waiting{}, after{};
    termios stopped{}, continued{};  // with WayOut::stop
    bool sawPrompt = false;
};

bool sameAttributes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// How board_info's key wait is left: keys typed, or a signal sent to it.
// With `stop`, it runs as a shell's job (a process group of its own in the
// terminal's foreground) and is stopped by that signal and continued
// before the keys are typed.
struct WayOut {
    std::string keys;
    int signal = 0;
    int stop = 0;
};

// Where its standard output goes besides the terminal.
enum class Output { Terminal, ClosedPipe, ClosedPipeSigpipeIgnored };

bool singleKeyMode(int terminal) {
    termios t{};
    return tcgetattr(terminal, &t) == 0 && (t.c_lflag & ICANON) == 0;
}

// In the child, as a shell starts a job: the session leader waits for the
// job and ends as it ended; the job, a process group of its own, takes the
// terminal's foreground and goes on to the program. Its group is not
// orphaned, so that the stop signals stop it.
void runAsJob() {
    const pid_t pid = fork();
    if (pid < 0) _exit(126);
    if (pid > 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) _exit(126);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(0, getpid());
    signal(SIGTTOU, SIG_DFL);
}

// Whether the process is stopped (state T in /proc/PID/stat).
bool stopped(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T';
}

// Waits up to ten seconds for the condition.
template <typename Condition>
bool within10s(Condition condition) {
    for (const double deadline = now() + 10; now() < deadline; usleep(10000))
        if (condition()) return true;
    return false;
}

// Stops the terminal's foreground job with `stop` and continues it. While it
// is stopped, the terminal is back in line mode, as a shell would have it.
void stopAndContinue(int master, int slave, int stop, TerminalRun* t) {
    const pid_t job = tcgetpgrp(master);
    ASSERT_GT(job, 0);
    kill(-job, stop);
    ASSERT_TRUE(within10s([job] { return stopped(job); })) << strsignal(stop);
    tcgetattr(slave, &t->stopped);
    tcsetattr(slave, TCSANOW, &t->before);
    kill(-job, SIGCONT);
    EXPECT_TRUE(within10s([slave] { return singleKeyMode(slave); })) << strsignal(stop);
    tcgetattr(slave, &t->continued);
}

class BoardInfoTerminal : public ProgramTest {
protected:
    // Runs board_info with a pseudo-terminal as standard input (and output,
    // unless said otherwise) and takes the way out once the prompt is shown
    // (or, with output elsewhere, once the terminal is in single-key mode).
    TerminalRun runOnTerminal(const WayOut& way, Output output = Output::Terminal) {
        TerminalRun t;
        // The test keeps the terminal's other end open, so that its
        // attributes can still be read once the program has ended.
        support::Terminal terminal;
        EXPECT_EQ(openpty(&terminal.master, &terminal.child, nullptr, nullptr, nullptr), 0);
        const int master = terminal.master, slave = terminal.child;
        tcgetattr(slave, &t.before);
        ChildSpec spec = program(BOARD_INFO_PROGRAM);
        spec.terminal = &terminal;
        spec.input = ChildSpec::Input::kTerminal;
        // Otherwise nobody reads the output: writing it fails.
        spec.output = output == Output::Terminal ? ChildSpec::Output::kTerminal
                                                 : ChildSpec::Output::kUnread;
        const bool ignoreSigpipe = output == Output::ClosedPipeSigpipeIgnored;
        const bool job = way.stop != 0;
        spec.inChild = [ignoreSigpipe, job] {
            if (setsid() < 0 || ioctl(0, TIOCSCTTY, 0) != 0) _exit(126);
            // A quit ends it with a core dump; none is wanted here.
            rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            if (ignoreSigpipe) signal(SIGPIPE, SIG_IGN);
            if (job) runAsJob();
        };
        support::RunningChild child = support::startChild(spec);
        bool done = false;
        double deadline = now() + 20;
        while (now() < deadline) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buf[1024];
                ssize_t n = read(master, buf, sizeof buf);
                if (n > 0) t.result.out.append(buf, size_t(n));
                continue;
            }
            if (child.ended) break;  // the program's output has been drained
            t.sawPrompt = t.result.out.find("Press any key to exit .... ") != std::string::npos;
            bool waiting = output == Output::Terminal ? t.sawPrompt : singleKeyMode(slave);
            if (!done && waiting) {
                tcgetattr(slave, &t.waiting);
                if (way.stop != 0) stopAndContinue(master, slave, way.stop, &t);
                if (way.signal != 0) {
                    kill(child.pid, way.signal);
                } else {
                    EXPECT_EQ(write(master, way.keys.data(), way.keys.size()),
                              ssize_t(way.keys.size()));
                }
                done = true;
            }
            support::childEnded(child);
        }
        if (!child.ended) {
            kill(child.pid, SIGKILL);
            ADD_FAILURE() << "board_info did not end; output so far:\n" << t.result.out;
        }
        const ChildResult ended = support::finishChild(child);
        t.result.status = ended.status;
        lastErr = ended.err;
        tcgetattr(slave, &t.after);
        close(master);
        close(slave);
        // The terminal turns each line end into CR LF.
        std::string out;
        for (size_t i = 0; i < t.result.out.size(); i++)
            if (!(t.result.out[i] == '\r' && i + 1 < t.result.out.size() &&
                  t.result.out[i + 1] == '\n'))
                out += t.result.out[i];
        t.result.out = out;
        return t;
    }
};

TEST_F(BoardInfoTerminal, AnyKeyEndsItAndTheTerminalIsRestored) {
    // The interrupt, quit and suspend keys are plain bytes while it waits.
    for (const char* key : {"x", "\x03", "\x1c", "\x1a"}) {
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << int(key[0]));
        boards(kBoard12);
        TerminalRun t = runOnTerminal({key});
        ASSERT_TRUE(t.sawPrompt) << t.result.out;
        EXPECT_EQ(t.result.out, kFullSpeedReport);
        EXPECT_EQ(t.result.status, 0);
        EXPECT_EQ(t.waiting.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(t.waiting.c_cc[VMIN], 1);
        EXPECT_EQ(t.waiting.c_cc[VTIME], 0);
        EXPECT_TRUE(sameAttributes(t.after, t.before));
    }
}

TEST_F(BoardInfoTerminal, WithoutBoardTheTerminalIsNotTouched) {
    boards(kNoBoard);
    TerminalRun t = runOnTerminal({""});
    EXPECT_FALSE(t.sawPrompt);
    EXPECT_EQ(t.result.out, "Error while initialising Dazzon Board: Eror=0\n");
    EXPECT_EQ(t.result.status, 255);
    EXPECT_TRUE(sameAttributes(t.after, t.before));
}

TEST_F(BoardInfoTerminal, EndingSignalsRestoreTheTerminalAndStillEndIt) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
                    SIGRTMIN}) {
        SCOPED_TRACE(strsignal(sig));
        boards(kBoard12);
        TerminalRun t = runOnTerminal({"", sig});
        ASSERT_TRUE(t.sawPrompt) << t.result.out;
        EXPECT_EQ(t.result.out, kFullSpeedReport);
        EXPECT_EQ(t.waiting.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(t.result.status, 128 + sig);
        EXPECT_TRUE(sameAttributes(t.after, t.before));
    }
}

// Stopped, it leaves the terminal in line mode (but for SIGSTOP, which
// cannot be caught); continued, it is back in single-key mode and waits on.
TEST_F(BoardInfoTerminal, StoppedAndContinuedItWaitsOnInSingleKeyMode) {
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU, SIGSTOP}) {
        SCOPED_TRACE(strsignal(sig));
        boards(kBoard12);
        WayOut way{"x"};
        way.stop = sig;
        TerminalRun t = runOnTerminal(way);
        ASSERT_TRUE(t.sawPrompt) << t.result.out;
        if (sig != SIGSTOP) {
            EXPECT_TRUE(sameAttributes(t.stopped, t.before));
        }
        EXPECT_TRUE(sameAttributes(t.continued, t.waiting));
        EXPECT_EQ(t.result.out, kFullSpeedReport);
        EXPECT_EQ(t.result.status, 0);
        EXPECT_TRUE(sameAttributes(t.after, t.before));
    }
}

TEST_F(BoardInfoTerminal, OutputThatCannotBeWrittenLeavesTheTerminalRestored) {
    // The prompt's flush fails: SIGPIPE ends the program there, or, ignored,
    // the write fails and the key wait goes on as usual.
    struct {
        Output output;
        int status;
    } cases[] = {{Output::ClosedPipe, 128 + SIGPIPE}, {Output::ClosedPipeSigpipeIgnored, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        boards(kBoard12);
        TerminalRun t = runOnTerminal({"x"}, c.output);
        EXPECT_EQ(t.result.out, "");
        EXPECT_EQ(t.result.status, c.status);
        EXPECT_TRUE(sameAttributes(t.after, t.before));
    }
}

// ---- test_displays --------------------------------------------------------

const std::string kTestDisplaysStart =
    "Dazzon TestDisplays\n======================\n\nEstablishing connection with Dazzon Board\n";
const std::string kConnected = "Communications established with board\n";

struct TestDisplaysCase {
    const char* name;
    std::string conf;
    std::string out;
    int status;
    std::vector<std::string> calls;
    bool pauses;  // reaches the three-second pause
};

void PrintTo(const TestDisplaysCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const TestDisplaysCase kTestDisplaysCases[] = {
    {"NoBoard", kNoBoard, kTestDisplaysStart + "Error while initialising Dazzon Board 0\n", 255, {},
     false},
    {"StopSequenceRefusedWhileConnecting", kBoard480 + "fault 0 code=79 n=3 status=0x81\n",
     kTestDisplaysStart + "Error while initialising Dazzon Board -127\n", 255, kInit, false},
    {"DisplayTestRefused", kBoard480 + "fault 0 code=80 n=1 status=0x80\n",
     kTestDisplaysStart + kConnected + "Error issuing TestDisplays() to board -128\n", 255,
     concat(kInit, {"80"}), false},
    {"Success", kBoard480, kTestDisplaysStart + kConnected, 0, concat(kInit, {"80", "71 00"}),
     true},
    {"PlaneZeroNotSwitchedOff", kBoard480 + "fault 0 code=71 n=1 status=0x81\n",
     kTestDisplaysStart + kConnected + "Error issuing DisableDisplay() to board -127\n", 255,
     concat(kInit, {"80", "71 00"}), true},
};
// clang-format on

class TestDisplays : public ProgramTest, public ::testing::WithParamInterface<TestDisplaysCase> {};

TEST_P(TestDisplays, PrintsExactlyAndSendsItsCalls) {
    const TestDisplaysCase& c = GetParam();
    boards(c.conf);
    double start = now();
    ChildResult r = run(TEST_DISPLAYS_PROGRAM);
    double took = now() - start;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(commands(), c.calls);
    // The pause lets the display test run before plane 0 goes off.
    if (c.pauses) {
        EXPECT_GE(took, 3.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TestDisplays, ::testing::ValuesIn(kTestDisplaysCases),
                         support::CaseName());

// ---- many programs on one board --------------------------------------------

// The board is one board for every process, as a real one is: each display
// test of many test_displays started together is counted, a reader of the
// state file meanwhile always finds a whole state, and the log keeps one
// whole line per command.
TEST_F(ProgramTest, ConcurrentRunsAllLandOnTheOneBoard) {
    constexpr int kRuns = 250;
    boards(kBoard480);
    const std::string state = dir + "/board0.state";
    std::vector<support::RunningChild> children;
    for (int i = 0; i < kRuns; i++)
        children.push_back(support::startChild(program(TEST_DISPLAYS_PROGRAM)));
    auto running = [&children] {
        bool any = false;
        for (support::RunningChild& c : children) any = !support::childEnded(c) || any;
        return any;
    };
    int reads = 0, torn = 0;
    const double deadline = now() + 90;
    while (running() && now() < deadline) {
        if (access(state.c_str(), F_OK) == 0) {
            vboard::Board seen;
            reads++;
            if (!seen.load(state)) torn++;
        }
        usleep(2000);
    }
    int succeeded = 0;
    for (support::RunningChild& c : children) {
        if (!c.ended) kill(c.pid, SIGKILL);
        succeeded += support::finishChild(c).status == 0;
    }
    EXPECT_EQ(succeeded, kRuns);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads of the state file";
    EXPECT_EQ(savedBoard().displayTests, kRuns);
    std::map<std::string, int> perCall;
    for (const std::string& call : commands()) perCall[call]++;
    const std::map<std::string, int> expected = {
        {"79 00", kRuns}, {"79 01", kRuns}, {"79 02", kRuns}, {"80", kRuns}, {"71 00", kRuns}};
    EXPECT_EQ(perCall, expected);
}

// ---- rgb_bars_demo --------------------------------------------------------

const std::string kLoading = "Loading pattern file rgbeval_patt.dat \n";
const std::string kEndless =
    "\n Sequence runs in an endless loop -- Load a different application or Reset board to end. \n";

std::string loadFailure(int code, int line) {
    return kLoading + "Error processing LoadPatternFile function, File=rgbeval_patt.dat  Error " +
           std::to_string(code) + "\nPattern file line number reported: " + std::to_string(line) +
           "  \n";
}

struct DemoCase {
    const char* name;
    std::string conf;
    std::string file;  // "" for none; the demonstration file when it is kDemoFile
    std::string out;
    int status;
    std::vector<std::string> lastCalls;  // the last commands sent, in order
};

void PrintTo(const DemoCase& c, std::ostream* os) { *os << c.name; }

// Connected, a demonstration that fails at any step ends with 255.
// clang-format off
const DemoCase kDemoCases[] = {
    {"NoBoard", kNoBoard, kDemoFile, "Error while initialising Dazzon Board 0\n", 255, {}},
    {"StopSequenceRefusedWhileConnecting", kBoard480 + "fault 0 code=79 n=2 status=0x80\n",
     kDemoFile, "Error while initialising Dazzon Board -128\n", 255, {"79 00", "79 01"}},
    // errorLocation is still the new object's 0: a file that cannot be
    // opened leaves it alone.
    {"NoPatternFile", kBoard480, "", loadFailure(43, 0), 255, kInit},
    {"ValueOutOfRangeOnLine4", kBoard480, "# panel\nconfig\ndisplays 1\nrows 65\ncolumns 8\n",
     loadFailure(46, 4), 255, kInit},
    {"UnknownKeywordOnLine4", kBoard480, "# panel\nrows 8\ncolumns 8\nbogus 3\n",
     loadFailure(44, 4), 255, kInit},
    {"TwoValuesForOneOnLine4", kBoard480, "displays 1\nrows 8\ncolumns 8\nrefresh 1000 2000\n",
     loadFailure(47, 4), 255, kInit},
    {"Success", kBoard480, kDemoFile, kLoading + kEndless, 0, {"72 00", "75 00", "77 0000ff"}},
    {"EnableRefusedAfterLoad", kBoard480 + "fault 0 code=72 n=1 status=0x80\n", kDemoFile,
     kLoading + kEndless + " Failed to Enable Display Plane   Error=-128 \n", 255, {"72 00"}},
    {"ClearRefused", kBoard480 + "fault 0 code=75 n=1 status=0x80\n", kDemoFile,
     kLoading + kEndless + "Error issuing ClearDisplay to Dazzon Board. Error -128\n", 255,
     {"72 00", "75 00"}},
    {"StartSequenceRefused", kBoard480 + "fault 0 code=77 n=1 status=0x80\n", kDemoFile,
     kLoading + kEndless + "Error issuing StartSequence to Dazzon Board. Seq=0  Error -128\n", 255,
     {"72 00", "75 00", "77 0000ff"}},
};
// clang-format on

class RgbBarsDemo : public ProgramTest, public ::testing::WithParamInterface<DemoCase> {};

TEST_P(RgbBarsDemo, PrintsExactlyAndEndsWithItsCalls) {
    const DemoCase& c = GetParam();
    boards(c.conf);
    if (c.file == kDemoFile)
        patternFile(readFile(kDemoFile));
    else if (!c.file.empty())
        patternFile(c.file);
    ChildResult r = run(RGB_BARS_DEMO_PROGRAM);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
    std::vector<std::string> calls = commands();
    ASSERT_GE(calls.size(), c.lastCalls.size());
    EXPECT_EQ(std::vector<std::string>(calls.end() - long(c.lastCalls.size()), calls.end()),
              c.lastCalls);
    // Plane 0 is driven only after a good load, and only once.
    int planeCalls = 0;
    for (const std::string& call : calls)
        if (call.rfind("72 ", 0) == 0 || call.rfind("75 ", 0) == 0 || call.rfind("77 ", 0) == 0)
            planeCalls++;
    int expected = 0;
    for (const std::string& call : c.lastCalls)
        if (call.rfind("79", 0) != 0) expected++;
    EXPECT_EQ(planeCalls, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RgbBarsDemo, ::testing::ValuesIn(kDemoCases), support::CaseName());

TEST_F(ProgramTest, DemoLeavesSequenceZeroRunningOnPlaneZero) {
    boards(kBoard480);
    patternFile(readFile(kDemoFile));
    ASSERT_EQ(run(RGB_BARS_DEMO_PROGRAM).status, 0);
    vboard::Board b = savedBoard();
    EXPECT_TRUE(b.config.set);
    EXPECT_EQ(b.config.rgbMode, 1);
    EXPECT_TRUE(b.planes[0].enabled);
    EXPECT_EQ(b.planes[0].clears, 1);
    EXPECT_TRUE(b.planes[0].sequenceRunning);
    EXPECT_EQ(b.planes[0].sequence, 0);
    EXPECT_EQ(b.planes[0].sequenceOption, 255);
    // Nine steps of 200 ms in the file: duration bytes of 20.
    std::vector<uint8_t> seq = {18};
    for (uint8_t p = 0; p < 9; p++) {
        seq.push_back(p);
        seq.push_back(20);
    }
    EXPECT_EQ(b.read(0x4000, seq.size()), seq);
    for (int plane = 1; plane < 3; plane++) EXPECT_FALSE(b.planes[plane].sequenceRunning);
}

// ---- what all three programs share --------------------------------------

const char* const kPrograms[][2] = {{BOARD_INFO_PROGRAM, "board_info"},
                                    {TEST_DISPLAYS_PROGRAM, "test_displays"},
                                    {RGB_BARS_DEMO_PROGRAM, "rgb_bars_demo"}};

TEST_F(ProgramTest, HelpVersionAndWrongArgumentsLeaveTheBoardAlone) {
    enum Kind { Help, Version, UsageError };
    // clang-format off
    struct Case {
        std::vector<std::string> args;
        Kind kind;
    } cases[] = {{{"-h"}, Help},          {{"--help"}, Help},        {{"-hx"}, Help},
                 {{"-V"}, Version},       {{"--version"}, Version},  {{"-V", "extra"}, Version},
                 {{"-x"}, UsageError},    {{"--bogus"}, UsageError}, {{"extra"}, UsageError},
                 {{"--", "x"}, UsageError}};
    // clang-format on
    driverDebug = true;  // any driver path touched would show on standard error
    boards(kBoard12);
    patternFile(readFile(kDemoFile));
    for (const auto& program : kPrograms) {
        const std::string name = program[1];
        for (const Case& c : cases) {
            SCOPED_TRACE(name + " " + c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
            ChildResult r = run(program[0], "/dev/null", c.args);
            const std::string err = standardError();
            EXPECT_EQ(r.status, c.kind == UsageError ? 2 : 0);
            if (c.kind == UsageError) {
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(err.rfind(name + ": ", 0), 0u) << err;
                EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
            } else if (c.kind == Version) {
                EXPECT_EQ(r.out, name + " (libdazzon) " + Dazzon::LibraryVersion() + "\n");
                EXPECT_EQ(err, "");
            } else {
                EXPECT_EQ(r.out.rfind("Usage: " + name + " ", 0), 0u) << r.out;
                EXPECT_NE(r.out.find("Dazzon Board"), std::string::npos) << r.out;
                EXPECT_EQ(err, "");
            }
            EXPECT_EQ(err.find("vboard:"), std::string::npos) << err;
            EXPECT_TRUE(commands().empty());
        }
    }
}

// Started with standard input (and output) closed, a program gives those
// descriptors to /dev/null, so the board's device node gets one of its own.
TEST_F(ProgramTest, ClosedStandardDescriptorsAreNeverTheBoardsNode) {
    // clang-format off
    struct Case {
        int program;
        std::vector<int> closed;
        std::string out;
        int status;
    } cases[] = {
        {0, {0}, kFullSpeedReport, 0},
        {0, {0, 1}, "", 0},
        {1, {0}, kTestDisplaysStart + kConnected + "Error issuing TestDisplays() to board -128\n",
         255},
        {2, {0, 1}, "", 0},
    };
    // clang-format on
    driverDebug = true;
    patternFile(readFile(kDemoFile));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kPrograms[c.program][1]) + " closed " +
                     std::to_string(c.closed.size()));
        boards(kBoard12 + "fault 0 code=80 n=1 status=0x80\n");
        ChildResult r = run(kPrograms[c.program][0], "/dev/null", {}, c.closed);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
        const std::string err = standardError();
        const std::string nodeOpen = "open /dev/Kelvo_0 -> fd ";
        int opens = 0;
        for (size_t at = err.find(nodeOpen); at != std::string::npos;
             at = err.find(nodeOpen, at + 1), ++opens)
            EXPECT_GT(std::atoi(err.c_str() + at + nodeOpen.size()), 2) << err;
        EXPECT_GT(opens, 0) << err;
    }
}

}  // namespace
