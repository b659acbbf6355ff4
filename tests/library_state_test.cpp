// SPDX-License-Identifier: MIT
// The library-wide reset that the test fixture and the fuzz target rely on:
// after a configuration, a load and an open pattern file, every library-wide
// variable holds again what it held when the library was loaded.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "board_fixture.h"
#include "files.h"
#include "temp_dir.h"

namespace {

std::vector<long> scalars() {
    return {numAPIDisplayPlanes,
            maxLogicalCells,
            RGBMode,
            numLogicalCellsDefined,
            currentPatternSize,
            maxNumPatterns,
            digitCellBase,
            numAPIDigits,
            numAPIDisplayRows,
            numAPIDisplayColumns,
            displayRfshRateScaled,
            sw_transpose,
            ledMapSourceIndex,
            countNumerics,
            tokenStartLine,
            LPDisps,
            LPRows,
            LPCols,
            LPRfsh,
            LPTrans,
            LPDigitBase,
            LPNumDigits,
            LPMode,
            map_entry_size,
            LPLogicalCell,
            LPMaxLogicalCell,
            configChangedFlag,
            ledmapChangedFlag,
            pattern_file_opened};
}

// Taken before main: the library's variables are constant-initialised, so
// this is what they hold at library load.
const std::vector<long> kAtLoad = scalars();

bool allZero(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    return std::all_of(b, b + n, [](unsigned char v) { return v == 0; });
}

class LibraryStateTest : public BoardTest {};

TEST_F(LibraryStateTest, ResetRestoresEveryValueOfLibraryLoad) {
    connect();
    const support::TempDir tmp("dazzon-state");
    const std::string path = tmp.file("state.dat");
    ASSERT_TRUE(
        support::writeFile(path, "rgbmode 1\nrows 4\ncolumns 4\nr 0 0 0 0 0 1 0 0 2\ns1 0 5\n"));
    ASSERT_EQ(dz.LoadPatternFile(path.c_str()), 1);
    fp = std::fopen(path.c_str(), "r");
    ASSERT_NE(fp, nullptr);
    pattern_file_opened = 1;
    loadObserver = [](int32_t) {};
    loadStreamOpener = [](const char*) -> FILE* { return nullptr; };
    ASSERT_NE(scalars(), kAtLoad);

    resetLibraryState();
    EXPECT_EQ(scalars(), kAtLoad);
    EXPECT_EQ(fp, nullptr);
    EXPECT_TRUE(allZero(ledmap_temp, sizeof ledmap_temp));
    EXPECT_TRUE(allZero(numerics_array, sizeof numerics_array));
    EXPECT_TRUE(allZero(&loadTrace, sizeof loadTrace));
    EXPECT_EQ(loadObserver, nullptr);
    EXPECT_EQ(loadStreamOpener, nullptr);
}

}  // namespace
