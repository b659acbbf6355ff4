// SPDX-License-Identifier: MIT
// Sequence records: checks and their order, the record in its slot, and the
// code that replaces a failed memory write.
#include <vector>

#include "board_fixture.h"

namespace {

using vboard::Fault;

// Tests call WriteSequenceData through dz and then look at the virtual board itself: its memory,
// its command log and its sequence record. Filling a slot with 0xA5 beforehand shows where a write
// ends.
class SequencesTest : public BoardTest {
protected:
    // Marks a whole slot so that untouched bytes show.
    void mark(vboard::Board& b, uint8_t sequence) {
        // Slots lie 256 bytes apart, so sequence 9 starts at 0x4000 + 0x900 = 0x4900. This write
        // does not enter the command log, which the tests that count commands rely on.
        b.write(0x4000 + 256u * sequence, std::vector<uint8_t>(256, 0xA5));
    }
};

TEST_F(SequencesTest, RecordIsLengthThenStepsInTheSlot) {
    const struct {
        const char* name;
        uint8_t sequence;
        std::vector<uint8_t> steps;
        uint32_t slot;
    } cases[] = {
        {"one step", 3, {5, 100}, 0x4300},
        {"last slot", 15, {0, 1, 2, 3}, 0x4F00},
        {"first slot", 0, {254, 255}, 0x4000},
        {"odd length: durations unchecked", 7, {1, 200, 2}, 0x4700},
    };
    vboard::Board& b = connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mark(b, c.sequence);
        ASSERT_EQ(dz.WriteSequenceData(c.sequence, c.steps.data(), uint8_t(c.steps.size())), 1);
        // Every byte starts as the length, and the steps then cover all but the first: {5, 100}
        // becomes 02 05 64.
        std::vector<uint8_t> record(c.steps.size() + 1, uint8_t(c.steps.size()));
        std::copy(c.steps.begin(), c.steps.end(), record.begin() + 1);
        EXPECT_EQ(b.read(c.slot, record.size()), record);
        // The rest of the slot must keep its mark; after the three-byte record of {5, 100} that is
        // 253 bytes.
        EXPECT_EQ(b.read(c.slot + record.size(), 256 - record.size()),
                  std::vector<uint8_t>(256 - record.size(), 0xA5));
        EXPECT_EQ(b.sequenceRecord(c.sequence), record);
    }
}

TEST_F(SequencesTest, LongestRecordFitsItsSlot) {
    const struct {
        USBBoardSpeed speed;
        // The record is 255 bytes, the length byte and 254 steps. Pieces of 247 bytes at high
        // speed make 2 commands, pieces of 55 at full speed make 5.
        size_t commands;
    } cases[] = {{USB_HIGH_SPEED, 2}, {USB_FULL_SPEED, 5}};
    vboard::Board& b = connect();
    std::vector<uint8_t> steps(254);
    // Patterns sit at even positions and stay below 250, inside the limit; durations sit at the
    // odd ones.
    for (size_t i = 0; i < steps.size(); ++i) steps[i] = uint8_t(i % 2 ? 0xC8 : i % 250);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        dz.boardSpeed = c.speed;
        b.log.clear();
        mark(b, 9);
        ASSERT_EQ(dz.WriteSequenceData(9, steps.data(), 254), 1);
        EXPECT_EQ(b.commands(CMD_WRITE_SRAM).size(), c.commands);
        EXPECT_EQ(b.log.size(), c.commands);
        EXPECT_EQ(b.read(0x4900, 1), std::vector<uint8_t>{254});
        EXPECT_EQ(b.read(0x4901, 254), steps);
        // The 254 steps end at 0x49FE, so one byte of the slot is left over.
        EXPECT_EQ(b.read(0x49FF, 1), std::vector<uint8_t>{0xA5});
    }
}

TEST_F(SequencesTest, ChecksRunInOrderAndSendNothing) {
    const std::vector<uint8_t> good(256, 1);
    std::vector<uint8_t> badEven = good;
    // Index 4 is a pattern position. A length of 6 gives it a duration and a length of 5 makes it
    // the last byte, so both forms meet the check.
    badEven[4] = 255;
    std::vector<uint8_t> badFirst = good;
    badFirst[0] = 255;
    const struct {
        const char* name;
        uint8_t sequence;
        const uint8_t* data;
        uint8_t length;
        int code;
    } cases[] = {
        {"sequence 16", 16, good.data(), 2, RC_OUT_OF_RANGE},
        {"sequence before pointer", 16, nullptr, 2, RC_OUT_OF_RANGE},
        {"null steps", 0, nullptr, 2, RC_NULL_ARGUMENT},
        {"pointer before length", 0, nullptr, 0, RC_NULL_ARGUMENT},
        {"length 0", 0, good.data(), 0, RC_SEQUENCE_LENGTH},
        {"length 1", 0, good.data(), 1, RC_SEQUENCE_LENGTH},
        {"length 255", 0, good.data(), 255, RC_SEQUENCE_LENGTH},
        {"length before patterns", 0, badFirst.data(), 1, RC_SEQUENCE_LENGTH},
        {"first pattern at the limit", 0, badFirst.data(), 2, RC_PATTERN_NUMBER},
        {"later pattern at the limit", 0, badEven.data(), 6, RC_PATTERN_NUMBER},
        {"last, odd pattern at the limit", 0, badEven.data(), 5, RC_PATTERN_NUMBER},
    };
    vboard::Board& b = connect();
    mark(b, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the code left by the case before could pass for this one's.
        dz.ClearErrors();
        EXPECT_EQ(dz.WriteSequenceData(c.sequence, c.data, c.length), 0);
        EXPECT_EQ(dz.GetLastError(), c.code);
        EXPECT_TRUE(b.log.empty());
    }
    EXPECT_EQ(b.read(0x4000, 256), std::vector<uint8_t>(256, 0xA5));
}

TEST_F(SequencesTest, PatternLimitIsTheConfiguredOne) {
    vboard::Board& b = connect();
    const uint16_t map[] = {1535, 1, 0, 0, 0};
    ASSERT_EQ(dz.SetDisplayConfig(1, 64, 24, 1000, 0, 0, 0, 0, 5, map), 1);
    ASSERT_EQ(maxNumPatterns, 61);
    // With length 3 the last 61 is a pattern and is refused, since patterns run from 0 to 60. With
    // length 2 the 61 is only a duration.
    const uint8_t over[] = {60, 61, 61};
    EXPECT_EQ(dz.WriteSequenceData(2, over, 3), 0);
    EXPECT_EQ(dz.GetLastError(), RC_PATTERN_NUMBER);
    // A duration byte equal to the limit is fine.
    EXPECT_EQ(dz.WriteSequenceData(2, over, 2), 1);
    EXPECT_EQ(b.sequenceRecord(2), bytes("02 3C 3D"));
}

TEST_F(SequencesTest, FailedWriteReportsItsOwnCode) {
    const struct {
        const char* name;
        Fault fault;
    } cases[] = {
        {"driver", Fault::ioctlError()},
        {"board status", Fault::status(0x83)},
        {"reply length", Fault::replyLength(1)},
    };
    vboard::Board& b = connect();
    const uint8_t steps[] = {1, 2, 3, 4};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        b.clearFaults();
        b.log.clear();
        // Whatever the cause, the caller sees RC_SEQUENCE_WRITE, and the single logged command
        // shows that nothing is retried.
        b.failAt(1, c.fault);
        dz.ClearErrors();
        EXPECT_EQ(dz.WriteSequenceData(4, steps, 4), 0);
        EXPECT_EQ(dz.GetLastError(), RC_SEQUENCE_WRITE);
        EXPECT_EQ(b.log.size(), 1u);
    }
}

TEST_F(SequencesTest, WriteFailingAfterItsFirstPieceLeavesAMix) {
    vboard::Board& b = connect("12");
    mark(b, 5);
    std::vector<uint8_t> steps(120, 7);
    b.failAt(2, Fault::status(1));
    EXPECT_EQ(dz.WriteSequenceData(5, steps.data(), 120), 0);
    EXPECT_EQ(dz.GetLastError(), RC_SEQUENCE_WRITE);
    EXPECT_EQ(b.log.size(), 2u);
    std::vector<uint8_t> expected(121, 0xA5);
    expected[0] = 120;
    // The 121 bytes go out in pieces of 55. The first carries the length and 54 steps, the second
    // fails and the third is never sent, so the new length 120 ends up in front of old bytes.
    std::fill(expected.begin() + 1, expected.begin() + 55, 7);
    EXPECT_EQ(b.read(0x4500, 121), expected);
}

}  // namespace
