// SPDX-License-Identifier: MIT
// The virtual board's files: a board's state file, and the board directory
// of boards.conf and saved states.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "param_name.h"
#include "vboard_fixture.h"

// ---- State files -------------------------------------------------------------

TEST_F(VBoardTest, StateFileRoundTrips) {
    const support::TempDir tmp("vboard_test");
    const std::string dir = tmp.path();
    ASSERT_TRUE(tmp.ok());
    board.product = "Dazzon Board rev B";
    board.speed = "12";
    board.firmware = "DZB-FW 9";
    board.switches = 0x0D;
    // These values differ from what the copy is expected to get by default where the defaults are
    // seen in these tests, such as speed "480" and product "Dazzon Board", so a field dropped by
    // save or load would show up below.
    board.nodeOpens = false;
    send(board, 70, configPayload(2, 8, 8, 1, 64, 4, 1));
    send(board, 90, writeRequest(0x6000, filled(40)));
    // The commands spread their effects over different planes, so that plane records stored in the
    // wrong order would be noticed: 77 starts sequence 7 with option 3 on plane 2, 76 selects
    // pattern 9 on plane 1, 75 adds one clear to plane 0, and 80 raises the board-wide
    // displayTests.
    send(board, 72, {2});
    send(board, 77, {2, 7, 3});
    send(board, 76, {1, 9});
    send(board, 75, {0});
    send(board, 80);
    const std::string path = dir + "/b.state";
    ASSERT_TRUE(board.save(path));

    // The state is loaded into a separate new board, because reading it back into the same one
    // would pass even if load stored nothing.
    Board copy;
    ASSERT_TRUE(copy.load(path));
    EXPECT_EQ(copy.product, board.product);
    EXPECT_EQ(copy.speed, "12");
    EXPECT_EQ(copy.firmware, "DZB-FW 9");
    EXPECT_EQ(copy.switches, 0x0D);
    EXPECT_FALSE(copy.nodeOpens);
    EXPECT_EQ(copy.memory, board.memory);
    EXPECT_EQ(copy.config.patternSize, 192u);
    EXPECT_EQ(copy.config.transpose, 1);
    EXPECT_EQ(copy.config.refreshScaled, 4);
    EXPECT_EQ(copy.displayTests, 1);
    EXPECT_EQ(copy.planes[0].clears, 1);
    EXPECT_EQ(copy.planes[1].selectedPattern, 9);
    EXPECT_TRUE(copy.planes[2].sequenceRunning);
    EXPECT_EQ(copy.planes[2].sequence, 7);
    EXPECT_EQ(copy.planes[2].sequenceOption, 3);
    // Plane 2 was given a sequence and no single pattern, and -1 is how a plane says that no
    // pattern is selected. The minus sign has to survive the file as well.
    EXPECT_EQ(copy.planes[2].selectedPattern, -1);
    // The command log is not part of the saved state: the copy starts with none although the board
    // was sent seven commands before the save.
    EXPECT_TRUE(copy.log.empty());
}

TEST_F(VBoardTest, StateFileOfAnotherKindIsRefused) {
    const support::TempDir tmp("vboard_test");
    const std::string dir = tmp.path();
    const std::string path = dir + "/bad.state";
    // The contents fail at different depths: wrong leading text, the right eight letters followed
    // by a 2, and the right letters followed by a 1 but with nothing after them. The explicit
    // length of 12 is needed because a string built from the literal alone would end at the first
    // zero byte.
    for (const std::string& content :
         {std::string("not a state file"), std::string("DZVBSTAT\2\0\0\0", 12),
          std::string("DZVBSTAT\1\0\0\0", 12)}) {
        ASSERT_TRUE(support::writeFile(path, content));
        // A known value is set before each attempt so that the check after it shows a refused load
        // leaving the board as it was.
        board.switches = 3;
        EXPECT_FALSE(board.load(path));
        EXPECT_EQ(board.switches, 3);
    }
    EXPECT_FALSE(board.load(dir + "/missing.state"));
}

// ---- boards.conf ------------------------------------------------------------

TEST_F(DriverTest, BoardsConfDefinesBoardsAndFaults) {
    // Between them the lines cover the accepted spellings: hexadecimal and decimal numbers, quoted
    // values with spaces, a comment on its own line or after a setting, and an empty line. Each
    // fault line follows the board it belongs to.
    writeConf(
        "# two boards\n"
        "board 0 product=\"Dazzon Board\" speed=480 switches=0x05 firmware=\"DZB-FW 1.0\" opens=1\n"
        "board 2 speed=12 switches=3 opens=0   # full speed, locked\n"
        "\n"
        "fault 0 at=2 status=0x80\n"
        "fault 0 code=80 n=1 status=0x81\n"
        "fault 0 from=6 ioctl\n"
        "fault 2 at=1 replylength=257\n"
        "fault 2 at=2 echo=5\n"
        "fault 2 at=3 replydata=9\n"
        "fault 2 at=4 unchanged\n"
        "fault 2 at=5 ioctl=19\n"
        "fault 2 at=6 ioctl=ENOTTY\n"
        "fault 2 code=80 ioctl\n");
    // True means that no line drew a complaint; a single bad line turns the result false, as the
    // ConfCase table shows.
    ASSERT_TRUE(driver().loadDirectory(dir));
    Board* b0 = driver().board(0);
    Board* b2 = driver().board(2);
    ASSERT_TRUE(b0 && b2);
    // Board numbers may have gaps: defining 0 and 2 does not bring board 1 into being.
    EXPECT_EQ(driver().boards.size(), 2u);
    EXPECT_EQ(b0->product, "Dazzon Board");
    EXPECT_EQ(b0->switches, 5);
    EXPECT_EQ(b0->firmware, "DZB-FW 1.0");
    EXPECT_EQ(b2->product, "Dazzon Board");  // default
    EXPECT_EQ(b2->speed, "12");
    EXPECT_FALSE(b2->nodeOpens);

    // The at= and from= counts run over all commands of a board, whatever their code. Here the
    // second command gets 0x80, the third is the first with code 80 and gets 0x81, the fourth is
    // past n=1 and succeeds, and from the sixth on the ioctl itself fails.
    EXPECT_EQ(send(*b0, 12).status, 0);
    EXPECT_EQ(send(*b0, 12).status, 0x80);
    EXPECT_EQ(send(*b0, 80).status, 0x81);
    EXPECT_EQ(send(*b0, 80).status, 0);
    EXPECT_EQ(send(*b0, 12).rc, 0);
    EXPECT_EQ(send(*b0, 12).rc, -1);

    // Board 2 has its own command count, so its at=1 is unaffected by what board 0 was sent. The
    // order of these calls is the order of the fault lines.
    EXPECT_EQ(send(*b2, 12).length, 257u);
    EXPECT_EQ(send(*b2, 12).echo, 5);
    EXPECT_EQ(send(*b2, 12).data.size(), 9u);
    EXPECT_EQ(send(*b2, 12).length, 257u);
    // An errno can be written as a number or as a name. In both spellings the call returns -1 and
    // the value arrives in err.
    for (int err : {19, ENOTTY}) {
        Reply r = send(*b2, 12);
        EXPECT_EQ(r.rc, -1);
        EXPECT_EQ(r.err, err);
    }
    // Without n= or an errno, the fault on code 80 needs no position in the count and reports EIO.
    EXPECT_EQ(send(*b2, 80).err, EIO);
}

// A line that cannot be read is reported where it is, with what became of
// it: a board line keeps its other settings, so that the board is there for
// the fault lines after it; a fault line is skipped whole.
struct ConfCase {
    const char* name;
    std::string lines;                  // after "board 1 switches=2" on line 1
    std::vector<std::string> messages;  // "LINE: text"
    unsigned board;                     // whose first command shows what was taken
    int status;                         // its status byte, -1 when the board is not there
};

// GoogleTest finds this overload by the argument's type and uses it to print the parameter;
// otherwise it would dump the bytes of the struct.
void PrintTo(const ConfCase& c, std::ostream* os) { *os << c.name; }

// These three strings must stay above kConfCases. Objects in one source file are initialised from
// top to bottom, and the table joins them into its messages while it is being built.
const std::string kKinds = "ioctl[=ERRNO], status=, replylength=, unchanged, echo=, replydata=";
const std::string kFaultSkipped = " (fault skipped)";
const std::string kLeftOut = " (setting left out)";

// clang-format off
const ConfCase kConfCases[] = {
    // Board lines: the fault after the bad setting still finds its board.
    {"SwitchesAboveAByte", "board 3 switches=0x1FF\nfault 3 at=1 status=0x80\n",
     {"2: switches=0x1FF: switches takes a number from 0 to 255" + kLeftOut}, 3, 0x80},
    {"UnknownBoardSetting", "board 3 colour=red\nfault 3 at=1 status=0x80\n",
     {"2: colour=red: a board takes product=, speed=, switches=, firmware=, opens=" + kLeftOut},
     3, 0x80},
    {"OpensTakesZeroOrOne", "board 3 opens=2\nfault 3 at=1 status=0x80\n",
     {"2: opens=2: opens takes 0 or 1" + kLeftOut}, 3, 0x80},
    {"SettingWithoutValue", "board 3 product\nfault 3 at=1 status=0x80\n",
     {"2: product: product takes a text of at most 4096 bytes" + kLeftOut}, 3, 0x80},
    {"TextLongerThanAStateFileKeeps",
     "board 3 firmware=" + std::string(4097, 'x') + "\nfault 3 at=1 status=0x80\n",
     {"2: firmware=" + std::string(40, 'x') + "...: firmware takes a text of at most 4096 bytes" +
      kLeftOut}, 3, 0x80},
    {"UnterminatedQuote", "board 3 switches=1 firmware=\"unterminated\nfault 3 at=1 status=0x80\n",
     {"2: firmware=\"unterminated: the quoted value has no closing quote" + kLeftOut}, 3, 0x80},
    {"BoardWithoutNumber", "board\n", {"2: 'board' takes a board number from 0 to 7 (line skipped)"},
     1, 0},
    {"BoardNumberAboveSeven", "board 9\nfault 9 at=1 status=1\n",
     {"2: 'board' takes a board number from 0 to 7, not '9' (line skipped)",
      "3: 'fault' takes a board number from 0 to 7, not '9' (line skipped)"}, 9, -1},
    // Fault lines are skipped whole.
    {"FaultForAnUndefinedBoard", "fault 4 at=1 status=1\n",
     {"2: no board 4 is defined above this fault" + kFaultSkipped}, 4, -1},
    {"FaultWithoutKind", "fault 1 at=1\n", {"2: a fault needs a kind: " + kKinds + kFaultSkipped},
     1, 0},
    {"FaultAtAndCode", "fault 1 at=1 code=3 status=1\n",
     {"2: a fault needs exactly one of at=, from=, code=" + kFaultSkipped}, 1, 0},
    {"FaultWithoutWhen", "fault 1 status=1\n",
     {"2: a fault needs exactly one of at=, from=, code=" + kFaultSkipped}, 1, 0},
    {"AtZero", "fault 1 at=0 status=1\n",
     {"2: at=0: at takes a number from 1 to 2147483647" + kFaultSkipped}, 1, 0},
    {"StatusAboveAByte", "fault 1 at=1 status=0x100\n",
     {"2: status=0x100: status takes a number from 0 to 255" + kFaultSkipped}, 1, 0},
    {"StatusNegative", "fault 1 at=1 status=-1\n",
     {"2: status=-1: status takes a number from 0 to 255" + kFaultSkipped}, 1, 0},
    {"TwoKinds", "fault 1 at=1 status=1 echo=2\n",
     {"2: echo=2: a fault has one kind, and status=1 is given" + kFaultSkipped}, 1, 0},
    {"UnknownErrnoName", "fault 1 at=1 ioctl=EBOGUS\n",
     {"2: ioctl=EBOGUS: ioctl takes an errno name (EIO, ENODEV, ...) or a number from 1 to 4095" +
      kFaultSkipped}, 1, 0},
    {"ErrnoZero", "fault 1 at=1 ioctl=0\n",
     {"2: ioctl=0: ioctl takes an errno name (EIO, ENODEV, ...) or a number from 1 to 4095" +
      kFaultSkipped}, 1, 0},
    {"UnchangedWithValue", "fault 1 at=1 unchanged=1\n",
     {"2: unchanged=1: unchanged takes no value" + kFaultSkipped}, 1, 0},
    {"UnknownFaultSetting", "fault 1 at=1 colour=1\n",
     {"2: colour=1: a fault takes one of at=, from=, code= (with n=), and one kind: " + kKinds +
      kFaultSkipped}, 1, 0},
    {"UnknownStatement", "bored 1\n",
     {"2: unknown statement 'bored': a line is a board or a fault (line skipped)"}, 1, 0},
};
// clang-format on

class BoardsConf : public DriverTest, public ::testing::WithParamInterface<ConfCase> {};

TEST_P(BoardsConf, ReportsTheLineAndKeepsGoing) {
    const ConfCase& c = GetParam();
    writeConf("board 1 switches=2\n" + c.lines);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(driver().loadDirectory(dir));
    std::string expected;
    for (const std::string& m : c.messages)
        expected += "vboard: " + dir + "/boards.conf:" + m + "\n";
    // The whole captured text is compared, so an extra message, a missing one or a changed order
    // fails the case too.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    ASSERT_NE(driver().board(1), nullptr);
    EXPECT_EQ(driver().board(1)->switches, 2);
    // Looking up a number without a board gives a null pointer, also for 9, which is above the
    // highest board number.
    Board* b = driver().board(c.board);
    if (c.status < 0) {
        EXPECT_EQ(b, nullptr);
        return;
    }
    ASSERT_NE(b, nullptr);
    // The first command tells whether a fault was taken. In SwitchesAboveAByte the board survives
    // its bad setting and the fault answers 0x80; in StatusAboveAByte the fault was dropped and
    // the status is 0.
    EXPECT_EQ(send(*b, 12).status, c.status);
}

// GoogleTest requires the generated names to be unique and made of letters, digits and
// underscores, so a new row needs a name of that form.
INSTANTIATE_TEST_SUITE_P(Cases, BoardsConf, ::testing::ValuesIn(kConfCases), support::CaseName());

TEST_F(DriverTest, DirectoryWithoutConfHasTheDefaultBoard) {
    // A directory without boards.conf counts as a success, not as an error, and yields one board
    // with number 0.
    EXPECT_TRUE(driver().loadDirectory(dir));
    ASSERT_EQ(driver().boards.size(), 1u);
    EXPECT_EQ(driver().board(0)->speed, "480");
}

TEST_F(DriverTest, SavedStateComesBackButConfIdentityWins) {
    writeConf("board 1 switches=4 firmware=\"old\"\n");
    ASSERT_TRUE(driver().loadDirectory(dir));
    Board* b = driver().board(1);
    // Memory contents and an enabled plane cannot come from boards.conf as written here, so
    // finding them later proves that the state file was read.
    send(*b, 90, writeRequest(0x4100, {5, 6}));
    send(*b, 72, {0});
    ASSERT_TRUE(driver().saveDirectory(dir));
    EXPECT_FALSE(support::readFile(dir + "/board1.state").empty());

    // After the reset, what the driver knows can only come from the directory. The board pointer
    // is fetched again below because the earlier one belongs to the boards from before the reset.
    driver().reset();
    writeConf("board 1 switches=6 firmware=\"new\"\n");
    ASSERT_TRUE(driver().loadDirectory(dir));
    b = driver().board(1);
    EXPECT_EQ(b->read(0x4100, 2), bytes("05 06"));
    EXPECT_TRUE(b->planes[0].enabled);
    // The saved state also carries switches and firmware, here 4 and "old", but the values given
    // in boards.conf replace them.
    EXPECT_EQ(b->switches, 6);
    EXPECT_EQ(b->firmware, "new");
}
