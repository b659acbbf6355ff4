// SPDX-License-Identifier: MIT
// The tools' -b and -a: the forms of a board number, and connecting to the
// board they name without stopping what it shows.
#include "board_choice.h"

#include <gtest/gtest.h>

#include "board_fixture.h"

namespace {

using dztool::BoardChoice;

// A number is one digit from 0 to 7, either bare or after exactly "Kelvo_" or "/dev/Kelvo_". So
// "07", "Kelvo_12" and a trailing space are refused, as is "kelvo_" in lower case.
TEST(BoardChoiceTest, BoardNumbersAreWrittenAsTheDriverNamesThem) {
    // clang-format off
    const struct { const char* text; bool taken; unsigned number; } cases[] = {
        {"0", true, 0}, {"7", true, 7}, {"Kelvo_3", true, 3}, {"/dev/Kelvo_5", true, 5},
        {"8", false, 0}, {"07", false, 0}, {"", false, 0}, {"-1", false, 0},
        {"Kelvo_", false, 0}, {"Kelvo_12", false, 0}, {"/dev/3", false, 0},
        {"/dev/kelvo_3", false, 0}, {"/tmp/Kelvo_3", false, 0}, {"3 ", false, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        // 99 is no valid board number, so a parser that reports success without storing its result
        // fails the comparison below.
        unsigned number = 99;
        EXPECT_EQ(dztool::parseBoardNumber(c.text, &number), c.taken) << c.text;
        if (c.taken) {
            EXPECT_EQ(number, c.number) << c.text;
        }
    }
    unsigned address = 99;
    EXPECT_TRUE(dztool::parseSwitchAddress("5", &address));
    EXPECT_EQ(address, 5u);
    EXPECT_FALSE(dztool::parseSwitchAddress("8", &address));
    EXPECT_FALSE(dztool::parseSwitchAddress("0x5", &address));
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class BoardChoiceConnectTest : public BoardTest {};

TEST_F(BoardChoiceConnectTest, ConnectsToTheNamedBoardWithoutStoppingItsSequences) {
    addBoard(0, "480", 0x01);
    vboard::Board& wanted = addBoard(2, "480", 0x05);
    std::string why;
    Dazzon byNumber;
    ASSERT_TRUE(dztool::connectChoice(byNumber, {BoardChoice::kNumber, 2}, &why)) << why;
    // Connecting by number sends the board no command. The empty log here also means that the
    // single entry found later comes from the connection by address.
    EXPECT_TRUE(wanted.log.empty());
    Dazzon byAddress;
    ASSERT_TRUE(dztool::connectChoice(byAddress, {BoardChoice::kSwitchAddress, 5}, &why)) << why;
    // Must be an ASSERT: the next line reads entry 0, which an empty log would not have.
    ASSERT_EQ(wanted.log.size(), 1u);
    EXPECT_EQ(wanted.log[0].code, CMD_GET_DIP_SWITCHES);  // the switch query, no stop
}

TEST_F(BoardChoiceConnectTest, SaysWhyWhenNoBoardAnswers) {
    addBoard(0, "480", 0x01);
    std::string why;
    Dazzon board;
    EXPECT_FALSE(dztool::connectChoice(board, {BoardChoice::kNumber, 3}, &why));
    EXPECT_EQ(why, "no usable board at /dev/Kelvo_3");
    EXPECT_FALSE(dztool::connectChoice(board, {BoardChoice::kSwitchAddress, 6}, &why));
    EXPECT_EQ(why, "no board answers at switch address 6");
    // Describing a choice needs no board: number 3 was never added.
    EXPECT_EQ(dztool::describeChoice({BoardChoice::kNumber, 3}), "board 3 (/dev/Kelvo_3)");
}

}  // namespace
