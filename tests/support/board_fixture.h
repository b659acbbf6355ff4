// SPDX-License-Identifier: MIT
// Shared test set-up: a Dazzon object with its internal steps reachable, and
// a fixture that puts virtual boards in place before each test.
#ifndef DAZZON_TESTS_BOARD_FIXTURE_H
#define DAZZON_TESTS_BOARD_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/library_state.h"
#include "library_reset.h"
#include "dazzon.h"
#include "virtual_board.h"

// The library's object with its internal steps and members opened up.
struct TestDazzon : Dazzon {
    using Dazzon::Dazzon;
    using Dazzon::actionPreviousKeyword;
    using Dazzon::addLE;
    using Dazzon::buildAndWriteLoadedPattern;
    using Dazzon::buildAndWriteLoadedSequence;
    using Dazzon::buildDefaultLedmap;
    using Dazzon::checkAndConsumeSeparators;
    using Dazzon::checkPackLoc;
    using Dazzon::get_item_type;
    using Dazzon::getCharsTillSeperator;
    using Dazzon::identifyKeyword;
    using Dazzon::initPort;
    using Dazzon::performUSBIO;
    using Dazzon::processNumeric;
    using Dazzon::setLastError;
    using Dazzon::strip_crlf;
    using Dazzon::boardSpeed;
    using Dazzon::columnMask;
    using Dazzon::columnShift;
    using Dazzon::lastError;
    using Dazzon::planeMask;
    using Dazzon::planeShift;
    using Dazzon::portHandle;
    using Dazzon::rowMask;
    using Dazzon::rowShift;
};

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetLibraryState();
        vboard::Driver::instance().reset();
    }
    void TearDown() override { vboard::Driver::instance().reset(); }

    vboard::Driver& driver() { return vboard::Driver::instance(); }

    // A board at a number with a speed text and a DIP switch byte.
    vboard::Board& addBoard(unsigned number = 0, const char* speed = "480", uint8_t switches = 0) {
        vboard::Board& b = driver().add(number);
        b.speed = speed;
        b.switches = switches;
        return b;
    }

    // Board 0 at the given speed, connected to dz, with its log cleared so a
    // test sees only its own commands.
    vboard::Board& connect(const char* speed = "480") { return connect(dz, speed); }

    // The same for an object of the test's own (a fresh one per table case).
    vboard::Board& connect(Dazzon& d, const char* speed) {
        vboard::Board& b = addBoard(0, speed);
        EXPECT_EQ(d.Init(), 1);
        b.log.clear();
        return b;
    }

    // One plane of rows x columns (the largest by default) defining cells 0
    // to cells-1, digits from base on; log cleared.
    void configureCells(vboard::Board& b, int cells, bool rgb = false, int32_t base = 0,
                        uint8_t digits = 0, uint8_t rows = 64, uint8_t columns = 24) {
        std::vector<uint16_t> src = {uint16_t(cells - 1), LEDMAP_ONE_LED, 0, 0, 0};
        if (rgb) src.resize(11, 0);
        ASSERT_EQ(dz.SetDisplayConfig(1, rows, columns, 1000, 0, base, digits, rgb,
                                      int32_t(src.size()), src.data()),
                  1);
        b.log.clear();
    }

    TestDazzon dz;
};

// Hex helper for readable byte expectations: bytes("01 3F 00 00 F7").
inline std::vector<uint8_t> bytes(const std::string& hex) {
    std::vector<uint8_t> out;
    unsigned v = 0;
    int digits = 0;
    for (char c : hex) {
        int d = (c >= '0' && c <= '9') ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
        if (d < 0) {
            if (digits) out.push_back(uint8_t(v));
            v = 0;
            digits = 0;
            continue;
        }
        v = v * 16 + unsigned(d);
        ++digits;
    }
    if (digits) out.push_back(uint8_t(v));
    return out;
}

#endif
