// SPDX-License-Identifier: MIT
// Display plane commands: the request each one sends, the order of its
// argument checks, and the display status record.
#include <cstring>
#include <ostream>

#include "board_fixture.h"
#include "param_name.h"
#include "plane_command_cases.h"

namespace {

using vboard::Fault;

using Call = unsigned char (*)(TestDazzon&);

// The cases come from a shared table; each gives a call, the command code it must send, and its
// data as hex text.
class PlaneCommandTest : public BoardTest, public ::testing::WithParamInterface<SentCase> {};

// The request length is one more than the data, for the command code that goes ahead of it. The
// reply length is the room offered to the board, not the size of an answer, and is the same for
// commands of every kind in the table.
TEST_P(PlaneCommandTest, SendsOneCommandWithItsRequestBytes) {
    vboard::Board& board = connect();
    EXPECT_EQ(GetParam().call(dz), 1);
    EXPECT_EQ(dz.GetLastError(), RC_OK);
    ASSERT_EQ(board.log.size(), 1u);
    const vboard::Command& c = board.log[0];
    const std::vector<uint8_t> data = bytes(GetParam().data);
    EXPECT_EQ(c.code, GetParam().code);
    EXPECT_EQ(c.requestLength, 1 + data.size());
    EXPECT_EQ(c.data, data);
    EXPECT_EQ(c.header0, 2u);
    EXPECT_EQ(c.header1, 6u);
    EXPECT_EQ(c.replyLength, 257u);
}

// The transport's failure and code pass through unchanged.
TEST_P(PlaneCommandTest, ReportsTheBoardsStatus) {
    vboard::Board& board = connect();
    board.failAt(1, Fault::status(0x85));
    EXPECT_EQ(GetParam().call(dz), 0);
    // Status 0x85 read as a signed byte is 133 - 256 = -123. The cast makes the comparison signed,
    // since the value is not one of the named codes.
    EXPECT_EQ(int32_t(dz.GetLastError()), -123);
}

// There is no connect() here, so the call has to pass its argument checks and then fail when it
// tries to send.
TEST_P(PlaneCommandTest, UnconnectedFailsInTheTransport) {
    EXPECT_EQ(GetParam().call(dz), 0);
    EXPECT_EQ(dz.GetLastError(), RC_IO_FAILED);
}

INSTANTIATE_TEST_SUITE_P(DisplayPlanes, PlaneCommandTest, ::testing::ValuesIn(kPlaneCommandCases),
                         support::CaseName());

// Argument checks: the code, and no board traffic at all.
struct RefusedCase {
    const char* name;
    // A plain function pointer: the lambdas in the table capture nothing and convert to it, and
    // they get the object as their argument.
    Call call;
    _RetCode code;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedTest : public BoardTest, public ::testing::WithParamInterface<RefusedCase> {};

// The board is connected so that a missing connection cannot be the cause of the failure; the
// empty log then shows that the check came before any request.
TEST_P(RefusedTest, RefusesWithoutContactingTheBoard) {
    vboard::Board& board = connect();
    EXPECT_EQ(GetParam().call(dz), 0);
    EXPECT_EQ(dz.GetLastError(), GetParam().code);
    EXPECT_TRUE(board.log.empty());
}

// The load-time limits apply: planes 0 to 2, patterns 0 to 254, sequences 0 to 15. Two rows have
// two bad arguments and fix the order: SelectPattern(3, 255) reports the plane rather than the
// pattern, and a status request for plane 3 with a null record reports the plane rather than the
// null.
INSTANTIATE_TEST_SUITE_P(
    DisplayPlanes, RefusedTest,
    ::testing::Values(
        RefusedCase{"EnablePlane3", [](TestDazzon& d) { return d.EnableDisplay(3); },
                    RC_OUT_OF_RANGE},
        RefusedCase{"DisablePlane3", [](TestDazzon& d) { return d.DisableDisplay(3); },
                    RC_OUT_OF_RANGE},
        RefusedCase{"FadePlane3", [](TestDazzon& d) { return d.FadeDisplay(3); }, RC_OUT_OF_RANGE},
        RefusedCase{"ClearPlane255", [](TestDazzon& d) { return d.ClearDisplay(255); },
                    RC_OUT_OF_RANGE},
        RefusedCase{"StopPlane3", [](TestDazzon& d) { return d.StopSequence(3); }, RC_OUT_OF_RANGE},
        RefusedCase{"SelectPatternAtLimit", [](TestDazzon& d) { return d.SelectPattern(0, 255); },
                    RC_PATTERN_NUMBER},
        RefusedCase{"SelectPlaneBeforePattern",
                    [](TestDazzon& d) { return d.SelectPattern(3, 255); }, RC_OUT_OF_RANGE},
        RefusedCase{"StartSequence16", [](TestDazzon& d) { return d.StartSequence(0, 16, 0); },
                    RC_OUT_OF_RANGE},
        RefusedCase{"StartPlane3", [](TestDazzon& d) { return d.StartSequence(3, 0, 0); },
                    RC_OUT_OF_RANGE},
        RefusedCase{"SetNextSequence16",
                    [](TestDazzon& d) { return d.SetNextSequence(1, 16, 255); }, RC_OUT_OF_RANGE},
        RefusedCase{"SetNextSequence255",
                    [](TestDazzon& d) { return d.SetNextSequence(1, 255, 0); }, RC_OUT_OF_RANGE},
        RefusedCase{"SetNextPlane3", [](TestDazzon& d) { return d.SetNextSequence(3, 0, 0); },
                    RC_OUT_OF_RANGE},
        RefusedCase{"StatusPlane3NullRecord",
                    [](TestDazzon& d) { return d.GetDisplayStatus(3, nullptr); }, RC_OUT_OF_RANGE},
        RefusedCase{"StatusNullRecord",
                    [](TestDazzon& d) { return d.GetDisplayStatus(0, nullptr); },
                    RC_NULL_ARGUMENT}),
    support::CaseName());

// The limits are the library-wide ones, whatever set them.
using PlaneLimitsTest = BoardTest;

// Writes the globals directly, without SetDisplayConfig, to show that the checks read them at the
// time of the call. With one plane, plane 1 is refused; with ten patterns, 9 is the last number
// accepted.
TEST_F(PlaneLimitsTest, LimitsFollowTheLibraryWideConfiguration) {
    vboard::Board& board = connect();
    numAPIDisplayPlanes = 1;
    maxNumPatterns = 10;
    _DisplayStatusStruct status;
    // The other arguments are valid, so the plane is the sole reason for a refusal.
    const Call refused[] = {
        [](TestDazzon& d) { return d.EnableDisplay(1); },
        [](TestDazzon& d) { return d.DisableDisplay(1); },
        [](TestDazzon& d) { return d.FadeDisplay(1); },
        [](TestDazzon& d) { return d.ClearDisplay(1); },
        [](TestDazzon& d) { return d.StopSequence(1); },
        [](TestDazzon& d) { return d.SelectPattern(1, 0); },
        [](TestDazzon& d) { return d.StartSequence(1, 0, 0); },
        [](TestDazzon& d) { return d.SetNextSequence(1, 0, 0); },
    };
    for (Call call : refused) {
        // Clears the code of the round before, which is the same one and would otherwise satisfy
        // the check even if this call set none.
        dz.setLastError(RC_OK);
        EXPECT_EQ(call(dz), 0);
        EXPECT_EQ(dz.GetLastError(), RC_OUT_OF_RANGE);
    }
    // Stands outside the table because it needs a record to fill, and the lambdas there capture
    // nothing.
    EXPECT_EQ(dz.GetDisplayStatus(1, &status), 0);
    EXPECT_EQ(dz.GetLastError(), RC_OUT_OF_RANGE);
    EXPECT_EQ(dz.SelectPattern(0, 10), 0);
    EXPECT_EQ(dz.GetLastError(), RC_PATTERN_NUMBER);
    // None of the refused calls above may have reached the board; the two accepted ones below are
    // then the entire log.
    EXPECT_TRUE(board.log.empty());

    EXPECT_EQ(dz.SelectPattern(0, 9), 1);
    EXPECT_EQ(dz.TestDisplays(), 1);
    ASSERT_EQ(board.log.size(), 2u);
    EXPECT_EQ(board.log[0].data, bytes("00 09"));
}

// ---- GetDisplayStatus ----------------------------------------------------------

class DisplayStatusTest : public BoardTest {
protected:
    // The board's own answer to a status request, asked for directly so that
    // the record can be compared with it byte for byte.
    std::vector<uint8_t> rawStatus(vboard::Board& board, uint8_t plane) {
        // The request is two bytes, command code and plane. The reply length goes in as the room
        // available, 257, and comes back as the actual size, 12: two leading bytes and then the
        // ten status bytes, which is why the copy starts at offset 2. This request may show up in
        // the board's log, so a caller that counts commands clears the log afterwards.
        vboard::IoBlock block;
        std::memset(&block, 0, sizeof block);
        block.header0 = 2;
        block.header1 = 6;
        block.requestLength = 2;
        block.replyLength = 257;
        block.buffer[0] = CMD_GET_DISPLAY_STATUS;
        block.buffer[1] = plane;
        EXPECT_EQ(board.ioctl(&block), 0);
        EXPECT_EQ(block.replyLength, 12u);
        return std::vector<uint8_t>(block.buffer + 2, block.buffer + 12);
    }
};

TEST_F(DisplayStatusTest, FillsTheRecordWithTheLibraryFieldsInTheMiddle) {
    vboard::Board& board = connect();
    vboard::PlaneState& plane = board.planes[1];
    // Values that differ from one another, so that a status byte stored in the wrong field is
    // likely to show.
    plane.enabled = true;
    plane.selectedPattern = 7;
    plane.sequenceRunning = true;
    plane.sequence = 12;
    plane.sequenceOption = 200;
    plane.nextSet = true;
    plane.nextSequence = 9;
    plane.nextOption = 33;
    plane.clears = 4;
    const std::vector<uint8_t> raw = rawStatus(board, 1);
    board.log.clear();

    // Set after the board's own answer was taken, and to numbers given nowhere to the board, so
    // these two fields can come from the library's globals alone.
    numLogicalCellsDefined = 1234;
    maxNumPatterns = 78;
    _DisplayStatusStruct s;
    std::memset(&s, 0xCC, sizeof s);
    ASSERT_EQ(dz.GetDisplayStatus(1, &s), 1);
    const uint8_t got[10] = {s.statusByte0, s.statusByte1, s.statusByte2, s.statusByte3,
                             s.statusByte4, s.statusByte5, s.statusByte6, s.statusByte7,
                             s.statusByte8, s.statusByte9};
    EXPECT_EQ(std::vector<uint8_t>(got, got + 10), raw);
    EXPECT_EQ(s.numLogicalCellsDefined, 1234);
    EXPECT_EQ(s.maxNumPatterns, 78);
    ASSERT_EQ(board.log.size(), 1u);
    // The logged data leaves out the command code, so the plane number is all that remains.
    EXPECT_EQ(board.log[0].data, bytes("01"));
}

// Replaces the board's answer with ten distinct bytes, each equal to its position, so that any two
// swapped fields are caught whatever a real plane state would give.
TEST_F(DisplayStatusTest, ReplyBytesLandInOrderAroundTheLibraryFields) {
    vboard::Board& board = connect();
    board.statusReply = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    _DisplayStatusStruct s;
    std::memset(&s, 0xCC, sizeof s);
    ASSERT_EQ(dz.GetDisplayStatus(0, &s), 1);
    const uint8_t got[10] = {s.statusByte0, s.statusByte1, s.statusByte2, s.statusByte3,
                             s.statusByte4, s.statusByte5, s.statusByte6, s.statusByte7,
                             s.statusByte8, s.statusByte9};
    EXPECT_EQ(std::vector<uint8_t>(got, got + 10), bytes("00 01 02 03 04 05 06 07 08 09"));
    EXPECT_EQ(s.numLogicalCellsDefined, 256);
    EXPECT_EQ(s.maxNumPatterns, 255);
}

TEST_F(DisplayStatusTest, LoadTimeLibraryFields) {
    connect();
    _DisplayStatusStruct s;
    ASSERT_EQ(dz.GetDisplayStatus(0, &s), 1);
    EXPECT_EQ(s.numLogicalCellsDefined, 256);
    EXPECT_EQ(s.maxNumPatterns, 255);
}

// A reply must have exactly ten status bytes: nine, eleven or none give RC_BAD_LENGTH. A board
// status of 0x80 becomes -128, and a reply that echoes another command is a mismatch. The record
// must not be partly filled in any of these cases.
TEST_F(DisplayStatusTest, WrongReplySizesLeaveTheRecordUntouched) {
    struct Case {
        const char* what;
        Fault fault;
        int32_t code;
    } cases[] = {
        {"9 bytes", Fault::replyData(9), RC_BAD_LENGTH},
        {"11 bytes", Fault::replyData(11), RC_BAD_LENGTH},
        {"no bytes", Fault::replyData(0), RC_BAD_LENGTH},
        {"board status", Fault::status(0x80), -128},
        {"wrong echo", Fault::wrongEcho(CMD_CLEAR_DISPLAY), RC_REPLY_MISMATCH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Connects anew in each round, after the reset at the end of the one before, so that the
        // fault applies to the round's first command and the log holds one entry.
        vboard::Board& board = connect();
        board.failAt(1, c.fault);
        _DisplayStatusStruct s;
        std::memset(&s, 0xCC, sizeof s);
        EXPECT_EQ(dz.GetDisplayStatus(2, &s), 0);
        EXPECT_EQ(int32_t(dz.GetLastError()), c.code);
        // Looks at the record as raw bytes, which covers the library fields and any padding as
        // well as the status bytes.
        const unsigned char* raw = reinterpret_cast<const unsigned char*>(&s);
        for (size_t i = 0; i < sizeof s; ++i) ASSERT_EQ(raw[i], 0xCC) << i;
        EXPECT_EQ(board.log.size(), 1u);
        driver().reset();
    }
}

}  // namespace
