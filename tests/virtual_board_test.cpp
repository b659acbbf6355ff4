// SPDX-License-Identifier: MIT
// The board's side of the virtual board: reply framing, each command and
// the requests it refuses, the configuration and the pattern address table,
// the display planes, the memory rules, and what the board holds, read back.
#include <gtest/gtest.h>

#include <stdexcept>

#include "vboard_fixture.h"

// ---- Framing and board information ------------------------------------------

TEST_F(VBoardTest, FirmwareReplyFramesTheTextWithoutTerminator) {
    board.firmware = "FW 2.5";
    Reply r = send(board, 10);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.echo, 10);
    EXPECT_EQ(r.status, 0);
    // The length counts the echoed code and the status byte as well as the text, so six characters
    // give 8. No terminator is counted or sent.
    EXPECT_EQ(r.length, 2u + 6u);
    EXPECT_EQ(std::string(r.data.begin(), r.data.end()), "FW 2.5");
}

// The length tops out at 255: two bytes of code and status plus 253 of text, so a 300-character
// version loses its last 47. An empty version is still a valid reply of length 2.
TEST_F(VBoardTest, FirmwareReplyIsCutTo253Bytes) {
    board.firmware = std::string(300, 'x');
    EXPECT_EQ(send(board, 10).length, 255u);
    board.firmware.clear();
    EXPECT_EQ(send(board, 10).length, 2u);
}

TEST_F(VBoardTest, DipSwitchReplyIsOneByte) {
    board.switches = 0xFD;
    Reply r = send(board, 12);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.data, bytes("FD"));
}


// ---- Requests the board refuses -------------------------------------------

// A request the board refuses, with the status it answers.
struct RefusalCase {
    // Label printed by SCOPED_TRACE, so a failure inside the loop names its row of the table.
    const char* what;
    uint8_t code;
    std::vector<uint8_t> data;
    uint8_t status;
};

TEST_F(VBoardTest, RefusesMalformedRequestsWithTheirStatus) {
    // Range cases sit just past a limit where they can: refresh is taken from 2 to 10, and 64 x 25
    // is 1600 cells where 1536 is the most. The 513 RGB cells would fit a 32 x 32 plane, but at
    // three bytes each they need 1539 bytes, over the same 1536. Pattern 255 fails at power-on
    // because the limit of 255 leaves 0 to 254.
    const std::vector<RefusalCase> cases = {
        {"unknown code 0", 0, {}, vboard::kStatusUnknownCommand},
        {"unknown code 11", 11, {}, vboard::kStatusUnknownCommand},
        {"unknown code 92", 92, {0}, vboard::kStatusUnknownCommand},
        {"firmware with data", 10, {0}, vboard::kStatusBadRequest},
        {"switches with data", 12, {1, 2}, vboard::kStatusBadRequest},
        {"test with data", 80, {0}, vboard::kStatusBadRequest},
        {"config of 9 bytes", 70, filled(9), vboard::kStatusBadRequest},
        {"config of 11 bytes", 70, filled(11), vboard::kStatusBadRequest},
        {"enable without plane", 72, {}, vboard::kStatusBadRequest},
        {"disable with 2 bytes", 71, {0, 0}, vboard::kStatusBadRequest},
        {"status with 2 bytes", 74, {0, 0}, vboard::kStatusBadRequest},
        {"select with 1 byte", 76, {0}, vboard::kStatusBadRequest},
        {"start with 2 bytes", 77, {0, 1}, vboard::kStatusBadRequest},
        {"next with 4 bytes", 78, {0, 1, 2, 3}, vboard::kStatusBadRequest},
        {"read with 4 bytes", 91, {1, 0, 0, 0}, vboard::kStatusBadRequest},
        {"read with 6 bytes", 91, {1, 0, 0, 0, 1, 0}, vboard::kStatusBadRequest},
        {"write without header", 90, {1, 0, 0, 0}, vboard::kStatusBadRequest},
        {"plane 3", 72, {3}, vboard::kStatusBadRequest},
        {"plane 255 status", 74, {255}, vboard::kStatusBadRequest},
        {"plane 3 stop", 79, {3}, vboard::kStatusBadRequest},
        {"sequence 16", 77, {0, 16, 0}, vboard::kStatusBadRange},
        {"next sequence 16", 78, {0, 16, 0}, vboard::kStatusBadRange},
        {"pattern 255 at power-on", 76, {0, 255}, vboard::kStatusBadRange},
        {"config planes 0", 70, configPayload(0, 16, 16, 0, 256), vboard::kStatusBadRange},
        {"config planes 4", 70, configPayload(4, 16, 16, 0, 256), vboard::kStatusBadRange},
        {"config rows 65", 70, configPayload(1, 65, 16, 0, 256), vboard::kStatusBadRange},
        {"config columns 0", 70, configPayload(1, 16, 0, 0, 256), vboard::kStatusBadRange},
        {"config 64x25", 70, configPayload(1, 64, 25, 0, 1536), vboard::kStatusBadRange},
        {"config refresh 1", 70, configPayload(1, 16, 16, 0, 256, 1), vboard::kStatusBadRange},
        {"config refresh 11", 70, configPayload(1, 16, 16, 0, 256, 11), vboard::kStatusBadRange},
        {"config rgb 2", 70, configPayload(1, 16, 16, 2, 100), vboard::kStatusBadRange},
        {"config 0 cells", 70, configPayload(1, 16, 16, 0, 0), vboard::kStatusBadRange},
        {"config cells past rows x columns", 70, configPayload(1, 16, 16, 0, 257),
         vboard::kStatusBadRange},
        {"config 513 RGB cells", 70, configPayload(1, 32, 32, 1, 513), vboard::kStatusBadRange},
    };
    // All rows go to the same board, so a refused request that left something behind would show up
    // in the comparison after the loop.
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = send(board, c.code, c.data);
        // A refusal is still a complete exchange: the transfer succeeds, the code is echoed, and
        // only the status byte tells the host that nothing was done.
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.echo, c.code);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.length, 2u);
    }
    // None of them changed anything.
    Board fresh;
    // Comparing the whole memory also covers the pattern address table, which an accepted
    // configuration would have rewritten.
    EXPECT_EQ(board.memory, fresh.memory);
    EXPECT_FALSE(board.config.set);
    for (const auto& p : board.planes) EXPECT_FALSE(p.enabled);
}

// ---- Configuration and the pattern address table ---------------------------

TEST_F(VBoardTest, PowerOnTablePacks256ByteRecords) {
    // Records are packed from 0x8F00, so pattern p starts at 0x8F00 + p * 256; pattern 255 lands
    // at 0x18E00.
    EXPECT_EQ(board.patternAddress(0), 0x8F00u);
    EXPECT_EQ(board.patternAddress(1), 0x9000u);
    EXPECT_EQ(board.patternAddress(255), 0x8F00u + 255u * 256u);
    // Table entries are three bytes, low byte first: 00 8F 00 is 0x8F00 and 00 90 00 is 0x9000.
    // The 256 entries take 0x300 bytes from 0x8C00 and so end exactly where the first record
    // begins.
    EXPECT_EQ(board.read(0x8C00, 6), bytes("00 8F 00 00 90 00"));
    EXPECT_EQ(board.maxPatterns(), 255);
    EXPECT_EQ(board.pattern(0).size(), 256u);
}

// One configuration with the record size and pattern limit it must give. A record takes one byte
// per cell, or three in RGB mode, so 100 RGB cells need 300 bytes.
struct TableCase {
    const char* what;
    uint8_t rgb;
    int32_t cells;
    uint8_t rows, columns;
    uint32_t size;
    // Whole records that fit between 0x8F00 and 0x20000, which is 94464 bytes, capped at 255. At
    // 1536 bytes 61 fit, at 371 bytes 254 fit, and at 300 bytes 314 would fit but the cap applies.
    int maxPatterns;
};

TEST_F(VBoardTest, ConfigurationRepacksTheTable) {
    const std::vector<TableCase> cases = {
        {"256 cells", 0, 256, 16, 16, 256, 255},
        {"1536 cells", 0, 1536, 64, 24, 1536, 61},
        {"371 cells", 0, 371, 32, 32, 371, 254},
        {"10 cells", 0, 10, 16, 16, 10, 255},
        {"RGB 100 cells", 1, 100, 16, 16, 300, 255},
        {"RGB 512 cells", 1, 512, 32, 32, 1536, 61},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new board for each row, so that no table left by the previous configuration can
        // satisfy the checks.
        Board b;
        ASSERT_EQ(send(b, 70, configPayload(2, c.rows, c.columns, c.rgb, c.cells)).status, 0);
        EXPECT_TRUE(b.config.set);
        EXPECT_EQ(b.config.cellsDefined, c.cells);
        EXPECT_EQ(b.config.patternSize, c.size);
        EXPECT_EQ(b.maxPatterns(), c.maxPatterns);
        for (int p = 0; p < 256; ++p) {
            const uint32_t packed = 0x8F00u + uint32_t(p) * c.size;
            // A record that would run past the end of memory gets address 0. With 1536-byte
            // records pattern 60 ends at 130304, below 131072, while pattern 61 would end at
            // 131840 and so reads 0.
            const uint32_t want = packed + c.size <= 0x20000 ? packed : 0;
            // ASSERT stops at the first wrong entry; one wrong size would otherwise report up to
            // 256 failures.
            ASSERT_EQ(b.patternAddress(uint8_t(p)), want) << "pattern " << p;
        }
    }
}

TEST_F(VBoardTest, ConfigurationIsStoredWhole) {
    // Each value differs from the power-on one where the board has a different default to confuse
    // it with, and 96 cells fill the 8 x 12 plane exactly.
    ASSERT_EQ(send(board, 70, configPayload(3, 8, 12, 1, 96, 10, 3)).status, 0);
    const vboard::BoardConfig& c = board.config;
    EXPECT_EQ(c.planes, 3);
    EXPECT_EQ(c.rows, 8);
    EXPECT_EQ(c.columns, 12);
    EXPECT_EQ(c.refreshScaled, 10);
    EXPECT_EQ(c.transpose, 3);
    EXPECT_EQ(c.rgbMode, 1);
    EXPECT_EQ(c.cellsDefined, 96);
    // Only the table changes; the rest of memory is the host's.
    board.write(0x9000, {1, 2, 3});
    // Address 0x9000 lies inside the record area, past the table, so a second configuration must
    // leave the bytes there alone.
    ASSERT_EQ(send(board, 70, configPayload(1, 16, 16, 0, 256)).status, 0);
    EXPECT_EQ(board.read(0x9000, 3), bytes("01 02 03"));
}

TEST_F(VBoardTest, PowerOnForgetsEverythingButLogAndFaults) {
    send(board, 70, configPayload(1, 16, 16, 1, 100));
    send(board, 72, {0});
    send(board, 90, writeRequest(0x5000, {9}));
    // The fault is set for the tenth command the board receives, counted from the start and not
    // from this call.
    board.failAt(10, Fault::status(1));
    board.powerOn();
    EXPECT_FALSE(board.config.set);
    EXPECT_FALSE(board.planes[0].enabled);
    EXPECT_EQ(board.read(0x5000, 1), bytes("00"));
    // Back to 256-byte records: 0x8F00 + 2 * 256. The 300-byte records configured above would have
    // put pattern 2 at 0x9158.
    EXPECT_EQ(board.patternAddress(2), 0x9100u);
    EXPECT_EQ(board.commandsReceived(), 3);
    // Three commands came before the power-on and this loop sends numbers 4 to 9, so the next one
    // is the tenth and meets the fault. Had the count been reset, it would answer 0.
    for (int i = 4; i < 10; ++i) send(board, 12);
    EXPECT_EQ(send(board, 12).status, 1);
}

// ---- Plane commands and the status reply -----------------------------------

TEST_F(VBoardTest, PlaneCommandsShowInTheStatusBytes) {
    // Ten bytes: enabled, faded, selected pattern, then three for the started sequence (running
    // flag and its two arguments), three for the next one, and the count of clears. The selected
    // pattern reads FF until one is chosen.
    EXPECT_EQ(send(board, 74, {1}).data, bytes("00 00 FF 00 00 00 00 00 00 00"));
    ASSERT_EQ(send(board, 72, {1}).status, 0);
    ASSERT_EQ(send(board, 73, {1}).status, 0);
    ASSERT_EQ(send(board, 77, {1, 15, 255}).status, 0);
    ASSERT_EQ(send(board, 78, {1, 4, 0}).status, 0);
    ASSERT_EQ(send(board, 75, {1}).status, 0);
    // Sent twice so that the last status byte must be a count, 02, and not a mere flag.
    ASSERT_EQ(send(board, 75, {1}).status, 0);
    Reply r = send(board, 74, {1});
    EXPECT_EQ(r.length, 12u);
    EXPECT_EQ(r.data, bytes("01 01 FF 01 0F FF 01 04 00 02"));
    EXPECT_EQ(board.planes[1].clears, 2);

    ASSERT_EQ(send(board, 79, {1}).status, 0);
    ASSERT_EQ(send(board, 76, {1, 254}).status, 0);
    ASSERT_EQ(send(board, 71, {1}).status, 0);
    // Stopping clears both sequence flags but keeps their arguments, 0F FF and 04 00. Disabling
    // clears only the first byte: the fade flag stays set until the plane is enabled again.
    EXPECT_EQ(send(board, 74, {1}).data, bytes("00 01 FE 00 0F FF 00 04 00 02"));
    ASSERT_EQ(send(board, 72, {1}).status, 0);
    EXPECT_FALSE(board.planes[1].faded);   // enabling undoes a fade
    // The other planes saw nothing.
    EXPECT_EQ(send(board, 74, {0}).data, bytes("00 00 FF 00 00 00 00 00 00 00"));
}

TEST_F(VBoardTest, SelectingAPatternFollowsTheConfiguredLimit) {
    // Records of 1536 bytes leave room for 61 patterns, so 60 is the last that can be selected.
    send(board, 70, configPayload(1, 64, 24, 0, 1536));
    EXPECT_EQ(send(board, 76, {0, 60}).status, 0);
    EXPECT_EQ(send(board, 76, {0, 61}).status, vboard::kStatusBadRange);
    // The refused selection of 61 leaves the earlier choice in place.
    EXPECT_EQ(board.planes[0].selectedPattern, 60);
}

TEST_F(VBoardTest, DisplayTestIsCounted) {
    send(board, 80);
    EXPECT_EQ(send(board, 80).status, 0);
    EXPECT_EQ(board.displayTests, 2);
}

// ---- Board memory --------------------------------------------------------------

TEST_F(VBoardTest, WriteThenReadRoundTrips) {
    // 250 bytes is the most one read may return; 251 is refused. From 0x7F00 the block ends at
    // 0x7FF9, still within its page.
    const std::vector<uint8_t> data = filled(250, 3);
    ASSERT_EQ(send(board, 90, writeRequest(0x7F00, data)).status, 0);
    EXPECT_EQ(board.read(0x7F00, 250), data);
    Reply r = send(board, 91, header(0x7F00, 250));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.length, 252u);
    EXPECT_EQ(r.data, data);
}

TEST_F(VBoardTest, TransferHeaderAddressesPageAndOffset) {
    // 01 3F F7 is 0x7FF7; 02 00 00 is 0x8000.
    ASSERT_EQ(send(board, 90, bytes("01 3F F7 00 09 01 02 03 04 05 06 07 08 09")).status, 0);
    // The header is a page number, a two-byte offset and a two-byte count, both high byte first.
    // Pages are 0x4000 bytes, so 0x4000 + 0x3FF7 gives 0x7FF7, and nine bytes end on the page's
    // last byte, the furthest a transfer may reach.
    EXPECT_EQ(board.read(0x7FF7, 9), filled(9));
    ASSERT_EQ(send(board, 90, bytes("02 00 00 00 01 AA")).status, 0);
    EXPECT_EQ(board.ledMapWord(0), 0x00AA);
    // Page 7 with offset 3FFF is 0x1FFFF, the last byte of memory.
    EXPECT_EQ(send(board, 91, bytes("07 3F FF 00 01")).data, bytes("00"));
}

TEST_F(VBoardTest, EmptyTransfersAreAccepted) {
    EXPECT_EQ(send(board, 90, header(0x4000, 0)).status, 0);
    Reply r = send(board, 91, header(0x0000, 0));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.length, 2u);
}

TEST_F(VBoardTest, MemoryRulesRefuseBadTransfers) {
    // Writes below 0x4000 are protected, and no transfer may cross a page: 17 bytes from 0x3FF0 go
    // one too far. A count of 0x100 has a zero low byte, so a board that ignored the high byte
    // would take it for an empty read.
    const std::vector<RefusalCase> cases = {
        {"write at 0x3FFF", 90, writeRequest(0x3FFF, {1}), vboard::kStatusProtected},
        {"write at 0", 90, writeRequest(0x0000, {1}), vboard::kStatusProtected},
        {"write crossing into page 2", 90, writeRequest(0x7FFF, {1, 2}), vboard::kStatusBadRange},
        {"read crossing into page 1", 91, header(0x3FF0, 17), vboard::kStatusBadRange},
        {"read of 251", 91, header(0x4000, 251), vboard::kStatusBadRange},
        {"read of 0x100 (high count byte)", 91, header(0x4000, 0x100), vboard::kStatusBadRange},
        {"page 8", 91, bytes("08 00 00 00 01"), vboard::kStatusBadRange},
        {"offset bits past 13", 91, bytes("01 40 00 00 01"), vboard::kStatusBadRange},
        {"write count above its data", 90, bytes("01 00 00 00 03 01 02"), vboard::kStatusBadRequest},
        {"write count below its data", 90, bytes("01 00 00 00 01 01 02"), vboard::kStatusBadRequest},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = send(board, c.code, c.data);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.length, 2u);
    }
    Board fresh;
    EXPECT_EQ(board.memory, fresh.memory);
}

TEST_F(VBoardTest, ProtectedFloorIsReadable) {
    // The helper writes straight into memory, past the rule that refuses a host's write below
    // 0x4000.
    board.write(0x0010, {0x5A});
    EXPECT_EQ(send(board, 91, header(0x0010, 1)).data, bytes("5A"));
    EXPECT_EQ(send(board, 91, header(0x1FFFF, 1)).status, 0);
}

TEST_F(VBoardTest, InspectionHelpersReadRecords) {
    board.write(0x4300, {3, 1, 200, 2, 99});
    // The record's first byte is its length, here 3, so the helper returns that byte and three
    // more and leaves the 99 out.
    EXPECT_EQ(board.sequenceRecord(3), bytes("03 01 C8 02"));
    board.write(0x8000 + 2 * 5, {0x83, 0x80});
    // Map words are two bytes, low byte first, so word 5 sits at 0x800A and 83 80 reads as 0x8083.
    EXPECT_EQ(board.ledMapWord(5), 0x8083);
    board.write(0x8C00 + 3 * 7, {0x00, 0x8F, 0x00});
    EXPECT_EQ(board.patternAddress(7), 0x8F00u);
    EXPECT_THROW(board.sequenceRecord(16), std::out_of_range);
    // The start is valid but the second byte would lie past the end; the whole range is checked,
    // not just its first address.
    EXPECT_THROW(board.read(0x1FFFF, 2), std::out_of_range);
    EXPECT_THROW(board.write(0x20000, {1}), std::out_of_range);
}

// ---- Queries for tools and the viewer ----------------------------------------

TEST_F(VBoardTest, GeometryFollowsTheConfiguration) {
    // Taken before any configuration: the geometry then describes the power-on defaults and is
    // usable without one.
    const vboard::Geometry atPowerOn = board.geometry();
    EXPECT_EQ(atPowerOn.planes, 3);
    EXPECT_EQ(atPowerOn.rows, 16);
    EXPECT_EQ(atPowerOn.columns, 16);
    EXPECT_FALSE(atPowerOn.rgb);
    EXPECT_TRUE(atPowerOn.transposed);   // power-on transpose is 1
    EXPECT_EQ(atPowerOn.cellsDefined, 256);
    EXPECT_EQ(atPowerOn.patternSize, 256u);
    EXPECT_EQ(atPowerOn.maxPatterns, 255);
    EXPECT_EQ(atPowerOn.slotsPerCell(), 1);

    ASSERT_EQ(send(board, 70, configPayload(2, 32, 16, 1, 512, 2, 0)).status, 0);
    const vboard::Geometry g = board.geometry();
    EXPECT_EQ(g.planes, 2);
    EXPECT_EQ(g.rows, 32);
    EXPECT_EQ(g.columns, 16);
    EXPECT_TRUE(g.rgb);
    EXPECT_FALSE(g.transposed);
    EXPECT_EQ(g.cellsDefined, 512);
    EXPECT_EQ(g.patternSize, 1536u);
    EXPECT_EQ(g.maxPatterns, 61);
    EXPECT_EQ(g.slotsPerCell(), 3);
}

TEST_F(VBoardTest, MapWordLedFollowsTheTransposeBit) {
    // Plane 2, row 5, column 9; word 1 names no LED. Transpose 2 leaves bit 0
    // clear: row and column as stored.
    board.write(0x8000, {0x49, 0xA1, 0x49, 0x21});
    // The two words are 0xA149 and 0x2149 and differ only in bit 15, so that bit alone decides
    // whether a word names an LED.
    ASSERT_EQ(send(board, 70, configPayload(3, 16, 16, 0, 256, 2, 2)).status, 0);
    vboard::MappedLed led;
    ASSERT_TRUE(board.ledOfMapWord(0, &led));
    EXPECT_EQ(led.plane, 2);
    EXPECT_EQ(led.row, 5);
    EXPECT_EQ(led.column, 9);
    EXPECT_FALSE(board.ledOfMapWord(1, &led));
    // Only the configuration changes here. The same stored word now gives row 9 and column 5,
    // because the swap is applied when the word is read.
    ASSERT_EQ(send(board, 70, configPayload(3, 16, 16, 0, 256, 2, 1)).status, 0);
    ASSERT_TRUE(board.ledOfMapWord(0, &led));
    EXPECT_EQ(led.row, 9);
    EXPECT_EQ(led.column, 5);
}

TEST_F(VBoardTest, SequenceStepsReadTheRecord) {
    // Sequence 3: patterns 1, 2 and 4, for 200 and 5 ticks; the odd length
    // leaves the last without its duration byte.
    board.write(0x4300, {5, 1, 200, 2, 5, 4, 99});
    // The length of 5 covers 1, 200, 2, 5 and 4; the 99 after it is not part of the record and
    // must not become the last step's duration.
    const std::vector<vboard::SequenceStep> steps = board.sequenceSteps(3);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].pattern, 1);
    EXPECT_EQ(steps[0].duration, 200);
    EXPECT_EQ(steps[0].millis(), 2000);
    EXPECT_EQ(steps[1].pattern, 2);
    EXPECT_EQ(steps[2].pattern, 4);
    // A missing duration reads as -1 and counts as no time, so the run is 2000 + 50 + 0 ms at 10
    // ms a tick.
    EXPECT_EQ(steps[2].duration, -1);
    EXPECT_EQ(steps[2].millis(), 0);
    EXPECT_EQ(vboard::runMillis(steps), 2050);
    // Sequence 4 was never written, and its zero length byte gives no steps rather than an error.
    EXPECT_TRUE(board.sequenceSteps(4).empty());
    EXPECT_THROW(board.sequenceSteps(16), std::out_of_range);
}
