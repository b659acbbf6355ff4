// SPDX-License-Identifier: MIT
// A pattern file that opens but cannot be read, whole or from some point on:
// every loader fails with RC_FILE_OPEN, errorLocation as it was, and nothing
// is made of what the failing read cut short. This program is linked with
// fopen wrapped (--wrap=fopen), so that a test can hand the loader a stream
// whose reads fail after a given number of bytes.
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "board_fixture.h"
#include "files.h"
#include "loader/loader_state.h"
#include "temp_dir.h"

namespace {

// The file that fopen opens as a failing stream: its text, read up to
// failAt bytes, after which every read fails with EIO (a failAt past the
// text: the text, then the end of the file).
struct FailingFile {
    std::string path;
    std::string text;
    size_t failAt = 0;
    size_t at = 0;
};
FailingFile g_failing;

ssize_t readFailing(void* cookie, char* buffer, size_t size) {
    FailingFile* f = static_cast<FailingFile*>(cookie);
    if (f->at >= f->failAt) {
        errno = EIO;
        return -1;
    }
    const size_t n = std::min(size, std::min(f->failAt, f->text.size()) - f->at);
    std::memcpy(buffer, f->text.data() + f->at, n);
    f->at += n;
    return ssize_t(n);
}

}  // namespace

extern "C" FILE* __real_fopen(const char* path, const char* mode);

extern "C" FILE* __wrap_fopen(const char* path, const char* mode) {
    if (path == nullptr || g_failing.path.empty() || g_failing.path != path) {
        return __real_fopen(path, mode);
    }
    g_failing.at = 0;
    const cookie_io_functions_t io = {readFailing, nullptr, nullptr, nullptr};
    return fopencookie(&g_failing, mode, io);
}

namespace {

// The codes of the commands the board received, a run of one code as one.
std::string codesSent(const vboard::Board& board) {
    std::string out;
    int last = -1;
    for (const vboard::Command& c : board.log) {
        if (c.code == last) continue;
        out += (out.empty() ? "" : " ") + std::to_string(c.code);
        last = c.code;
    }
    return out;
}

class LoaderReadErrorTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        ASSERT_TRUE(tmp_.ok());
        board_ = &connect();
    }
    void TearDown() override {
        g_failing = FailingFile();
        BoardTest::TearDown();
    }

    // The loaders on a path that opens and cannot be read as a file: the
    // loads send `sent` (the description sends nothing), and each fails as
    // for a file that cannot be opened.
    void expectReadFailure(const std::string& path, const std::string& sent) {
        for (bool fast : {false, true}) {
            SCOPED_TRACE(fast ? "LoadPatternFileFast" : "LoadPatternFile");
            resetLibraryState();
            board_->powerOn();
            board_->log.clear();
            dz.errorLocation = 77;
            EXPECT_EQ(
                fast ? dz.LoadPatternFileFast(path.c_str()) : dz.LoadPatternFile(path.c_str()), 0);
            EXPECT_EQ(dz.GetLastError(), RC_FILE_OPEN);
            EXPECT_EQ(dz.errorLocation, 77);
            EXPECT_EQ(codesSent(*board_), sent);
            EXPECT_EQ(pattern_file_opened, 0);
            EXPECT_EQ(fp, nullptr);
        }

        resetLibraryState();
        TestDazzon unconnected;
        unconnected.errorLocation = 77;
        EXPECT_EQ(unconnected.LoadDisplayDescription(path.c_str()), 0);
        EXPECT_EQ(unconnected.GetLastError(), RC_FILE_OPEN);
        EXPECT_EQ(unconnected.errorLocation, 77);
        EXPECT_EQ(pattern_file_opened, 0);
    }

    support::TempDir tmp_{"dazzon-read-error"};
    vboard::Board* board_ = nullptr;
};

TEST_F(LoaderReadErrorTest, DirectoryIsNoFile) {
    expectReadFailure(tmp_.path(), "");
    EXPECT_TRUE(board_->log.empty());
}

// A read that fails part-way: what was sent before it stays sent; the
// statement it cut short, the token it cut short or whose separators it cut
// short, and the configuration still pending are not carried out.
TEST_F(LoaderReadErrorTest, ReadFailingPartWay) {
    const struct {
        const char* name;
        std::string text;
        std::string readBeforeFailure;  // a prefix of text
        std::string sent;               // command codes, a run as one
    } cases[] = {
        {"at the first read", "rows 8\n", "", ""},
        {"where the end of the file would be", "rows 8\ncolumns 8\n", "rows 8\ncolumns 8\n", ""},
        {"inside a word", "rows 8\ncolumns 8\n", "rows 8\ncolu", ""},
        {"inside the numbers of a pattern, after a sequence was sent", "s 0 1 100\np 0\n1 2 3\n",
         "s 0 1 100\np 0\n1 2", "90"},
        {"after a configuration and a sequence were sent",
         "rows 4\ncolumns 4\ns 0 1 100\nrows 8\ncolumns 12\n",
         "rows 4\ncolumns 4\ns 0 1 100\nrows 8\ncolumns 1", "90 70 90"},
        {"in the separators after a keyword", "s 0 1 100\np 0\n1\n", "s 0 1 100\np ", ""},
    };
    const std::string path = tmp_.file("failing.dat");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.text.compare(0, c.readBeforeFailure.size(), c.readBeforeFailure), 0);
        g_failing = FailingFile{path, c.text, c.readBeforeFailure.size(), 0};
        expectReadFailure(path, c.sent);
    }
}

// The same text read to its end without a failure loads, so the failures
// above are the read's.
TEST_F(LoaderReadErrorTest, StreamReadToItsEndLoads) {
    const std::string path = tmp_.file("whole.dat");
    const std::string text = "rows 4\ncolumns 4\ns 0 1 100\nrows 8\ncolumns 12\n";
    g_failing = FailingFile{path, text, text.size() + 1, 0};
    EXPECT_EQ(dz.LoadPatternFile(path.c_str()), 1) << dz.GetLastError();
    EXPECT_EQ(codesSent(*board_), "90 70 90 70");
}

}  // namespace
