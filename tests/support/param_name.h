// SPDX-License-Identifier: MIT
// Names of parameterised test cases, as GoogleTest wants them: letters,
// digits and underscores only.
#ifndef DAZZON_TESTS_SUPPORT_PARAM_NAME_H
#define DAZZON_TESTS_SUPPORT_PARAM_NAME_H

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace support {

// Any other character becomes an underscore.
inline std::string testName(const std::string& text) {
    std::string name = text;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// The case's `name` member as its test name: the last argument of
// INSTANTIATE_TEST_SUITE_P.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return testName(info.param.name);
    }
};

}  // namespace support

#endif
