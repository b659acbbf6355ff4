// SPDX-License-Identifier: MIT
// LoadPatternFile on some 1200 files against a table of what it did before
// its reading was made faster: for each file a hash of the result, the code,
// errorLocation, the number list it left, and every command the board
// received. The files (loader_samples.h) are made from fixed seeds, so the
// table stays valid as long as the generator is unchanged.
//
// DAZZON_WRITE_LOADER_GOLDEN=FILE writes the table of the build under test
// to FILE instead of comparing (to be done only from a build whose results
// are known good).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "files.h"
#include "loader_samples.h"
#include "temp_dir.h"

namespace {

const char kTable[] = DAZZON_SOURCE_DIR "/tests/data/loader_golden.txt";

using loader_samples::Sample;

struct Hash {
    uint64_t h = 0xCBF29CE484222325ull;
    void bytes(const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001B3ull;
    }
    template <typename T>
    void value(T v) {
        bytes(&v, sizeof v);
    }
};

class LoaderGoldenTest : public BoardTest {
protected:
    // What one load did, as a hash.
    uint64_t load(const std::string& path, const std::string& text) {
        resetLibraryState();
        vboard::Board& board = *driver().board(0);
        board.powerOn();
        board.log.clear();
        EXPECT_TRUE(support::writeFile(path, text));
        dz.ClearErrors();
        const unsigned char ok = dz.LoadPatternFile(path.c_str());
        Hash h;
        h.value(ok);
        h.value(int32_t(dz.GetLastError()));
        h.value(dz.errorLocation);
        h.value(countNumerics);
        h.value(tokenStartLine);
        const int32_t kept =
            std::min<int32_t>(std::max<int32_t>(countNumerics, 0), NUMERICS_CAPACITY);
        h.bytes(numerics_array, sizeof(int32_t) * size_t(kept));
        h.value(uint64_t(board.log.size()));
        for (const vboard::Command& c : board.log) {
            h.value(c.header0);
            h.value(c.header1);
            h.value(c.requestLength);
            h.value(c.replyLength);
            h.value(c.code);
            h.bytes(c.data.data(), c.data.size());
        }
        return h.h;
    }
};

TEST_F(LoaderGoldenTest, EveryFileLoadsAsBefore) {
    connect();
    const support::TempDir tmp("dazzon-loader-golden");
    ASSERT_TRUE(tmp.ok());
    const std::string path = tmp.file("sample.dat");

    const std::vector<Sample> all = loader_samples::samples(DAZZON_SOURCE_DIR);
    ASSERT_GT(all.size(), 1000u);
    std::vector<uint64_t> got;
    for (const Sample& s : all) got.push_back(load(path, s.text));

    if (const char* out = std::getenv("DAZZON_WRITE_LOADER_GOLDEN")) {
        std::FILE* f = std::fopen(out, "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "# name hash (tests/loader_golden_test.cpp)\n");
        for (size_t i = 0; i < all.size(); ++i) {
            std::fprintf(f, "%s %016llx\n", all[i].name.c_str(),
                         static_cast<unsigned long long>(got[i]));
        }
        std::fclose(f);
        return;
    }

    std::map<std::string, uint64_t> table;
    std::ifstream in(kTable);
    ASSERT_TRUE(in) << kTable;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.rfind(' ');
        table[line.substr(0, space)] = std::stoull(line.substr(space + 1), nullptr, 16);
    }
    ASSERT_EQ(table.size(), all.size()) << "the generator and the table differ";
    int differ = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        auto it = table.find(all[i].name);
        ASSERT_NE(it, table.end()) << all[i].name;
        if (it->second != got[i] && ++differ <= 20) ADD_FAILURE() << all[i].name << " differs";
    }
    EXPECT_EQ(differ, 0);
}

}  // namespace
