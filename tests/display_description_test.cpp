// SPDX-License-Identifier: MIT
// LoadDisplayDescription: the display description of a pattern file without
// a board. On every file it must leave what LoadPatternFile leaves on a fresh
// virtual board (result, code, errorLocation, the library-wide description,
// the loader's state), send nothing, and need no connection.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "files.h"
#include "loader/loader_state.h"
#include "temp_dir.h"
#include "tokenizer_inputs.h"

namespace {

// The regular files of a source directory, sorted.
std::vector<std::string> filesIn(const std::string& relative) {
    const std::string dir = std::string(DAZZON_SOURCE_DIR) + "/" + relative;
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string path = dir + "/" + e->d_name;
            struct stat st;
            if (e->d_name[0] != '.' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                out.push_back(path);
            }
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

uint64_t hashOf(const void* p, size_t n) {
    uint64_t h = 0xCBF29CE484222325ull;
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001B3ull;
    return h;
}

// What a load leaves behind, as text, so that a difference shows by name.
std::string outcome(unsigned char ok, Dazzon& d) {
    const std::pair<const char*, long long> values[] = {
        {"result", ok},
        {"code", d.GetLastError()},
        {"errorLocation", d.errorLocation},
        {"numAPIDisplayPlanes", numAPIDisplayPlanes},
        {"maxLogicalCells", maxLogicalCells},
        {"RGBMode", RGBMode},
        {"numLogicalCellsDefined", numLogicalCellsDefined},
        {"currentPatternSize", currentPatternSize},
        {"maxNumPatterns", maxNumPatterns},
        {"digitCellBase", digitCellBase},
        {"numAPIDigits", numAPIDigits},
        {"numAPIDisplayRows", numAPIDisplayRows},
        {"numAPIDisplayColumns", numAPIDisplayColumns},
        {"displayRfshRateScaled", displayRfshRateScaled},
        {"sw_transpose", sw_transpose},
        {"LPMode", LPMode},
        {"map_entry_size", map_entry_size},
        {"LPLogicalCell", LPLogicalCell},
        {"LPMaxLogicalCell", LPMaxLogicalCell},
        {"configChangedFlag", configChangedFlag},
        {"ledmapChangedFlag", ledmapChangedFlag},
        {"countNumerics", countNumerics},
        {"ledmap_temp", static_cast<long long>(hashOf(ledmap_temp, sizeof ledmap_temp) >> 1)},
        {"pattern_file_opened", pattern_file_opened},
    };
    std::string s;
    for (const auto& v : values) s += std::string(v.first) + "=" + std::to_string(v.second) + " ";
    return s;
}

// Files of statements that reach the content step: settings across their
// bounds, map entries, sequences and patterns in and out of range, so that
// configurations are sent from a sequence, a pattern and the end of the file,
// and refused by the loader, the configuration, the map builder and the
// writers' checks.
std::string statementFile(std::mt19937& rng) {
    auto pick = [&rng](std::initializer_list<long long> values) {
        return std::to_string(*(values.begin() + rng() % values.size()));
    };
    auto numbers = [&rng](size_t n, unsigned below) {
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += std::to_string(rng() % below) + (i % 16 == 15 ? "\n" : " ");
        return s;
    };
    std::string t;
    for (unsigned i = 0, n = 1 + rng() % 14; i < n; ++i) {
        switch (rng() % 7) {
        case 0:
        case 1:
            switch (rng() % 8) {
            case 0: t += "rows " + pick({0, 1, 2, 8, 16, 32, 64, 65}); break;
            case 1: t += "columns " + pick({0, 1, 3, 8, 16, 24, 48, 64, 65}); break;
            case 2: t += "displays " + pick({0, 1, 2, 3, 4}); break;
            case 3: t += "rgbmode " + pick({0, 1, 1, 2}); break;
            case 4: t += "refresh " + pick({500, 999, 1000, 2500, 5000, 5001}); break;
            case 5: t += "transpose " + pick({0, 1, 2, 3, 4}); break;
            case 6: t += "digitbase " + pick({0, 8, 100, 500, 2000}); break;
            default: t += "numdigits " + pick({0, 1, 4, 8, 255, 256}); break;
            }
            break;
        case 2: {
            const char* const words[] = {"m", "m", "r", "b"};
            t += words[rng() % 4];
            if (rng() % 2) t += pick({0, 1, 5, 63, 255, 511, 512, 1535, 1536});
            t += " " + numbers(3 * (1 + rng() % 3), rng() % 2 ? 4 : 70);
            break;
        }
        case 3:
            t += "s " + pick({0, 3, 15, 16});
            for (unsigned k = 0, steps = 1 + rng() % 6; k < steps; ++k) {
                t += " " + pick({0, 1, 5, 59, 60, 61, 254, 255, 300}) + " " + pick({0, 100, 2560});
            }
            break;
        case 4:
        case 5:
            t += "p " + pick({0, 3, 59, 60, 61, 254, 255, 256});
            if (rng() % 2) t += " " + pick({0, 10, 63, 255, 511, 1535, 2000});
            if (rng() % 3 == 0) t += " " + pick({0, 1, 2});
            t += "\n" +
                 numbers(size_t(std::stoll(pick({0, 1, 2, 3, 64, 256, 300, 1536, 1537}))), 256);
            break;
        default: t += rng() % 2 ? "patterns" : "# a comment"; break;
        }
        t += "\n";
    }
    return t;
}

class DisplayDescriptionTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        ASSERT_TRUE(tmp_.ok());
        board_ = &connect();
    }

    // LoadPatternFile on a fresh board, then LoadDisplayDescription on an
    // unconnected object and on the connected one, each from a fresh
    // library: the same outcome every time, and nothing sent by the two
    // descriptions.
    void expectSameAsLoad(const std::string& path, const std::string& name) {
        SCOPED_TRACE(name);
        resetLibraryState();
        board_->powerOn();
        board_->log.clear();
        dz.ClearErrors();
        const std::string loaded = outcome(dz.LoadPatternFile(path.c_str()), dz);

        resetLibraryState();
        TestDazzon unconnected;
        unconnected.ClearErrors();
        EXPECT_EQ(outcome(unconnected.LoadDisplayDescription(path.c_str()), unconnected), loaded);

        resetLibraryState();
        board_->log.clear();
        dz.ClearErrors();
        EXPECT_EQ(outcome(dz.LoadDisplayDescription(path.c_str()), dz), loaded);
        EXPECT_TRUE(board_->log.empty()) << board_->log.size() << " commands sent";
    }

    void expectSameAsLoadOfText(const std::string& text, const std::string& name) {
        ASSERT_TRUE(support::writeFile(sample_, text));
        expectSameAsLoad(sample_,
                         name + " \"" + tokenizer_inputs::printable(text.substr(0, 80)) + "\"");
    }

    std::string file(const std::string& name, const std::string& text) {
        const std::string path = tmp_.file(name);
        EXPECT_TRUE(support::writeFile(path, text));
        return path;
    }

    support::TempDir tmp_{"dazzon-description"};
    const std::string sample_ = tmp_.file("sample.dat");
    vboard::Board* board_ = nullptr;
};

TEST_F(DisplayDescriptionTest, EveryFileOfTheTreeAsLoadPatternFile) {
    int files = 0;
    for (const char* dir :
         {"tests/data/check", "examples", "fuzz/corpus", "tests/data/loader_regressions"}) {
        for (const std::string& path : filesIn(dir)) {
            expectSameAsLoad(path, path);
            ++files;
        }
    }
    EXPECT_GT(files, 60);
}

TEST_F(DisplayDescriptionTest, GeneratedFilesAsLoadPatternFile) {
    for (const std::string& text : tokenizer_inputs::awkward())
        expectSameAsLoadOfText(text, "awkward");
    for (const std::string& text : tokenizer_inputs::acrossRefills(4096)) {
        expectSameAsLoadOfText(text, "across refills");
    }
    std::mt19937 rng(21);
    for (int i = 0; i < 1500; ++i) {
        expectSameAsLoadOfText(tokenizer_inputs::random(rng), "random " + std::to_string(i));
    }
    for (int i = 0; i < 2500; ++i) {
        expectSameAsLoadOfText(statementFile(rng), "statements " + std::to_string(i));
    }
}

// The failures that only the operations' own checks find: each one is found
// without a board, at the statement's line, and nothing is sent.
TEST_F(DisplayDescriptionTest, WritersChecksFailTheDescription) {
    const struct {
        const char* text;
        int code;
        int32_t location;
    } cases[] = {
        {"displays 0\n", RC_BAD_PLANES, 1},
        {"rows 8\ncolumns 8\nm 0 0 0\nm 0 9 0\n", RC_ROW_RANGE, 1},  // the cell at fault
        {"rgbmode 1 rows 32 columns 48\ns 0 1 100 61 100\n", RC_PATTERN_NUMBER, 2},
        {"rows 2 columns 2\np 0 3\n1 2\n", RC_OUT_OF_RANGE, 2},
        {"p 255\n1\n", RC_PATTERN_NUMBER, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        resetLibraryState();
        board_->log.clear();
        dz.ClearErrors();
        const std::string path = file("case.dat", c.text);
        EXPECT_EQ(dz.LoadDisplayDescription(path.c_str()), 0);
        EXPECT_EQ(dz.GetLastError(), c.code);
        EXPECT_EQ(dz.errorLocation, c.location);
        EXPECT_TRUE(board_->log.empty());
        EXPECT_EQ(pattern_file_opened, 0);
    }
}

// What the description is for: a later process that takes the description
// of the file an earlier one loaded writes to the board exactly what the
// earlier one would have written.
TEST_F(DisplayDescriptionTest, ALaterProcessWritesAsTheOneThatLoaded) {
    const std::string path = file("clock.dat",
                                  "rgbmode 1\nrows 4 columns 24\ndigitbase 2 numdigits 4\n"
                                  "p 1 0 1\n255 0 0\np 2\n0 0 255\n");
    const unsigned char digits[] = "12.5";
    const unsigned char values[6] = {10, 20, 30, 40, 50, 60};
    auto writes = [&](Dazzon& d) {
        return d.UpdateDigitString(1, 0, 4, digits, 200) && d.UpdatePattern(2, 5, 6, values) &&
               d.WriteDigitString(2, 1, 2, digits, 99) && d.WritePattern(1, 30, 30, values, false);
    };

    ASSERT_EQ(dz.LoadPatternFile(path.c_str()), 1) << dz.GetLastError();
    const std::array<uint8_t, vboard::kMemorySize> configured = board_->memory;
    ASSERT_TRUE(writes(dz));
    const std::array<uint8_t, vboard::kMemorySize> expected = board_->memory;

    board_->memory = configured;
    resetLibraryState();  // the later process
    TestDazzon later;
    ASSERT_EQ(later.LoadDisplayDescription(path.c_str()), 1) << later.GetLastError();
    ASSERT_EQ(later.Init(), 1);
    EXPECT_TRUE(writes(later));
    EXPECT_TRUE(board_->memory == expected);
}

TEST_F(DisplayDescriptionTest, FileThatCannotBeOpened) {
    TestDazzon unconnected;
    unconnected.errorLocation = 77;
    EXPECT_EQ(unconnected.LoadDisplayDescription(tmp_.file("missing.dat").c_str()), 0);
    EXPECT_EQ(unconnected.GetLastError(), RC_FILE_OPEN);
    EXPECT_EQ(unconnected.errorLocation, 77);
    EXPECT_EQ(unconnected.LoadDisplayDescription(nullptr), 0);
    EXPECT_EQ(pattern_file_opened, 0);
}

}  // namespace
