// Names and plain explanations of the library's error codes, for the tools.
// One table, kept in the order of the enumeration; the three board programs
// print plain numbers and do not use it.
#ifndef DAZZON_TOOLS_RETCODE_NAMES_H
#define DAZZON_TOOLS_RETCODE_NAMES_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace dztool {

struct RetCodeInfo {
    int32_t code;
    const char* name;      // the enumerator, e.g. "RC_ROW_RANGE"
    const char* sentence;  // what went wrong, in plain words
};

// Every _RetCode, in rising order.
extern const RetCodeInfo kRetCodes[];
extern const std::size_t kRetCodeCount;

// The table entry of a code, or null for a value that is not a _RetCode
// (a board status byte passed on by the library).
const RetCodeInfo* findRetCode(int32_t code);

// "RC_ROW_RANGE", or "BOARD_STATUS" for a board's own status byte.
std::string retCodeName(int32_t code);
// The sentence; for a board status byte it names the byte.
std::string retCodeSentence(int32_t code);

}  // namespace dztool

#endif
