// SPDX-License-Identifier: MIT
// The pattern writers' argument checks on a 256-cell configuration, each
// with the code it leaves: the pattern number is checked first, then the
// cells, then the values. WritePattern and UpdatePattern must agree on all.
#ifndef DAZZON_TESTS_PATTERN_CHECK_CASES_H
#define DAZZON_TESTS_PATTERN_CHECK_CASES_H

#include <cstdint>
#include <vector>

#include "dazzon.h"

struct PatternCheckCase {
    const char* name;
    uint8_t pattern;
    uint32_t first, last;
    bool nullValues;
    int code;
};

inline const std::vector<PatternCheckCase>& patternCheckCases() {
    static const std::vector<PatternCheckCase> cases = {
        {"pattern at the limit", 255, 0, 0, false, RC_PATTERN_NUMBER},
        {"pattern before cells", 255, 300, 1, false, RC_PATTERN_NUMBER},
        {"pattern before values", 255, 0, 0, true, RC_PATTERN_NUMBER},
        {"pattern before cells and values", 255, 300, 1, true, RC_PATTERN_NUMBER},
        {"first cell past the end", 0, 256, 256, false, RC_OUT_OF_RANGE},
        {"last cell past the end", 0, 0, 256, false, RC_OUT_OF_RANGE},
        {"reversed", 0, 10, 9, false, RC_OUT_OF_RANGE},
        {"huge first cell", 0, 0xFFFFFFFFu, 0, false, RC_OUT_OF_RANGE},
        {"cells before values", 0, 10, 9, true, RC_OUT_OF_RANGE},
        {"no values", 0, 0, 0, true, RC_NULL_ARGUMENT},
    };
    return cases;
}

#endif  // DAZZON_TESTS_PATTERN_CHECK_CASES_H
