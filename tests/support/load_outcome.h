// SPDX-License-Identifier: MIT
// What a load of a pattern file leaves, taken whole, and when two loaders
// have left the same: the result, code and errorLocation, every byte of the
// board's memory, its configuration and planes, the display description,
// and the loader's own account of the load. For the fast loader's
// differential test and its fuzz target.
#ifndef DAZZON_TESTS_SUPPORT_LOAD_OUTCOME_H
#define DAZZON_TESTS_SUPPORT_LOAD_OUTCOME_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dazzon.h"
#include "library_reset.h"
#include "virtual_board.h"

struct LoadOutcome {
    unsigned char ok = 0;
    int32_t code = 0;
    int32_t location = 0;
    std::vector<uint8_t> memory;
    vboard::BoardConfig config;
    std::vector<std::array<uint8_t, 10>> planes;
    DisplayDescription description{};
    LoadTrace trace{};
};

// What the load that returned ok through dz left on board.
inline LoadOutcome loadOutcome(unsigned char ok, Dazzon& dz, const vboard::Board& board) {
    LoadOutcome out;
    out.ok = ok;
    out.code = dz.GetLastError();
    out.location = dz.errorLocation;
    out.memory.assign(board.memory.begin(), board.memory.end());
    out.config = board.config;
    for (const vboard::PlaneState& p : board.planes) out.planes.push_back(p.statusBytes());
    dz.GetDisplayDescription(&out.description);
    out.trace = loadTrace;
    return out;
}

inline bool sameBoardConfig(const vboard::BoardConfig& a, const vboard::BoardConfig& b) {
    return a.set == b.set && a.planes == b.planes && a.rows == b.rows && a.columns == b.columns &&
           a.refreshScaled == b.refreshScaled && a.transpose == b.transpose &&
           a.rgbMode == b.rgbMode && a.cellsDefined == b.cellsDefined &&
           a.patternSize == b.patternSize;
}

inline bool sameDescription(const DisplayDescription& a, const DisplayDescription& b) {
    return a.planes == b.planes && a.rows == b.rows && a.columns == b.columns &&
           a.rgbMode == b.rgbMode && a.maxLogicalCells == b.maxLogicalCells &&
           a.numLogicalCellsDefined == b.numLogicalCellsDefined && a.patternSize == b.patternSize &&
           a.maxNumPatterns == b.maxNumPatterns && a.digitBase == b.digitBase &&
           a.numDigits == b.numDigits && a.refreshRateScaled == b.refreshRateScaled &&
           a.transpose == b.transpose;
}

// The loader's accounts of two loads alike: whole, or where a record failed
// (which the fast loader may find only after more statements), in what it
// says of the statement at fault. Field by field: a copy of the struct
// need not copy its padding.
inline bool sameLoadAccount(const LoadTrace& a, const LoadTrace& b) {
    const bool statementAlike = a.site == b.site && a.numberIndex == b.numberIndex &&
                                a.statement == b.statement && a.keyword == b.keyword &&
                                a.keywordLine == b.keywordLine && a.headerCount == b.headerCount &&
                                a.firstCell == b.firstCell && a.lastCell == b.lastCell &&
                                a.atEnd == b.atEnd;
    if (a.site == LOAD_FAILED_RECORD) return statementAlike;
    return statementAlike && a.mapCell == b.mapCell && a.mapLocations == b.mapLocations &&
           a.maps == b.maps && a.mapEntryWords == b.mapEntryWords && a.sends == b.sends &&
           a.defaultMap == b.defaultMap && a.tokenLine == b.tokenLine &&
           a.tokenTooLong == b.tokenTooLong && std::memcmp(a.token, b.token, sizeof a.token) == 0;
}

// The first byte at which two memories differ, or -1.
inline long firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    const auto m = std::mismatch(a.begin(), a.end(), b.begin());
    return m.first == a.end() ? -1 : long(m.first - a.begin());
}

inline bool sameOutcome(const LoadOutcome& a, const LoadOutcome& b) {
    return a.ok == b.ok && a.code == b.code && a.location == b.location && a.memory == b.memory &&
           sameBoardConfig(a.config, b.config) && a.planes == b.planes &&
           sameDescription(a.description, b.description) && sameLoadAccount(a.trace, b.trace);
}

#endif
