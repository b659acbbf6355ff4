// SPDX-License-Identifier: MIT
// Pattern file interpreter: whole files loaded onto a virtual board, checked
// by what reaches board memory, the command log, the loader state and the
// error code and location left behind.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "board_fixture.h"
#include "files.h"
#include "loader/loader_state.h"
#include "temp_dir.h"

namespace {

// One board memory transfer or other command, as a line of a trace.
// Consecutive chunks of one read or write read as one transfer.
std::vector<std::string> trace(const vboard::Board& board) {
    std::vector<std::string> out;
    // The three last values describe the newest line in out, so a chunk can be compared with the
    // transfer just before it.
    uint8_t lastCode = 0;
    uint32_t lastStart = 0;
    uint32_t lastEnd = 0;
    for (const vboard::Command& c : board.log) {
        char line[64];
        // The address and count take five bytes, so a shorter payload falls through to the plain
        // command line instead of being indexed past its end.
        if ((c.code == CMD_WRITE_SRAM || c.code == CMD_READ_SRAM) && c.data.size() >= 5) {
            // The first byte counts blocks of 0x4000, so 2, 12, 0 gives 0x8000 + 0xC00 = 0x8C00.
            const uint32_t addr = c.data[0] * 0x4000u + c.data[1] * 256u + c.data[2];
            const uint32_t count = c.data[3] * 256u + c.data[4];
            // A chunk that starts where the last one ended replaces that line with a longer one
            // and keeps lastStart. Another command in between changes lastCode, so two transfers
            // separated by it stay separate lines.
            if (c.code == lastCode && addr == lastEnd) {
                out.pop_back();
            } else {
                lastStart = addr;
            }
            lastEnd = addr + count;
            std::snprintf(line, sizeof line, "%s 0x%X %u",
                          c.code == CMD_WRITE_SRAM ? "write" : "read", lastStart,
                          lastEnd - lastStart);
        } else {
            std::snprintf(line, sizeof line, "command %u", c.code);
        }
        lastCode = c.code;
        out.push_back(line);
    }
    return out;
}

// Uses the same format as trace(), so an address looked up at run time can be spliced into an
// expected trace line and compared as text.
std::string hexAddr(uint32_t a) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%X", a);
    return s;
}

// Without a configuration in the log the result is an empty vector, so a comparison fails normally
// instead of calling back() on an empty list.
std::vector<uint8_t> lastConfigPayload(const vboard::Board& board) {
    std::vector<vboard::Command> configs = board.commands(CMD_SET_DISPLAY_CONFIG);
    return configs.empty() ? std::vector<uint8_t>{} : configs.back().data;
}

// Breaks the line after every sixteenth value, so a long list also spans many lines of the file:
// 257 values give 16 full lines and one value on the next.
std::string numbers(int n, int value) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::to_string(value) + (i % 16 == 15 ? "\n" : " ");
    return s;
}

const std::string kExample =
    "# 8 by 8 panel, one plane\n"
    "config\n"
    "displays 1\n"
    "rows 8\n"
    "columns 8\n"
    "refresh 2000\n"
    "transpose 0\n"
    "sequences\n"
    "s 0 0 500 1 500\n"
    "\n"
    "patterns\n"
    "p 0 0 1\n"
    "255 255 255 255 255 255 255 255\n"
    "p 1 8 1\n"
    "255 255 255 255 255 255 255 255\n";

}  // namespace

// Each test writes its text to a real file, loads it through the public call, and then looks at
// the virtual board and at the loader's global variables. Those globals outlive a single load, so
// several tests load twice to see what carries over.
class LoaderTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        ASSERT_TRUE(tmp_.ok());
    }

    // Writes a pattern file into the test's directory and returns its path.
    std::string file(const std::string& text, const std::string& name = "pattern.dat") {
        const std::string path = tmp_.file(name);
        // A non-fatal check, because fatal gtest assertions cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(support::writeFile(path, text)) << path;
        return path;
    }

    // The path string is a temporary that lives until the full expression ends, so the pointer
    // from c_str() stays valid during the load.
    unsigned char load(const std::string& text) { return dz.LoadPatternFile(file(text).c_str()); }

    // Checks the flag and the stream pointer separately, since they are two globals that have to
    // agree after a load, whether it succeeded or failed.
    void expectFileClosed() {
        EXPECT_EQ(pattern_file_opened, 0);
        EXPECT_EQ(fp, nullptr);
    }

    // Must stay declared before dir_, whose initializer calls tmp_.path(); members are constructed
    // in the order of declaration.
    support::TempDir tmp_{"dazzon-loader"};
    const std::string dir_ = tmp_.path();
};

// Follows one complete file from text to board bytes. The map is 1536 words of two bytes, hence
// the 3072 bytes at 0x8000, and the pattern lookup entries of three bytes start directly behind it
// at 0x8C00.
TEST_F(LoaderTest, ExampleFileReachesBoardMemory) {
    vboard::Board& board = connect();
    ASSERT_EQ(load(kExample), 1) << "error " << dz.GetLastError();
    expectFileClosed();

    // The configuration, with the default map of 64 cells, comes right
    // before the sequence; each pattern is one lookup and one record write.
    EXPECT_EQ(trace(board),
              (std::vector<std::string>{
                  "write 0x8000 3072", "command 70", "write 0x4000 5", "read 0x8C00 3",
                  "write " + hexAddr(board.patternAddress(0)) + " 64", "read 0x8C03 3",
                  "write " + hexAddr(board.patternAddress(1)) + " 64"}));
    // Byte by byte: 1 plane, 8 rows, 8 columns, refresh 2000 as 4, transpose 0, single colour, and
    // then 0x40 = 64 cells.
    EXPECT_EQ(lastConfigPayload(board), bytes("01 08 08 04 00 00 40 00 00 00"));
    // The first byte counts those that follow, and each step is a pattern number with its time
    // divided by ten: 500 becomes 50, or 0x32.
    EXPECT_EQ(board.sequenceRecord(0), bytes("04 00 32 01 32"));
    EXPECT_EQ(board.read(0x4000, 5), bytes("04 00 32 01 32"));

    std::vector<uint8_t> p0(64, 0), p1(64, 0);
    // File values are halved on the way to the board, so 255 arrives as 127. The second pattern
    // starts at cell 8, so its eight values fill cells 8 to 15 and the rest of the record is zero.
    for (int c = 0; c < 8; ++c) {
        p0[c] = 127;
        p1[8 + c] = 127;
    }
    EXPECT_EQ(board.read(board.patternAddress(0), 64), p0);
    EXPECT_EQ(board.read(board.patternAddress(1), 64), p1);

    // 320 words of default map: cell c at LED (0, c / 8, c % 8).
    for (int c = 0; c < 64; ++c) {
        const uint16_t* entry = &ledmap_temp[c * 5];
        EXPECT_EQ(std::vector<uint16_t>(entry, entry + 5),
                  (std::vector<uint16_t>{uint16_t(c), 1, 0, uint16_t(c / 8), uint16_t(c % 8)}));
        EXPECT_EQ(board.ledMapWord(c), 0x8000 | (c / 8) << 6 | (c % 8)) << "cell " << c;
    }
    for (int w = 64; w < 1536; ++w) ASSERT_EQ(board.ledMapWord(w), 0) << "word " << w;
    EXPECT_EQ(LPMaxLogicalCell, 63);
    EXPECT_EQ(configChangedFlag, 0);
    EXPECT_EQ(ledmapChangedFlag, 0);
    EXPECT_EQ(dz.errorLocation, 14);
}

TEST_F(LoaderTest, EmptyOrCommentOnlyFileSendsNothing) {
    vboard::Board& board = connect();
    // The third text consists of section words and stray numbers, which are accepted and produce
    // nothing.
    for (const char* text :
         {"", "# nothing here\n\n# at all", "config sequences info patterns 1 2\n"}) {
        SCOPED_TRACE(text);
        // A value no load here would leave, so the 1 expected below proves that the location is
        // reset even when the file holds no statement.
        dz.errorLocation = 77;
        EXPECT_EQ(load(text), 1);
        EXPECT_EQ(dz.errorLocation, 1);
        EXPECT_TRUE(board.log.empty());
        expectFileClosed();
    }
}

TEST_F(LoaderTest, ConfigurationOnlyFileEndsWithDefaultMap) {
    vboard::Board& board = connect();
    ASSERT_EQ(load("rows 8 columns 8\n"), 1);
    EXPECT_EQ(trace(board), (std::vector<std::string>{"write 0x8000 3072", "command 70"}));
    // Start settings: 3 planes, refresh 1000, transpose 1, single colour.
    EXPECT_EQ(lastConfigPayload(board), bytes("03 08 08 02 01 00 40 00 00 00"));
    EXPECT_EQ(numLogicalCellsDefined, 64);  // 320 map words, 64 cells
    // Transposed: the column goes into the row bits.
    EXPECT_EQ(board.ledMapWord(0), 0x8000);
    // Cell 1 is row 0, column 1. Its column goes to bit 6, giving 0x8040, while cell 8, at row 1,
    // column 0, has its row in the low bits and becomes 0x8001.
    EXPECT_EQ(board.ledMapWord(1), 0x8000 | 1 << 6);
    EXPECT_EQ(board.ledMapWord(8), 0x8001);
    EXPECT_EQ(board.ledMapWord(63), 0x8000 | 7 << 6 | 7);
}

TEST_F(LoaderTest, ConfigurationIsSentBeforeFirstContentAfterEachChange) {
    // The first sequence sends the pending size with a default map of 16 cells, and the second
    // finds nothing pending. The two map statements make the map pending again, so the pattern
    // triggers another sending, now with 2 cells. The pattern record that follows is only 2 bytes
    // long for the same reason.
    vboard::Board& board = connect();
    ASSERT_EQ(load("rows 4\n"
                   "columns 4\n"
                   "s 0 1 100\n"
                   "s 1 2 100\n"
                   "m 0 0 0\n"
                   "m 0 0 1\n"
                   "p 0 0 1\n"
                   "10 20\n"),
              1)
        << "error " << dz.GetLastError();
    std::vector<vboard::Command> configs = board.commands(CMD_SET_DISPLAY_CONFIG);
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(configs[0].data, bytes("03 04 04 02 01 00 10 00 00 00"));
    EXPECT_EQ(configs[1].data, bytes("03 04 04 02 01 00 02 00 00 00"));
    EXPECT_EQ(trace(board),
              (std::vector<std::string>{"write 0x8000 3072", "command 70", "write 0x4000 3",
                                        "write 0x4100 3", "write 0x8000 3072", "command 70",
                                        "read 0x8C00 3",
                                        "write " + hexAddr(board.patternAddress(0)) + " 2"}));
    EXPECT_EQ(board.read(board.patternAddress(0), 2), bytes("05 0A"));
}

TEST_F(LoaderTest, PendingChangeIsSentAtEndOfFile) {
    vboard::Board& board = connect();
    // The sequence comes before the settings and is written first, under the old configuration. No
    // content follows rows and columns, so the end of the file has to send them: 2 x 3 = 6 cells.
    ASSERT_EQ(load("s 0 1 100\nrows 2\ncolumns 3\n"), 1);
    EXPECT_EQ(trace(board),
              (std::vector<std::string>{"write 0x4000 3", "write 0x8000 3072", "command 70"}));
    EXPECT_EQ(lastConfigPayload(board), bytes("03 02 03 02 01 00 06 00 00 00"));
}

TEST_F(LoaderTest, FileWithoutSettingsWritesUnderConfigurationInForce) {
    vboard::Board& board = connect();
    // With no setting and no map in the file there is no reason to send a configuration, and the
    // record length stays at the 256 cells already in force.
    ASSERT_EQ(load("s 0 1 100 2 100\np 3\n10 20 30\n"), 1);
    EXPECT_EQ(board.commands(CMD_SET_DISPLAY_CONFIG).size(), 0u);
    EXPECT_EQ(board.sequenceRecord(0), bytes("04 01 0A 02 0A"));
    // Header "3": cells 0 to 2, flag clear, so the record is read first.
    EXPECT_EQ(trace(board).size(), 4u);
    EXPECT_EQ(trace(board)[2], "read " + hexAddr(board.patternAddress(3)) + " 256");
    EXPECT_EQ(board.read(board.patternAddress(3), 4), bytes("05 0A 0F 00"));
}

TEST_F(LoaderTest, SettingsAreStoredInTheirWidths) {
    connect();
    // Several keywords may share a line, and numbers may be hexadecimal: digitbase 0x20 must
    // arrive as 32.
    ASSERT_EQ(load("displays 2 rows 5 columns 6 refresh 3000 transpose 3 digitbase 0x20\n"
                   "numdigits 4 rgbmode 1\n"),
              1)
        << "error " << dz.GetLastError();
    EXPECT_EQ(LPDisps, 2);
    EXPECT_EQ(LPRows, 5);
    EXPECT_EQ(LPCols, 6);
    EXPECT_EQ(LPRfsh, 3000);
    EXPECT_EQ(LPTrans, 3);
    EXPECT_EQ(LPDigitBase, 32);
    EXPECT_EQ(LPNumDigits, 4);
    EXPECT_EQ(LPMode, 1);
    // An RGB map entry is a cell, a type and three locations of three words each, which makes 11.
    // A single-colour entry has one location and takes 5.
    EXPECT_EQ(map_entry_size, 11);
    EXPECT_EQ(digitCellBase, 32);
    EXPECT_EQ(numAPIDigits, 4);
    EXPECT_EQ(RGBMode, 1);

    // The later of two settings in one file wins, and the entry size has to follow it back from 11
    // to 5.
    ASSERT_EQ(load("rgbmode 1 rgbmode 0\n"), 1);
    EXPECT_EQ(map_entry_size, 5);
    // Settings start afresh with every file.
    EXPECT_EQ(LPDisps, 3);
    EXPECT_EQ(LPRfsh, 1000);
    EXPECT_EQ(LPTrans, 1);
}

TEST_F(LoaderTest, MapStatementsFillTheWorkingArray) {
    connect();
    struct Case {
        // A number attached to m, r or b names the cell, and without one the statement takes the
        // next cell. After "m5" a plain "m" fills cell 6, so the two entries start at word 5 x 5 =
        // 25. Trailing coordinates may be left out and read as 0.
        const char* text;
        int firstWord;
        std::vector<uint16_t> words;
        int32_t maxCell;
        // Highest cell plus one, because unmapped cells below it count too: "m5" followed by "m"
        // sends 7. A value of -1 marks the case in which the build must fail.
        int cellsSent;
    } cases[] = {
        {"m 0 0 0\nm 0 0 1\n", 0, {0, 1, 0, 0, 0, 1, 1, 0, 0, 1}, 1, 2},
        {"m5 0 1 2\nm 0 1 3\n", 25, {5, 1, 0, 1, 2, 6, 1, 0, 1, 3}, 6, 7},
        {"m3 0 1\n", 15, {3, 1, 0, 1, 0}, 3, 4},
        {"m0x2 0 0 2\n", 10, {2, 1, 0, 0, 2}, 2, 3},
        {"rgbmode 1\nm7 0 0 0\n", 77, {7, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 7, 8},
        {"rgbmode 1\nr 0 0 0 0 0 1 0 0 2\n", 0, {0, 3, 0, 0, 0, 0, 0, 1, 0, 0, 2}, 0, 1},
        {"rgbmode 1\nb2 0 3 4 0 3 5\n", 22, {2, 2, 0, 3, 4, 0, 3, 5, 0, 0, 0}, 2, 3},
        {"m1535 0 15 15\n", 7675, {1535, 1, 0, 15, 15}, 1535, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        vboard::Board& board = *driver().board(0);
        // Drops the commands of the case before, so lastConfigPayload() cannot return an old
        // configuration.
        board.log.clear();
        const unsigned char ok = load(c.text);
        // Compared before the result is examined, because the working array is filled while the
        // file is read and holds its entry even when the later build refuses it.
        EXPECT_EQ(std::vector<uint16_t>(ledmap_temp + c.firstWord,
                                        ledmap_temp + c.firstWord + c.words.size()),
                  c.words);
        EXPECT_EQ(LPMaxLogicalCell, c.maxCell);
        if (c.cellsSent < 0) {
            // 1536 cells are more than 16 x 16 allow: the map builder refuses.
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(dz.GetLastError(), RC_CELL_RANGE);
            continue;
        }
        ASSERT_EQ(ok, 1) << "error " << dz.GetLastError();
        std::vector<uint8_t> payload = lastConfigPayload(board);
        ASSERT_EQ(payload.size(), 10u);
        // Checking one byte of the count is enough, as the expected counts go no higher than 8.
        EXPECT_EQ(payload[6], c.cellsSent);
    }
}

TEST_F(LoaderTest, PatternHeaderIsTheLineOfItsFirstNumber) {
    vboard::Board& board = connect();
    // Header 3 10 1 on the line after the keyword, data on later lines.
    ASSERT_EQ(load("p\n3 10 1\n2 4\n6\n"), 1) << "error " << dz.GetLastError();
    // Header flag 1 clears the record, so every cell outside 10 to 12 must be zero. The data may
    // be split over lines: 2, 4 and 6 become 1, 2 and 3.
    std::vector<uint8_t> expected(256, 0);
    expected[10] = 1;
    expected[11] = 2;
    expected[12] = 3;
    EXPECT_EQ(board.read(board.patternAddress(3), 256), expected);
}

TEST_F(LoaderTest, LastTokenWithoutLineEndIsUsed) {
    vboard::Board& board = connect();
    ASSERT_EQ(load("s 0 1 100 2 100"), 1);
    EXPECT_EQ(board.sequenceRecord(0), bytes("04 01 0A 02 0A"));

    ASSERT_EQ(load("p 4\n10 20 30"), 1);
    EXPECT_EQ(board.read(board.patternAddress(4), 4), bytes("05 0A 0F 00"));

    // The header's last number at the end of the file still ends the header.
    EXPECT_EQ(load("p 4 0 1"), 0);
    EXPECT_EQ(dz.GetLastError(), RC_PATTERN_LENGTH);

    ASSERT_EQ(load("rows 2\ncolumns 2"), 1);
    EXPECT_EQ(lastConfigPayload(board), bytes("03 02 02 02 01 00 04 00 00 00"));
}

TEST_F(LoaderTest, PatternFileMayBeAPipe) {
    vboard::Board& board = connect();
    const std::string path = dir_ + "/fifo";
    // A pipe cannot be rewound, so this load works only if the loader reads the file in a single
    // forward pass.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Opening a fifo blocks until the other end is opened too, so writer and loader need separate
    // threads. The text also covers a comment behind data, a carriage return, and a pattern number
    // attached to its keyword.
    std::thread writer([&path] {
        FILE* f = std::fopen(path.c_str(), "w");
        if (f == nullptr) return;
        std::fputs("s 1 2 300 # comment\r\np5\n200\n", f);
        std::fclose(f);
    });
    const unsigned char ok = dz.LoadPatternFile(path.c_str());
    // Joined before the assertion: a failing ASSERT returns from the test, and destroying a thread
    // that is still joinable would terminate the program.
    writer.join();
    ASSERT_EQ(ok, 1) << "error " << dz.GetLastError();
    EXPECT_EQ(board.sequenceRecord(1), bytes("02 02 1E"));
    EXPECT_EQ(board.read(board.patternAddress(5), 2), bytes("64 00"));
}

// Every failure that the loader finds before anything is sent: the code, the
// line left in errorLocation, nothing on the board, the file closed.
TEST_F(LoaderTest, FailuresAndTheirLocations) {
    vboard::Board& board = connect();
    const std::string longWord(300, 'q');
    const std::string longNumber(300, '9');
    struct Case {
        std::string text;
        int32_t code;
        int32_t location;
    } cases[] = {
        // Configuration keywords.
        {"rows 8 9\n", RC_FILE_VALUE_COUNT, 1},
        {"rows\n", RC_FILE_VALUE_COUNT, 2},
        {"rows 65\n", RC_FILE_VALUE_RANGE, 1},
        {"columns 65\n", RC_FILE_VALUE_RANGE, 1},
        {"displays 4\n", RC_FILE_VALUE_RANGE, 1},
        {"rgbmode 2\n", RC_FILE_VALUE_RANGE, 1},
        {"transpose 4\n", RC_FILE_VALUE_RANGE, 1},
        {"numdigits 256\n", RC_FILE_VALUE_RANGE, 1},
        {"refresh 1000 2000\n", RC_FILE_VALUE_COUNT, 1},
        // Accepted by the loader, refused when the configuration is sent.
        {"rows 0\n", RC_BAD_ROWS, 1},
        {"refresh 500\n", RC_BAD_REFRESH, 1},
        {"displays 0\n", RC_BAD_PLANES, 1},
        {"\nrows 64\ncolumns 25\nm 0 0 0\n", RC_TOO_MANY_CELLS, 4},
        // A default map of more than 1536 cells.
        {"rows 48\ncolumns 40\n", RC_FILE_VALUE_RANGE, 2},
        // Words that are no keyword; a failing statement is reported first.
        {"\n\nbogus 1\n", RC_UNKNOWN_KEYWORD, 3},
        {"rows 8\ncolumns 8\nbogus 1\n", RC_UNKNOWN_KEYWORD, 3},
        {"rows 99\nbogus\n", RC_FILE_VALUE_RANGE, 1},
        {"rows 8\n" + longWord + " 1\n", RC_UNKNOWN_KEYWORD, 2},
        {"rows 99\n" + longWord + "\n", RC_FILE_VALUE_RANGE, 1},
        // Tokens that are no number.
        {"rows 8 (\n", RC_BAD_NUMBER, 1},
        {"# 1\n# 2\n# 3\n# 4\ns 0 1 100\n2 100\n+\n", RC_BAD_NUMBER, 5},
        {"# 1\n# 2\n# 3\n# 4\ns\n0 1 100\n2 100\n+\n", RC_BAD_NUMBER, 6},
        {"rows 99 +\n", RC_BAD_NUMBER, 1},  // before its statement is checked
        {"s 0 1\n" + longNumber + " 5\n", RC_BAD_NUMBER, 2},
        // An over-long number is reported on the line it stands on, also
        // when a line end follows it.
        {"s 0 1\n0x" + longNumber + "\n", RC_BAD_NUMBER, 2},
        {"rows 8\ncolumns " + longNumber + "\n", RC_BAD_NUMBER, 2},
        {"p 0\n1 2\n\n" + longNumber + "\n", RC_BAD_NUMBER, 4},
        // LED map statements.
        {"r 0 0 0 0 0 1 0 0 2\n", RC_NOT_RGB_MODE, 1},
        {"b 0 0 0 0 0 1\n", RC_NOT_RGB_MODE, 1},
        {"m\n", RC_FILE_VALUE_COUNT, 2},
        {"m 0 0\n", RC_FILE_VALUE_COUNT, 1},
        {"m4 0\n", RC_FILE_VALUE_COUNT, 1},
        {"m 1 2 3 4 5 6 7 8 9 10\n", RC_FILE_VALUE_COUNT, 1},
        {"m 0 0 0 1\n", RC_FILE_VALUE_COUNT, 1},      // more than one LED's worth
        {"m1535 0 0 0 0\n", RC_FILE_VALUE_COUNT, 1},  // would run past the array
        {"rgbmode 1\nr 0 0 0 0 0 1 0 0 2 0\n", RC_FILE_VALUE_COUNT, 2},
        {"rgbmode 1\nm512 0 0 0\n", RC_FILE_VALUE_RANGE, 2},
        {"m1536 0 0 0\n", RC_FILE_VALUE_RANGE, 1},
        {"m0xffffffff 0 0 0\n", RC_FILE_VALUE_RANGE, 1},
        // Single-colour entries sent as RGB ones would overrun the array.
        {"m1535 0 0 0\nrgbmode 1\n", RC_FILE_VALUE_RANGE, 2},
        // Sequence statements.
        {"s\n", RC_FILE_VALUE_COUNT, 2},
        {"s 0 1\n", RC_FILE_VALUE_COUNT, 1},
        {"s 16 1 1\n", RC_OUT_OF_RANGE, 1},
        {"s 0 " + numbers(255, 1) + "\n", RC_FILE_VALUE_COUNT, 1},
        {"s 0 1 100 255 0\n", RC_PATTERN_NUMBER, 1},
        // Pattern statements.
        {"p\n", RC_FILE_VALUE_COUNT, 2},
        {"p 3 10 20 30\n", RC_FILE_VALUE_COUNT, 1},
        {"p 3 0 1 20 30 s 0 1 5\n", RC_FILE_VALUE_COUNT, 1},
        {"p 3\n", RC_PATTERN_LENGTH, 1},
        {"p 3\n" + numbers(257, 1), RC_PATTERN_LENGTH, 1},
        {"p 3\n" + numbers(3000, 1), RC_PATTERN_LENGTH, 1},
        {"p 256\n1\n", RC_OUT_OF_RANGE, 1},
        {"p 1 0 2\n5\n", RC_OUT_OF_RANGE, 1},
        {"p 255\n1\n", RC_PATTERN_NUMBER, 1},
        {"p 1 256\n1\n", RC_OUT_OF_RANGE, 1},
    };
    for (const Case& c : cases) {
        // Cut to 60 characters, because some of the texts hold thousands of numbers.
        SCOPED_TRACE(::testing::Message() << "file \"" << c.text.substr(0, 60) << "\"");
        // Errors and commands are both reset for each case; otherwise a code or a command left by
        // an earlier one could satisfy or spoil the checks below.
        dz.ClearErrors();
        board.log.clear();
        EXPECT_EQ(load(c.text), 0);
        EXPECT_EQ(dz.GetLastError(), c.code);
        EXPECT_EQ(dz.errorLocation, c.location);
        EXPECT_TRUE(board.log.empty()) << board.log.size() << " commands sent";
        expectFileClosed();
    }
}

TEST_F(LoaderTest, FileThatCannotBeOpened) {
    connect();
    dz.errorLocation = 77;
    EXPECT_EQ(dz.LoadPatternFile((dir_ + "/missing.dat").c_str()), 0);
    EXPECT_EQ(dz.GetLastError(), RC_FILE_OPEN);
    // The open fails before the location is reset to 1, so the old value survives.
    EXPECT_EQ(dz.errorLocation, 77);
    EXPECT_EQ(pattern_file_opened, 0);
    // The null path must yield the same code as the missing file, so the first error is removed to
    // show that the second call reports its own.
    dz.ClearErrors();
    EXPECT_EQ(dz.LoadPatternFile(nullptr), 0);
    EXPECT_EQ(dz.GetLastError(), RC_FILE_OPEN);
}

TEST_F(LoaderTest, LedMapErrorLeavesTheCellInErrorLocation) {
    vboard::Board& board = connect();
    EXPECT_EQ(load("rows 8\ncolumns 8\nm 0 0 0\nm 0 9 0\np 0\n1\n"), 0);
    EXPECT_EQ(dz.GetLastError(), RC_ROW_RANGE);
    EXPECT_EQ(dz.errorLocation, 1);
    EXPECT_TRUE(board.log.empty());  // the map is not uploaded
    // The flags stay set after a failed sending from a pattern statement.
    EXPECT_EQ(configChangedFlag, 1);
    EXPECT_EQ(ledmapChangedFlag, 1);
    expectFileClosed();
}

TEST_F(LoaderTest, FailedUploadLeavesTheLastCellExamined) {
    // The faults strike at the two stages of a sending, first the map upload and then the
    // configuration command behind it.
    struct Case {
        uint8_t failingCode;
    } cases[] = {{CMD_WRITE_SRAM}, {CMD_SET_DISPLAY_CONFIG}};
    vboard::Board& board = connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.failingCode));
        board.clearFaults();
        board.log.clear();
        board.failCode(c.failingCode, 1, vboard::Fault::status(0x80));
        EXPECT_EQ(load("rows 8\ncolumns 8\n"), 0);
        // The status byte 0x80 is reported as a signed value, hence -128.
        EXPECT_EQ(dz.GetLastError(), -128);
        // Building the map succeeded and went through cells 0 to 63 before the transfer failed, so
        // the location still holds the last cell and not a line.
        EXPECT_EQ(dz.errorLocation, 63);
        // At the end of the file the flags are cleared however it went.
        EXPECT_EQ(configChangedFlag, 0);
        EXPECT_EQ(ledmapChangedFlag, 0);
        expectFileClosed();
    }
}

TEST_F(LoaderTest, SuccessfulSendingPutsTheLineBack) {
    vboard::Board& board = connect();
    ASSERT_EQ(load("rows 8\ncolumns 8\n\ns 0 1 100\n"), 1);
    // Building the default map runs the location up to cell 63, so 4 shows that the line of the
    // sequence statement was restored afterwards.
    EXPECT_EQ(dz.errorLocation, 4);
    EXPECT_EQ(board.commands(CMD_SET_DISPLAY_CONFIG).size(), 1u);
}

TEST_F(LoaderTest, ContentWrittenBeforeAFailureStays) {
    vboard::Board& board = connect();
    EXPECT_EQ(load("s 0 1 100\np 300\n1\n"), 0);
    EXPECT_EQ(dz.GetLastError(), RC_OUT_OF_RANGE);
    EXPECT_EQ(dz.errorLocation, 2);
    EXPECT_EQ(board.sequenceRecord(0), bytes("02 01 0A"));
}

TEST_F(LoaderTest, FailedLoadLeavesNothingPendingForTheNext) {
    vboard::Board& board = connect();
    // A configuration left pending is not sent by the next file.
    EXPECT_EQ(load("rows 4\ncolumns 4\nbogus\n"), 0);
    // The load fails at the unknown word before any content, so the 4 by 4 size was still waiting.
    // The trace of the next file must show its sequence and no configuration.
    ASSERT_EQ(load("s 0 1 100\n"), 1);
    EXPECT_EQ(trace(board), (std::vector<std::string>{"write 0x4000 3"}));

    // A map left half-built does not mix into the next file's map.
    board.log.clear();
    EXPECT_EQ(load("m3 0 0 0\nxx\n"), 0);
    ASSERT_EQ(load("m 0 0 1\n"), 1);
    // Numbering has to start again at cell 0. Word 15 is where the entry of cell 3 from the failed
    // file began (3 x 5), so it must be zero.
    EXPECT_EQ(LPMaxLogicalCell, 0);
    EXPECT_EQ(ledmap_temp[15], 0);
    EXPECT_EQ(lastConfigPayload(board), bytes("03 10 10 02 01 00 01 00 00 00"));
}

TEST_F(LoaderTest, CloseClosesAnOpenPatternFile) {
    const std::string path = file("rows 1\n");
    fp = std::fopen(path.c_str(), "r");
    ASSERT_NE(fp, nullptr);
    // The descriptor is fetched while the stream is open, since fileno() may not be used on a
    // closed one.
    const int fd = fileno(fp);
    pattern_file_opened = 1;
    EXPECT_EQ(dz.Close(), 1);
    EXPECT_EQ(pattern_file_opened, 0);
    errno = 0;
    // Querying the flags of a closed descriptor fails with EBADF, which proves the file itself was
    // closed and not just the flag cleared. errno is zeroed beforehand so that a stale value
    // cannot pass.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
    // The stream is gone, so the pointer is cleared before Close() is called again.
    fp = nullptr;
    // With nothing open it changes nothing.
    EXPECT_EQ(dz.Close(), 1);
    EXPECT_EQ(pattern_file_opened, 0);
}

// Inputs that once broke the loader; each must load or fail cleanly.
TEST_F(LoaderTest, RegressionInputs) {
    // One connection serves all inputs, so each file also meets whatever state the previous one
    // left.
    connect();
    const std::string dir = std::string(DAZZON_SOURCE_DIR) + "/tests/data/loader_regressions";
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    int inputs = 0;
    while (dirent* e = readdir(d)) {
        // Skips the entries "." and "..", along with hidden files.
        if (e->d_name[0] == '.') continue;
        SCOPED_TRACE(e->d_name);
        // The result is ignored on purpose, because success and failure are both acceptable; what
        // counts is that the call returns and the file is closed.
        dz.LoadPatternFile((dir + "/" + e->d_name).c_str());
        expectFileClosed();
        ++inputs;
    }
    closedir(d);
    // Keeps the test from passing when the directory is empty.
    EXPECT_GT(inputs, 0);
}
