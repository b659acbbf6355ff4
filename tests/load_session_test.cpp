// SPDX-License-Identifier: MIT
// A load through the tools' session: every failure the loader notes is
// explained at a place in the text, on random statements and on every test
// and example file; the input is read once and as the loader reads it, so
// an input that does not end stops at its bound, and a file that changes
// while it is read is noticed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "files.h"
#include "load_session.h"
#include "temp_dir.h"
#include "tokenizer_inputs.h"

namespace {

using tokenizer_inputs::printable;

// ---- Every failure placed ----------------------------------------------------

// Loads `text` through a session; when the load fails, its explanation
// must stand at a place in the text and name the library's code.
class PlacedTest : public ::testing::Test {
protected:
    bool placed(const std::string& text) {
        const support::TempDir tmp("dazzon-placed");
        const std::string path = tmp.file("text.dat");
        if (!support::writeFile(path, text)) {
            ADD_FAILURE() << "cannot write " << path;
            return false;
        }
        const int fd = open(path.c_str(), O_RDONLY);
        dztool::LoadSession session;
        const dztool::LoadOutcome load = session.load(fd, 0);
        close(fd);
        if (!load.connected) {
            ADD_FAILURE() << "no board";
            return false;
        }
        if (load.ok) return true;
        codesSeen.insert(load.code);
        const dztool::Finding f = session.failure();
        const bool good = f.at.line > 0 && f.at.column > 0 && f.code == load.code;
        EXPECT_TRUE(good) << "input \"" << printable(text) << "\": code " << load.code << " at "
                          << f.at.line << ":" << f.at.column << " (" << f.message << ")";
        return good;
    }
    std::set<int32_t> codesSeen;
};

// Statements of every keyword, with values at and beyond each limit, in
// random order and spacing.
std::string randomStatements(std::mt19937& rng) {
    static const char* const words[] = {
        "rows",      "columns", "displays", "rgbmode", "refresh", "transpose", "digitbase",
        "numdigits", "config",  "patterns", "r",       "b",       "m",         "m",
        "m",         "s",       "s",        "p",       "p",       "p",         "rowz",
        "M3",        "m1535",   "R2",       "rows",    "columns", "rows",      "columns"};
    static const char* const numbers[] = {
        "0",    "0",    "64",   "64", "1",    "1",          "2",   "3",   "4",   "7",    "15",
        "16",   "17",   "64",   "65", "255",  "256",        "511", "512", "999", "1000", "1500",
        "5000", "5001", "1536", "0x", "0xff", "0xffffffff", "+",   "9x",  "1OOO"};
    static const char* const gaps[] = {" ", " ", " ", "\n", "\n", ", ", "\t", "# c\n", "\r\n", ""};
    auto pick = [&](auto& table) {
        return std::string(table[rng() % (sizeof table / sizeof table[0])]);
    };
    std::string text;
    const int statements = 1 + int(rng() % 8);
    for (int s = 0; s < statements; ++s) {
        text += pick(words);
        const int count = rng() % 2 == 0 ? 1 : int(rng() % 6);
        for (int k = 0; k < count; ++k)
            text += (k == 0 && rng() % 4 == 0 ? "" : " ") + pick(numbers);
        text += pick(gaps);
        if (rng() % 3 == 0) text += "\n";
    }
    return text;
}

TEST_F(PlacedTest, EveryFailureOfTheSweepStandsInTheText) {
    for (const std::string& input : tokenizer_inputs::awkward()) {
        if (!placed(input)) return;
    }
    // Failures the sweep meets rarely.
    for (const char* text :
         {"rows 64\ncolumns 25\nm 0 0 0\n", "columns 8 m 0 0 9\np 0\n1\n",
          "rows 2 columns 2 m 0 0 0 m 1 5 0", "rgbmode 1\nr 0 0 0 0 0 1 0 0 2\nrgbmode 0\n",
          "m 0 0 0\nm 0 0 1\nrgbmode 1\n", "rgbmode 1 m 0 0 0 m 0 0 1 m 0 0 2 rgbmode 0",
          "m1535 0 0 0\nrgbmode 1\n", "rows 2 columns 2\np 0 3\n1 2 3\n",
          "rows 48 columns 32 displays 1 s 0 0xffffffff 100\n"}) {
        if (!placed(text)) return;
    }
    std::mt19937 rng(2718);
    for (int i = 0; i < 4000; ++i) {
        if (!placed(randomStatements(rng))) return;
    }
    // The sweep reaches the loader's failures and the configuration's.
    for (int32_t code : {3, 44, 45, 46, 47, 48, 49, 51, 52, 53, 54, 55, 56, 62, 63, 64, 65, 66}) {
        EXPECT_TRUE(codesSeen.count(code)) << "no input failed with " << code;
    }
}

TEST_F(PlacedTest, EveryFailingTestAndExampleFileStandsInTheText) {
    for (const std::string& dir :
         {std::string(DAZZON_SOURCE_DIR) + "/tests/data/check",
          std::string(DAZZON_SOURCE_DIR) + "/examples",
          std::string(DAZZON_SOURCE_DIR) + "/tests/data/loader_regressions"}) {
        DIR* d = opendir(dir.c_str());
        ASSERT_NE(d, nullptr) << dir;
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() < 5 || name.substr(name.size() - 4) != ".dat") continue;
            SCOPED_TRACE(name);
            placed(support::readFile(dir + "/" + name));
        }
        closedir(d);
    }
}

// ---- The input ------------------------------------------------------------------

// A pipe that never ends (its writer refills it) is read up to the bound
// and no further.
TEST(LoadSession, InputThatDoesNotEndStopsAtItsBound) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        close(fds[0]);
        const std::string line = "p 0\n1 2 3 4\n";
        while (write(fds[1], line.data(), line.size()) > 0) {
        }
        _exit(0);
    }
    close(fds[1]);
    dztool::LoadSession session;
    const dztool::LoadOutcome load = session.load(fds[0], 65536);
    close(fds[0]);  // the writer ends on its next write
    waitpid(writer, nullptr, 0);
    EXPECT_TRUE(load.tooLarge);
    EXPECT_FALSE(load.changed);
}

TEST(LoadSession, RegularFileIsReadWholeAndItsChangeNoticed) {
    const support::TempDir tmp("dazzon-session");
    const std::string path = tmp.file("grows.dat");
    std::string text = "rows 2 columns 2\n";
    while (text.size() < 100000) text += "p 0\n1 2 3 4\n";
    ASSERT_TRUE(support::writeFile(path, text));
    for (const bool grow : {false, true}) {
        const int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        dztool::LoadSession session;
        // Another writer appends while the loader is at its first statement.
        if (grow) {
            session.onStatement = [&](const dztool::CarriedOut&) {
                if (!support::writeFile(path, text + "p 1\n4 3 2 1\n")) ADD_FAILURE();
                session.onStatement = nullptr;
            };
        }
        const dztool::LoadOutcome load = session.load(fd, 1024);  // no bound for a file
        close(fd);
        EXPECT_FALSE(load.tooLarge);
        EXPECT_EQ(load.changed, grow);
        EXPECT_TRUE(load.ok);
    }
}

}  // namespace
