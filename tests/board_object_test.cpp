// SPDX-License-Identifier: MIT
// The board object: its initial members, the error record, and copies that
// each own their descriptor.
#include <fcntl.h>
#include <unistd.h>

#include "board_fixture.h"

namespace {

using BoardObjectTest = BoardTest;

TEST_F(BoardObjectTest, NewObjectIsUnconnectedWithNoError) {
    TestDazzon d;
    // -1 stands for "no descriptor", here and after a failed duplication.
    EXPECT_EQ(d.portHandle, -1);
    EXPECT_EQ(d.boardSpeed, USB_SPEED_UNKNOWN);
    EXPECT_EQ(d.GetLastError(), RC_OK);
    EXPECT_EQ(d.errorLocation, 0);
    // These shifts and masks split a value into plane, row and column: the column in bits 0 to 5,
    // the row in bits 6 to 11 and the plane in bits 12 and 13. Plane 2, row 5, column 9 is 8192 +
    // 320 + 9 = 8521.
    EXPECT_EQ(d.planeShift, 12);
    EXPECT_EQ(d.planeMask, 3);
    EXPECT_EQ(d.rowShift, 6);
    EXPECT_EQ(d.rowMask, 63);
    EXPECT_EQ(d.columnShift, 0);
    EXPECT_EQ(d.columnMask, 63);
    EXPECT_TRUE(driver().opened.empty());
}

TEST_F(BoardObjectTest, CodeStaysUntilClearErrors) {
    connect();
    EXPECT_EQ(dz.DisableDisplay(3), 0);
    EXPECT_EQ(dz.GetLastError(), RC_OUT_OF_RANGE);
    // A successful call does not wipe out an earlier error, so a caller can make several calls and
    // check once at the end.
    EXPECT_EQ(dz.DisableDisplay(0), 1);
    EXPECT_EQ(dz.GetLastError(), RC_OUT_OF_RANGE);
    dz.errorLocation = 17;
    EXPECT_EQ(dz.ClearErrors(), 1);
    EXPECT_EQ(dz.GetLastError(), RC_OK);
    EXPECT_EQ(dz.errorLocation, 0);
}

TEST_F(BoardObjectTest, SetLastErrorStoresAnyCode) {
    for (int32_t code : {int32_t(RC_PATTERN_LOOKUP), -128, -1, 127, 0}) {
        // The cast lets through values that come from a board's status byte, such as -128, besides
        // the named codes.
        dz.setLastError(_RetCode(code));
        EXPECT_EQ(int32_t(dz.GetLastError()), code);
    }
}

TEST_F(BoardObjectTest, CopyGetsItsOwnDescriptorOnTheSameBoard) {
    vboard::Board& board = connect("12");
    dz.setLastError(RC_BAD_LENGTH);
    dz.errorLocation = 9;
    {
        TestDazzon copy(dz);
        EXPECT_NE(copy.portHandle, -1);
        EXPECT_NE(copy.portHandle, dz.portHandle);
        // openNodes maps each open descriptor to its board number, so the new descriptor leads to
        // board 0 as well.
        EXPECT_EQ(driver().openNodes.at(copy.portHandle), 0u);
        EXPECT_EQ(copy.boardSpeed, USB_FULL_SPEED);
        EXPECT_EQ(copy.GetLastError(), RC_BAD_LENGTH);
        EXPECT_EQ(copy.errorLocation, 9);
        EXPECT_EQ(copy.planeShift, 12);
        EXPECT_EQ(copy.columnMask, 63);
        EXPECT_EQ(copy.TestDisplays(), 1);
    }
    // The copy closed only its own descriptor.
    EXPECT_EQ(driver().openNodes.size(), 1u);
    EXPECT_EQ(dz.TestDisplays(), 1);
    // One display test went through the copy and one through the original after the copy was gone;
    // both reached the same board.
    EXPECT_EQ(board.displayTests, 2);
}

TEST_F(BoardObjectTest, CopyOfUnconnectedOrBrokenDescriptorHoldsMinusOne) {
    TestDazzon unconnected(dz);
    EXPECT_EQ(unconnected.portHandle, -1);

    // A descriptor that no longer exists cannot be duplicated.
    int stale = open("/dev/null", O_RDONLY);
    close(stale);
    dz.portHandle = stale;
    TestDazzon copy(dz);
    EXPECT_EQ(copy.portHandle, -1);
    // Set back so that the object does not later close a number it never owned, which could by
    // then belong to another open file.
    dz.portHandle = -1;
}

TEST_F(BoardObjectTest, AssignmentReleasesTheTargetsDescriptorAndDuplicates) {
    addBoard(0, "480", 0);
    addBoard(1, "12", 1);
    ASSERT_EQ(dz.InitUSBBoard(0), 1);
    dz.setLastError(_RetCode(-5));
    dz.errorLocation = 4;

    TestDazzon target;
    ASSERT_EQ(target.InitUSBBoard(1), 1);
    // Kept to show that this descriptor led to board 1 before the assignment replaced it.
    const int old = target.portHandle;

    ASSERT_EQ(driver().openNodes.at(old), 1u);
    TestDazzon& result = (target = dz);
    EXPECT_EQ(&result, &target);
    // Board 1's node is closed; the target now holds a second node of board 0.
    EXPECT_EQ(driver().openBoards(), std::vector<unsigned>{0});
    EXPECT_EQ(driver().openNodes.size(), 2u);
    EXPECT_NE(target.portHandle, dz.portHandle);
    EXPECT_EQ(driver().openNodes.at(target.portHandle), 0u);
    EXPECT_EQ(target.boardSpeed, USB_HIGH_SPEED);
    EXPECT_EQ(int32_t(target.GetLastError()), -5);
    EXPECT_EQ(target.errorLocation, 4);

    // Assigning an unconnected object disconnects the target.
    TestDazzon fresh;
    target = fresh;
    EXPECT_EQ(target.portHandle, -1);
    EXPECT_EQ(target.GetLastError(), RC_OK);
    EXPECT_EQ(driver().openNodes.size(), 1u);
}

TEST_F(BoardObjectTest, SelfAssignmentChangesNothing) {
    connect();
    dz.setLastError(RC_IO_FAILED);
    dz.errorLocation = 3;
    const int held = dz.portHandle;
    TestDazzon& self = dz;
    TestDazzon& result = (dz = self);
    EXPECT_EQ(&result, &dz);
    // Releasing the descriptor before duplicating it, as assignment between different objects may
    // do, would lose the connection here.
    EXPECT_EQ(dz.portHandle, held);
    EXPECT_EQ(dz.boardSpeed, USB_HIGH_SPEED);
    EXPECT_EQ(dz.GetLastError(), RC_IO_FAILED);
    EXPECT_EQ(dz.errorLocation, 3);
    EXPECT_EQ(driver().openNodes.size(), 1u);
    EXPECT_EQ(dz.TestDisplays(), 1);
}

TEST_F(BoardObjectTest, ObjectsShareTheDisplayLimits) {
    addBoard(0, "480", 0);
    vboard::Board& second = addBoard(1, "480", 1);
    ASSERT_EQ(dz.InitUSBBoard(0), 1);
    TestDazzon other;
    ASSERT_EQ(other.InitUSBBoard(1), 1);
    // Connecting may leave commands in the log, so counting starts from here.
    second.log.clear();

    // One plane with a single 1 x 1 display, configured through dz only.
    const uint16_t map[] = {0, LEDMAP_ONE_LED, 0, 0, 0};
    ASSERT_EQ(dz.SetDisplayConfig(1, 1, 1, 1000, 0, 0, 0, 0, 5, map), 1);
    // The second board was never reconfigured, yet its object now refuses plane 1, because the
    // limits set through dz apply to both objects. The refusal happens before anything is sent.
    EXPECT_EQ(other.EnableDisplay(1), 0);
    EXPECT_EQ(other.GetLastError(), RC_OUT_OF_RANGE);
    EXPECT_TRUE(second.log.empty());
    EXPECT_EQ(other.EnableDisplay(0), 1);
    EXPECT_EQ(second.log.size(), 1u);
}

}  // namespace
