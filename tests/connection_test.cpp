// SPDX-License-Identifier: MIT
// Finding, opening and releasing a board: the search rules of Init and
// InitUSBBoard, what each leaves in the object, and descriptor hygiene;
// probing a number, and connecting without stopping what the board shows.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "param_name.h"

namespace {

using vboard::Fault;

// `opened` records the paths that were tried, including those that failed to open. The fragment
// may match anywhere in a path, so "Kelvo_5" catches the device node and the attribute files
// alike, while "Kelvo_7/device/product" catches one attribute.
bool triedToOpen(const std::vector<std::string>& opened, const std::string& fragment) {
    return std::any_of(opened.begin(), opened.end(), [&](const std::string& path) {
        return path.find(fragment) != std::string::npos;
    });
}

// The planes of every StopSequence the board received, in order.
std::vector<uint8_t> stoppedPlanes(const vboard::Board& board) {
    std::vector<uint8_t> planes;
    for (const vboard::Command& c : board.commands(CMD_STOP_SEQUENCE)) {
        // One byte for the command code and one for the plane.
        EXPECT_EQ(c.requestLength, 2u);
        // A command without its plane byte is listed as 0xFF, so that it cannot be mistaken for a
        // stop of plane 0.
        planes.push_back(c.data.empty() ? 0xFF : c.data[0]);
    }
    return planes;
}

// The lowest free descriptor: the one the next open will get.
int nextDescriptor() {
    // POSIX hands out the lowest free number, so opening and closing a file at once tells which it
    // is. The answer holds only until something else opens or closes a descriptor.
    int fd = open("/dev/null", O_RDONLY);
    close(fd);
    return fd;
}

using ConnectionTest = BoardTest;

// ---- product and speed attributes -----------------------------------------

struct ProductCase {
    const char* name;
    const char* product;
    bool accepted;
};

// GoogleTest finds this by the type of its argument and uses it when it prints a case; without it
// a failure would show the raw bytes of the struct. It must stay in the same namespace as
// ProductCase.
void PrintTo(const ProductCase& c, std::ostream* os) { *os << c.name; }

// BoardTest is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second test base class.
class ProductTest : public BoardTest, public ::testing::WithParamInterface<ProductCase> {};

TEST_P(ProductTest, ProductNameMustBeginTheAttribute) {
    addBoard(0).product = GetParam().product;
    EXPECT_EQ(dz.Init(), GetParam().accepted ? 1 : 0);
    // A board with another product name is passed over and is not an error: Init returns 0, yet
    // the code is RC_OK in both outcomes.
    EXPECT_EQ(dz.GetLastError(), RC_OK);
    if (GetParam().accepted) {
        EXPECT_EQ(driver().openBoards(), std::vector<unsigned>{0});
        EXPECT_NE(dz.portHandle, -1);
    } else {
        EXPECT_TRUE(driver().openBoards().empty());
        EXPECT_EQ(dz.portHandle, -1);
        // A board that is turned down must not have received a command.
        EXPECT_TRUE(driver().board(0)->log.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Connection, ProductTest,
                         ::testing::Values(ProductCase{"Exact", "Dazzon Board", true},
                                           ProductCase{"FollowedByText", "Dazzon Board Rev C, 2 MB",
                                                       true},
                                           ProductCase{"LastLetterMissing", "Dazzon Boar", false},
                                           ProductCase{"LowerCase", "dazzon board", false},
                                           ProductCase{"UpperCase", "DAZZON BOARD", false},
                                           ProductCase{"LeadingSpace", " Dazzon Board", false},
                                           ProductCase{"Empty", "", false}),
                         support::CaseName());

struct SpeedCase {
    const char* name;
    const char* speed;
    // USB_SPEED_UNKNOWN here stands for a board that Init must pass over.
    USBBoardSpeed expected;
};

void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

class SpeedTest : public BoardTest, public ::testing::WithParamInterface<SpeedCase> {};

// Board 0 has the speed under test, board 1 is a good high-speed board: an
// unknown speed makes board 0 unusable and the search goes on to board 1.
TEST_P(SpeedTest, SpeedAttributeDecidesUsability) {
    addBoard(0, GetParam().speed);
    addBoard(1, "480");
    ASSERT_EQ(dz.Init(), 1);
    // Starts as unknown, a value neither branch below accepts, so the speed has to come from the
    // call.
    USBBoardSpeed speed = USB_SPEED_UNKNOWN;
    ASSERT_EQ(dz.GetBoardSpeed(&speed), 1);
    if (GetParam().expected == USB_SPEED_UNKNOWN) {
        EXPECT_EQ(driver().openBoards(), std::vector<unsigned>{1});
        EXPECT_EQ(speed, USB_HIGH_SPEED);
    } else {
        EXPECT_EQ(driver().openBoards(), std::vector<unsigned>{0});
        EXPECT_EQ(speed, GetParam().expected);
    }
}

TEST_P(SpeedTest, SpeedOfTheLastBoardExaminedStays) {
    // With a node that does not open, the search fails after the speed was read. The object then
    // has no descriptor but still holds that speed, so boardSpeed by itself does not tell whether
    // a board is connected.
    addBoard(0, GetParam().speed).nodeOpens = false;
    EXPECT_EQ(dz.Init(), 0);
    EXPECT_EQ(dz.boardSpeed, GetParam().expected);
    EXPECT_EQ(dz.portHandle, -1);
}

INSTANTIATE_TEST_SUITE_P(Connection, SpeedTest,
                         ::testing::Values(SpeedCase{"Full", "12", USB_FULL_SPEED},
                                           SpeedCase{"High", "480", USB_HIGH_SPEED},
                                           SpeedCase{"Low", "1.5", USB_SPEED_UNKNOWN},
                                           SpeedCase{"Super", "5000", USB_SPEED_UNKNOWN},
                                           SpeedCase{"Empty", "", USB_SPEED_UNKNOWN}),
                         support::CaseName());

// ---- Init ------------------------------------------------------------------

TEST_F(ConnectionTest, InitTakesTheLowestNumberedBoardAndStopsItsSequences) {
    // The higher number is added first, so that the order of adding cannot pass for the order of
    // the search.
    addBoard(5);
    vboard::Board& two = addBoard(2, "12");
    // An old error is planted so that the RC_OK below shows that Init cleared it.
    dz.setLastError(RC_IO_FAILED);
    ASSERT_EQ(dz.Init(), 1);
    EXPECT_EQ(driver().openBoards(), std::vector<unsigned>{2});
    EXPECT_EQ(dz.boardSpeed, USB_FULL_SPEED);
    EXPECT_EQ(dz.GetLastError(), RC_OK);
    ASSERT_EQ(two.log.size(), 3u);
    EXPECT_EQ(stoppedPlanes(two), bytes("00 01 02"));
    EXPECT_TRUE(driver().board(5)->log.empty());
    // The search ends at the first usable board: nothing belonging to number 5 is even tried.
    EXPECT_FALSE(triedToOpen(driver().opened, "Kelvo_5"));
}

TEST_F(ConnectionTest, InitFindingNoBoardLeavesCodeZero) {
    dz.setLastError(RC_IO_FAILED);
    EXPECT_EQ(dz.Init(), 0);
    EXPECT_EQ(dz.GetLastError(), RC_OK);
    EXPECT_EQ(dz.portHandle, -1);
    EXPECT_EQ(dz.boardSpeed, USB_SPEED_UNKNOWN);
}

TEST_F(ConnectionTest, BoardNumbersStopAtSeven) {
    addBoard(8);
    addBoard(9);
    // InitUSBBoard is asked too, because both searches must stay within the numbers 0 to 7.
    EXPECT_EQ(dz.Init(), 0);
    EXPECT_EQ(dz.InitUSBBoard(0), 0);
    EXPECT_TRUE(driver().openBoards().empty());
    EXPECT_FALSE(triedToOpen(driver().opened, "Kelvo_8"));
    // Shows that the search really got as far as 7; without it, a search that ended early would
    // also never have tried 8.
    EXPECT_TRUE(triedToOpen(driver().opened, "Kelvo_7/device/product"));
}

TEST_F(ConnectionTest, NodeThatDoesNotOpenIsSkipped) {
    addBoard(0).nodeOpens = false;
    addBoard(1);
    ASSERT_EQ(dz.Init(), 1);
    EXPECT_EQ(driver().openBoards(), std::vector<unsigned>{1});
}

TEST_F(ConnectionTest, StopSequenceFailureLeavesTheBoardConnected) {
    vboard::Board& board = addBoard(0);
    // The second stop command fails, the one for plane 1. Its status byte 0x80, read as a signed
    // byte, is the -128 reported below.
    board.failCode(CMD_STOP_SEQUENCE, 2, Fault::status(0x80));
    EXPECT_EQ(dz.Init(), 0);
    EXPECT_EQ(dz.GetLastError(), -128);
    // The failure ends the series at once, so plane 2 receives no stop. The descriptor stays open
    // all the same: a return of 0 from Init does not mean that the object holds no board.
    EXPECT_EQ(stoppedPlanes(board), bytes("00 01"));
    EXPECT_EQ(driver().openBoards(), std::vector<unsigned>{0});
}

TEST_F(ConnectionTest, OnePlaneConfigurationStopsInitAtPlaneOne) {
    vboard::Board& board = addBoard(0);
    numAPIDisplayPlanes = 1;  // as a one-plane SetDisplayConfig leaves it
    EXPECT_EQ(dz.Init(), 0);
    EXPECT_EQ(dz.GetLastError(), RC_OUT_OF_RANGE);
    // Plane 0 is stopped, and plane 1 is refused as out of range before anything is sent, which
    // leaves a single command in the log.
    ASSERT_EQ(board.log.size(), 1u);
    EXPECT_EQ(stoppedPlanes(board), bytes("00"));
    EXPECT_EQ(driver().openBoards(), std::vector<unsigned>{0});
}

TEST_F(ConnectionTest, ReconnectingReleasesTheOldDescriptor) {
    connect();
    const int first = dz.portHandle;
    ASSERT_EQ(dz.Init(), 1);
    EXPECT_EQ(driver().openNodes.size(), 1u);
    // The new number differs from the old one because the new node is opened while the old is
    // still held; had the old been closed first, its number would have been given out again.
    EXPECT_EQ(driver().openNodes.count(first), 0u);
    EXPECT_EQ(driver().openBoards(), std::vector<unsigned>{0});
}

TEST_F(ConnectionTest, FailedSearchKeepsAnExistingConnection) {
    vboard::Board& board = connect();
    const int held = dz.portHandle;
    // The name changes after the connection was made, so a new search finds no board while the
    // held descriptor still works, as the display test at the end shows.
    board.product = "Another Board";
    EXPECT_EQ(dz.Init(), 0);
    EXPECT_EQ(dz.portHandle, held);
    EXPECT_EQ(driver().openBoards(), std::vector<unsigned>{0});
    EXPECT_EQ(dz.TestDisplays(), 1);
}

// ---- InitUSBBoard ------------------------------------------------------------

TEST_F(ConnectionTest, SwitchAddressAboveSevenContactsNoBoard) {
    addBoard(0, "480", 0);
    dz.setLastError(RC_IO_FAILED);
    EXPECT_EQ(dz.InitUSBBoard(8), 0);
    EXPECT_EQ(dz.GetLastError(), RC_OUT_OF_RANGE);
    EXPECT_EQ(dz.InitUSBBoard(0xFFFFFFFFu), 0);
    // The argument is refused before the search begins: no path was tried and no command sent.
    EXPECT_TRUE(driver().opened.empty());
    EXPECT_TRUE(driver().board(0)->log.empty());
}

TEST_F(ConnectionTest, InitUSBBoardClosesTheNonMatchingBoardBeforeOpeningTheNext) {
    vboard::Board& zero = addBoard(0, "480", 3);
    vboard::Board& one = addBoard(1, "480", 5);
    // Has to be taken just before the call, since any file opened in between would change the
    // answer.
    const int expected = nextDescriptor();
    ASSERT_EQ(dz.InitUSBBoard(5), 1);
    EXPECT_EQ(driver().openBoards(), std::vector<unsigned>{1});
    EXPECT_EQ(driver().openNodes.size(), 1u);
    // Board 0's descriptor was free again when board 1's node was opened.
    EXPECT_EQ(dz.portHandle, expected);
    ASSERT_EQ(zero.log.size(), 1u);
    EXPECT_EQ(zero.log[0].code, CMD_GET_DIP_SWITCHES);
    EXPECT_EQ(zero.log[0].requestLength, 1u);
    // One question for the switches, then a stop for each of the three planes.
    ASSERT_EQ(one.log.size(), 4u);
    EXPECT_EQ(one.log[0].code, CMD_GET_DIP_SWITCHES);
    EXPECT_EQ(stoppedPlanes(one), bytes("00 01 02"));
}

TEST_F(ConnectionTest, InitUSBBoardWithNoMatchClosesEverythingAndKeepsTheCode) {
    addBoard(0, "480", 3);
    addBoard(1, "12", 5);
    // InitUSBBoard differs from Init here: finding no match leaves the earlier code in place
    // instead of setting RC_OK.
    dz.setLastError(RC_PATTERN_NUMBER);
    EXPECT_EQ(dz.InitUSBBoard(6), 0);
    EXPECT_EQ(dz.GetLastError(), RC_PATTERN_NUMBER);
    EXPECT_TRUE(driver().openNodes.empty());
    EXPECT_EQ(dz.portHandle, -1);
    // The speed is that of board 1, the last one looked at, although its descriptor has been
    // closed.
    EXPECT_EQ(dz.boardSpeed, USB_FULL_SPEED);
}

TEST_F(ConnectionTest, OnlyTheThreeLowSwitchBitsCount) {
    // Each of these values has 5 in its three low bits, for instance 0xFD & 7 = 5, and they differ
    // only in the bits above.
    const uint8_t switchBytes[] = {0x05, 0x0D, 0xFD, 0x85};
    for (uint8_t switches : switchBytes) {
        SCOPED_TRACE(int(switches));
        driver().reset();
        addBoard(0, "480", switches);
        TestDazzon d;
        EXPECT_EQ(d.InitUSBBoard(5), 1);
        EXPECT_EQ(d.InitUSBBoard(4), 0);
    }
}

TEST_F(ConnectionTest, FailingSwitchQuerySkipsTheBoardAndLeavesItsCode) {
    struct Case {
        const char* what;
        Fault fault;
        int32_t code;
    } cases[] = {
        {"board status", Fault::status(0x80), -128},
        {"driver error", Fault::ioctlError(), RC_IO_FAILED},
        {"no switch byte", Fault::replyData(0), RC_BAD_LENGTH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round starts from an empty driver and a new object, so neither boards nor codes
        // carry over from the round before.
        driver().reset();
        addBoard(0, "480", 5).failCode(CMD_GET_DIP_SWITCHES, 1, c.fault);
        addBoard(1, "480", 5);
        TestDazzon d;
        EXPECT_EQ(d.InitUSBBoard(5), 1);
        // The call succeeds through board 1 and still leaves the code of board 0's failure, so
        // after a return of 1 the last error may be other than RC_OK.
        EXPECT_EQ(int32_t(d.GetLastError()), c.code);
        EXPECT_EQ(driver().openBoards(), std::vector<unsigned>{1});
        // Board 0 is given up after the failed question: it gets neither a second try nor a stop.
        EXPECT_EQ(driver().board(0)->commandsReceived(), 1);
    }
}

TEST_F(ConnectionTest, InitUSBBoardStopSequenceFailureLeavesTheBoardConnected) {
    vboard::Board& board = addBoard(0, "480", 2);
    numAPIDisplayPlanes = 1;
    EXPECT_EQ(dz.InitUSBBoard(2), 0);
    EXPECT_EQ(dz.GetLastError(), RC_OUT_OF_RANGE);
    // The question for the switches and the stop of plane 0; the stop of plane 1 is refused before
    // it is sent.
    EXPECT_EQ(board.log.size(), 2u);
    EXPECT_EQ(stoppedPlanes(board), bytes("00"));
    EXPECT_EQ(driver().openBoards(), std::vector<unsigned>{0});
}

// ---- ProbeBoard ----------------------------------------------------------------

struct ProbeCase {
    const char* name;
    // A function and not a finished board, because the cases are built before the test body runs
    // and the board has to be placed in the driver the test uses.
    std::function<void(vboard::Driver&)> place;  // what the driver presents at number 3
    unsigned char present;
    unsigned char isDazzon;
    USBBoardSpeed speed;
    // Kept apart from nodeOpens so that a node never tried can be told from one that refused to
    // open: LowSpeed has false and 0, PermissionDenied true and 0.
    bool nodeTried;  // the probe opened the device node
    unsigned char nodeOpens;
    // The errno of the failed open, and 0 when the node opened or was not tried.
    int32_t openErrno;
    std::string product;
    std::string speedText;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

// Returns the board so that a case can change one thing more, as PermissionDenied does with
// nodeOpens.
vboard::Board& boardThree(vboard::Driver& d, const char* product, const char* speed) {
    vboard::Board& b = d.add(3);
    b.product = product;
    b.speed = speed;
    return b;
}

// 13 characters and 200 more make 213, well over the 128 that the probe keeps.
const std::string kLongProduct = "Dazzon Board " + std::string(200, 'x');

class ProbeTest : public BoardTest, public ::testing::WithParamInterface<ProbeCase> {};

// Whatever the number holds: the probe says so, sends no command, leaves
// nothing open and the object as it was, and opens no node initPort would
// not open.
TEST_P(ProbeTest, SaysWhatTheNumberHolds) {
    const ProbeCase& c = GetParam();
    addBoard(0);  // a usable board elsewhere, to show only number 3 is probed
    c.place(driver());
    dz.setLastError(RC_PATTERN_NUMBER);
    BoardProbe probe;
    // Filled with a pattern that is neither zero nor a valid answer, so a field the probe forgot
    // to set shows up in the comparisons.
    std::memset(&probe, 0x5A, sizeof probe);

    // The return value says that the question could be answered, not that a board is there: it is
    // 1 for an absent board too.
    ASSERT_EQ(dz.ProbeBoard(3, &probe), 1);
    EXPECT_EQ(probe.present, c.present);
    EXPECT_EQ(probe.isDazzon, c.isDazzon);
    EXPECT_EQ(probe.speed, c.speed);
    EXPECT_EQ(probe.nodeOpens, c.nodeOpens);
    EXPECT_EQ(probe.openErrno, c.openErrno);
    EXPECT_STREQ(probe.node, "/dev/Kelvo_3");
    EXPECT_EQ(std::string(probe.product), c.product);
    EXPECT_EQ(std::string(probe.speedText), c.speedText);

    EXPECT_EQ(triedToOpen(driver().opened, "/dev/Kelvo_3"), c.nodeTried);
    EXPECT_FALSE(triedToOpen(driver().opened, "Kelvo_0"));
    EXPECT_TRUE(driver().openNodes.empty());
    for (auto& numbered : driver().boards) EXPECT_TRUE(numbered.second.log.empty());
    EXPECT_EQ(dz.portHandle, -1);
    EXPECT_EQ(dz.boardSpeed, USB_SPEED_UNKNOWN);
    EXPECT_EQ(dz.GetLastError(), RC_PATTERN_NUMBER);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Connection, ProbeTest, ::testing::Values(
    ProbeCase{"Absent", [](vboard::Driver&) {},
              0, 0, USB_SPEED_UNKNOWN, false, 0, 0, "", ""},
    ProbeCase{"WrongProduct", [](vboard::Driver& d) { boardThree(d, "Another Board", "480"); },
              1, 0, USB_HIGH_SPEED, false, 0, 0, "Another Board", "480"},
    ProbeCase{"LowSpeed", [](vboard::Driver& d) { boardThree(d, "Dazzon Board", "1.5"); },
              1, 1, USB_SPEED_UNKNOWN, false, 0, 0, "Dazzon Board", "1.5"},
    ProbeCase{"PermissionDenied",
              [](vboard::Driver& d) { boardThree(d, "Dazzon Board", "480").nodeOpens = false; },
              1, 1, USB_HIGH_SPEED, true, 0, EACCES, "Dazzon Board", "480"},
    ProbeCase{"Usable", [](vboard::Driver& d) { boardThree(d, "Dazzon Board", "12"); },
              1, 1, USB_FULL_SPEED, true, 1, 0, "Dazzon Board", "12"},
    ProbeCase{"SecondLineCut",
              [](vboard::Driver& d) { boardThree(d, "Dazzon Board\r\nRev C", "480 Mbit/s"); },
              1, 1, USB_HIGH_SPEED, true, 1, 0, "Dazzon Board", "480 Mbit/s"},
    // Only the 128 bytes one read takes, still NUL-terminated.
    ProbeCase{"OverLongProduct",
              [](vboard::Driver& d) { boardThree(d, kLongProduct.c_str(), "480"); },
              1, 1, USB_HIGH_SPEED, true, 1, 0, kLongProduct.substr(0, 128), "480"}),
    support::CaseName());
// clang-format on

TEST_F(ConnectionTest, ProbeRefusesNumbersAboveSevenAndANullProbe) {
    addBoard(0);
    BoardProbe probe;
    std::memset(&probe, 0x5A, sizeof probe);
    const BoardProbe before = probe;
    // OpenBoard accepts DAZZON_ANY_BOARD, but a probe needs a definite number and refuses it like
    // any other above 7.
    for (unsigned number : {8u, DAZZON_ANY_BOARD}) {
        // Cleared in each round, or the second number could pass on the code left by the first.
        dz.ClearErrors();
        EXPECT_EQ(dz.ProbeBoard(number, &probe), 0);
        EXPECT_EQ(dz.GetLastError(), RC_OUT_OF_RANGE);
    }
    // A refused probe must not have written to the caller's struct.
    EXPECT_EQ(std::memcmp(&probe, &before, sizeof probe), 0);
    EXPECT_EQ(dz.ProbeBoard(0, nullptr), 0);
    EXPECT_EQ(dz.GetLastError(), RC_NULL_ARGUMENT);
    EXPECT_TRUE(driver().opened.empty());
}

TEST_F(ConnectionTest, ProbingTheConnectedBoardLeavesTheConnectionAlone) {
    vboard::Board& board = connect();
    const int held = dz.portHandle;
    BoardProbe probe;
    ASSERT_EQ(dz.ProbeBoard(0, &probe), 1);
    EXPECT_EQ(probe.nodeOpens, 1);
    EXPECT_EQ(dz.portHandle, held);
    // The probe opens the node a second time for itself and must close only that descriptor,
    // leaving the held one.
    EXPECT_EQ(driver().openNodes.size(), 1u);
    EXPECT_TRUE(board.log.empty());
    EXPECT_EQ(dz.TestDisplays(), 1);
}

// ---- OpenBoard, OpenUSBBoard -------------------------------------------------

struct Placed {
    // One board to place before the call; `opens` says whether its device node can be opened.
    unsigned number;
    const char* product;
    const char* speed;
    bool opens;
};

struct OpenCase {
    const char* name;
    std::vector<Placed> boards;
    unsigned argument;
    unsigned char result;
    _RetCode code;
    // Empty when no connection is expected. The test also derives from it whether portHandle must
    // be set.
    std::vector<unsigned> open;  // the boards whose node is open afterwards
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenBoardTest : public BoardTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenBoardTest, ConnectsWithoutSendingAnything) {
    const OpenCase& c = GetParam();
    for (const Placed& p : c.boards) {
        vboard::Board& b = addBoard(p.number, p.speed);
        b.product = p.product;
        b.nodeOpens = p.opens;
    }
    // No case expects this code, so each one also shows that OpenBoard replaces it, with RC_OK
    // even where no board was found.
    dz.setLastError(RC_IO_FAILED);
    EXPECT_EQ(dz.OpenBoard(c.argument), c.result);
    EXPECT_EQ(dz.GetLastError(), c.code);
    EXPECT_EQ(driver().openBoards(), c.open);
    EXPECT_EQ(dz.portHandle != -1, !c.open.empty());
    for (auto& numbered : driver().boards) EXPECT_TRUE(numbered.second.log.empty());
    // A number out of range is refused before any path is tried.
    if (c.code == RC_OUT_OF_RANGE) {
        EXPECT_TRUE(driver().opened.empty());
    }
}

const char kDz[] = "Dazzon Board";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Connection, OpenBoardTest, ::testing::Values(
    OpenCase{"ByNumber", {{0, kDz, "480", true}, {2, kDz, "12", true}, {5, kDz, "480", true}},
             2, 1, RC_OK, {2}},
    OpenCase{"AnyTakesTheLowestUsable",
             {{1, kDz, "480", false}, {3, kDz, "1.5", true}, {4, "Other", "480", true},
              {6, kDz, "12", true}, {7, kDz, "480", true}},
             DAZZON_ANY_BOARD, 1, RC_OK, {6}},
    OpenCase{"NumberedBoardUnusable", {{0, kDz, "480", true}, {3, "Other", "480", true}},
             3, 0, RC_OK, {}},
    OpenCase{"NoBoardAnywhere", {}, DAZZON_ANY_BOARD, 0, RC_OK, {}},
    OpenCase{"NumberEight", {{0, kDz, "480", true}}, 8, 0, RC_OUT_OF_RANGE, {}},
    OpenCase{"LargestOtherNumber", {{0, kDz, "480", true}}, 0xFFFFFFFEu, 0, RC_OUT_OF_RANGE,
             {}}),
    support::CaseName());
// clang-format on

TEST_F(ConnectionTest, OpenBoardLeavesARunningSequenceRunning) {
    vboard::Board& board = connect();
    ASSERT_EQ(dz.StartSequence(0, 4, 255), 1);
    // A copy, not a reference, so that the comparison below is with the state before the second
    // object connected.
    const vboard::PlaneState running = board.planes[0];
    ASSERT_TRUE(running.sequenceRunning);
    // Starting the sequence sent a command; clearing the log makes any later entry the doing of
    // OpenBoard.
    board.log.clear();

    TestDazzon other;
    // The first object still holds the board, so this is a second connection to it. The board is
    // then opened by number as well, to cover both forms of the argument.
    ASSERT_EQ(other.OpenBoard(DAZZON_ANY_BOARD), 1);
    ASSERT_EQ(other.OpenBoard(0), 1);
    EXPECT_TRUE(board.log.empty());
    EXPECT_TRUE(board.planes[0].sequenceRunning);
    EXPECT_EQ(board.planes[0].sequence, running.sequence);
    EXPECT_EQ(board.planes[0].sequenceOption, running.sequenceOption);
    _DisplayStatusStruct status;
    ASSERT_EQ(other.GetDisplayStatus(0, &status), 1);
    EXPECT_EQ(status.statusByte3, 1);  // sequence running
}

TEST_F(ConnectionTest, OpenBoardReleasesTheDescriptorItHeld) {
    addBoard(0);
    addBoard(1);
    ASSERT_EQ(dz.OpenBoard(0), 1);
    ASSERT_EQ(dz.OpenBoard(1), 1);
    EXPECT_EQ(driver().openBoards(), std::vector<unsigned>{1});
    EXPECT_EQ(driver().openNodes.size(), 1u);
}

TEST_F(ConnectionTest, OpenUSBBoardPicksBySwitchAddressAskingOnlyForSwitches) {
    vboard::Board& zero = addBoard(0, "480", 3);
    // 0x0D has 5 in its three low bits, so boards 1 and 2 both answer to address 5. The lower
    // number wins, and board 2 is never asked.
    vboard::Board& one = addBoard(1, "12", 0x0D);
    vboard::Board& two = addBoard(2, "480", 5);
    // Set on the board directly, without a command, so the log stays empty and a stop sent by
    // OpenUSBBoard would show both there and in this flag.
    one.planes[1].sequenceRunning = true;
    dz.setLastError(RC_PATTERN_NUMBER);
    ASSERT_EQ(dz.OpenUSBBoard(5), 1);
    EXPECT_EQ(driver().openBoards(), std::vector<unsigned>{1});
    EXPECT_EQ(dz.boardSpeed, USB_FULL_SPEED);
    EXPECT_EQ(dz.GetLastError(), RC_PATTERN_NUMBER);
    for (vboard::Board* b : {&zero, &one}) {
        ASSERT_EQ(b->log.size(), 1u);
        EXPECT_EQ(b->log[0].code, CMD_GET_DIP_SWITCHES);
    }
    EXPECT_TRUE(two.log.empty());
    EXPECT_TRUE(one.planes[1].sequenceRunning);
}

TEST_F(ConnectionTest, OpenUSBBoardRefusalsMirrorInitUSBBoard) {
    addBoard(0, "480", 3);
    dz.setLastError(RC_PATTERN_NUMBER);
    EXPECT_EQ(dz.OpenUSBBoard(6), 0);
    EXPECT_EQ(dz.GetLastError(), RC_PATTERN_NUMBER);
    EXPECT_TRUE(driver().openNodes.empty());
    // Forgets what the first search did, so that the empty lists below speak for the second
    // refusal alone.
    driver().opened.clear();
    driver().board(0)->log.clear();
    EXPECT_EQ(dz.OpenUSBBoard(8), 0);
    EXPECT_EQ(dz.GetLastError(), RC_OUT_OF_RANGE);
    EXPECT_TRUE(driver().opened.empty());
    EXPECT_TRUE(driver().board(0)->log.empty());
}

// ---- release, Close, GetBoardSpeed ---------------------------------------------

TEST_F(ConnectionTest, DestructorClosesTheDevice) {
    addBoard(0);
    {
        TestDazzon d;
        ASSERT_EQ(d.Init(), 1);
        EXPECT_EQ(driver().openNodes.size(), 1u);
    }
    EXPECT_TRUE(driver().openNodes.empty());
}

TEST_F(ConnectionTest, DestructorClosesDescriptorZeroToo) {
    // Frees number 0, which the next open then receives as the lowest one available.
    close(0);
    ASSERT_EQ(open("/dev/null", O_RDONLY), 0);
    {
        TestDazzon d;
        // 0 is a valid descriptor and -1 stands for none, so a destructor that tested for numbers
        // above 0 would leave this one open.
        d.portHandle = 0;
    }
    // Asking for the flags of a descriptor fails with -1 once it is closed.
    EXPECT_EQ(fcntl(0, F_GETFD), -1);
}

TEST_F(ConnectionTest, CloseWithoutPatternFileChangesNothing) {
    vboard::Board& board = connect();
    const int held = dz.portHandle;
    EXPECT_EQ(dz.Close(), 1);
    // Close does not release the board: the descriptor and the speed remain, and commands still
    // get through. Here it is the destructor that closes the device.
    EXPECT_EQ(dz.portHandle, held);
    EXPECT_EQ(dz.boardSpeed, USB_HIGH_SPEED);
    EXPECT_EQ(dz.TestDisplays(), 1);
    EXPECT_EQ(board.displayTests, 1);
}

TEST_F(ConnectionTest, CloseClosesTheLoadersPatternFile) {
    connect();
    fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    // Sets by hand the flag that Close goes by, as if a pattern file were still being read.
    pattern_file_opened = 1;
    EXPECT_EQ(dz.Close(), 1);
    EXPECT_EQ(pattern_file_opened, 0);
    // The flag is 0 by now, so the second call must leave the file alone; closing the same stream
    // twice is undefined behaviour in C.
    EXPECT_EQ(dz.Close(), 1);
    EXPECT_NE(dz.portHandle, -1);
}

TEST_F(ConnectionTest, GetBoardSpeed) {
    // Starts with a real speed, so the unknown value below must have been written by the call.
    // Asking without a board is no error: it returns 1 and the code stays RC_OK.
    USBBoardSpeed speed = USB_HIGH_SPEED;
    EXPECT_EQ(dz.GetBoardSpeed(&speed), 1);
    EXPECT_EQ(speed, USB_SPEED_UNKNOWN);
    EXPECT_EQ(dz.GetLastError(), RC_OK);
    EXPECT_EQ(dz.GetBoardSpeed(nullptr), 0);
    EXPECT_EQ(dz.GetLastError(), RC_NULL_ARGUMENT);
    connect("12");
    EXPECT_EQ(dz.GetBoardSpeed(&speed), 1);
    EXPECT_EQ(speed, USB_FULL_SPEED);
}

}  // namespace
