// SPDX-License-Identifier: MIT
// The checker's report as a plain function, as a program embedding it calls
// it: one process, many files, in any order, each report the one
// dazzon-check gives for that file on its own.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "child_process.h"
#include "file_check.h"
#include "report_output.h"

namespace {

const std::string kData = DAZZON_CHECK_DATA;

TEST(CheckReport, InProcessReportsAreTheProgramsWhateverCameBefore) {
    // Failures between good files, an RGB file after single-colour ones: no
    // state of one load reaches the next.
    const std::vector<std::string> files = {
        "panel_8x8.dat",       "row_range.dat",          "warn_unlit_cell.dat",
        "refresh_refused.dat", "letter_s_in_data.dat",   "panel_8x8.dat",
        "cell_redefined.dat",  "warn_zero_duration.dat", "empty.dat",
        "missing.dat",         "panel_8x8.dat"};
    for (int round = 0; round < 2; ++round) {
        for (const std::string& name : files) {
            SCOPED_TRACE(name);
            const std::string inProcess =
                dzcheck::jsonText(dzcheck::checkFile(kData + "/" + name, name));
            const support::ChildResult run =
                support::runProgram(DAZZON_TOOL_PATH, {"--json", name}, kData);
            EXPECT_EQ(nlohmann::json::parse(inProcess), nlohmann::json::parse(run.out)[0]);
        }
    }
}

}  // namespace
