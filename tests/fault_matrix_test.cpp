// SPDX-License-Identifier: MIT
// Every operation that sends commands, with every transport fault the
// virtual board can script, at every command position the operation
// reaches: the code left is the one the fault calls for, the operation
// stops at the fault (nothing is sent again or after it), and nothing is
// written outside the caller's buffers or into a failed query's output.
//
// Each operation's commands are first taken from a run without faults; what
// a fault must do then follows from the command it spoils: a fault that
// breaks the reply fails the operation there; a reply with the wrong amount
// of data fails only where the data is used (a memory read, the switch
// byte, the display status), and a read that gets fewer bytes than it asked
// for asks once more for the rest.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "core/board_commands.h"
#include "files.h"
#include "loader/loader_state.h"
#include "param_name.h"
#include "plane_command_cases.h"
#include "temp_dir.h"

namespace {

using vboard::Fault;

// A caller's buffer between guard bytes.
class Guarded {
public:
    explicit Guarded(size_t n, uint8_t fill = 0x5A) : bytes_(n + 2 * kGuard, kGuardByte), n_(n) {
        std::memset(data(), fill, n);
        initial_.assign(data(), data() + n);
    }
    unsigned char* data() { return bytes_.data() + kGuard; }
    bool guardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes_[i] != kGuardByte || bytes_[kGuard + n_ + i] != kGuardByte) return false;
        return true;
    }
    bool untouched() const { return std::memcmp(bytes_.data() + kGuard, initial_.data(), n_) == 0; }

private:
    static constexpr size_t kGuard = 16;
    static constexpr uint8_t kGuardByte = 0xA5;
    std::vector<unsigned char> bytes_;
    size_t n_;
    std::vector<unsigned char> initial_;
};

// One case: a board, an object, the buffers the operation is given.
struct Case {
    vboard::Board* board = nullptr;
    std::unique_ptr<TestDazzon> dz{new TestDazzon};
    std::unique_ptr<Guarded> out;               // a query's output, kept on failure
    std::unique_ptr<Guarded> buffer;            // any other buffer the call may write
    std::string file;                           // a pattern file
    std::unique_ptr<support::TempDir> fileDir;  // holds it, removed with the case
};

const uint16_t kMap4[] = {0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 2, 1, 0, 1, 0, 3, 1, 0, 1, 1};

// The configuration the digit writers need: 2 digits of 8 cells.
void configureDigits(Case& c) {
    std::vector<uint16_t> map;
    for (uint16_t cell = 0; cell < 16; ++cell) {
        const uint16_t entry[] = {cell, 1, 0, uint16_t(cell / 4), uint16_t(cell % 4)};
        map.insert(map.end(), entry, entry + 5);
    }
    ASSERT_EQ(c.dz->SetDisplayConfig(1, 4, 4, 2000, 0, 0, 2, 0, int32_t(map.size()), map.data()),
              1);
}

// The same in RGB mode, where a digit update reads the bytes it keeps.
void configureRgbDigits(Case& c) {
    std::vector<uint16_t> map;
    for (uint16_t cell = 0; cell < 16; ++cell) {
        const uint16_t row = uint16_t(cell / 4), column = uint16_t(cell % 4);
        const uint16_t entry[] = {cell, 3, 0, row, column, 1, row, column, 2, row, column};
        map.insert(map.end(), entry, entry + 11);
    }
    ASSERT_EQ(c.dz->SetDisplayConfig(3, 4, 4, 2000, 0, 0, 2, 1, int32_t(map.size()), map.data()),
              1);
}

// The pattern file the loaders are given: a configuration, a sequence and
// part of a pattern.
void writeLoadedFile(Case& c) {
    c.fileDir.reset(new support::TempDir("dazzon-fault-matrix"));
    c.file = c.fileDir->file("load.dat");
    ASSERT_TRUE(support::writeFile(
        c.file, "displays 1\nrows 4\ncolumns 4\ns 0 0 500 0 500\np 0 0 0\n10 20 30 40\n"));
}

struct Operation {
    const char* name;
    const char* speed;                   // the board's USB speed
    bool connect;                        // Init before the operation
    std::function<void(Case&)> prepare;  // further set-up, faults not yet scripted
    std::function<unsigned char(Case&)> run;
    int replacesFirst = 0;     // a code of its own when the first command fails
    int replacesSequence = 0;  // a code of its own when a sequence record write fails
};

const Operation kOwnOperations[] = {
    {"Init", "480", false, nullptr, [](Case& c) { return c.dz->Init(); }},
    {"InitUSBBoard", "480", false, nullptr, [](Case& c) { return c.dz->InitUSBBoard(0); }},
    {"OpenUSBBoard", "480", false, nullptr, [](Case& c) { return c.dz->OpenUSBBoard(0); }},
    {"GetFirmwareVersion", "480", true, nullptr,
     [](Case& c) {
         c.out.reset(new Guarded(254, 0));
         return c.dz->GetFirmwareVersion(c.out->data());
     }},
    {"GetDIPSwitches", "480", true, nullptr,
     [](Case& c) {
         c.out.reset(new Guarded(1));
         return c.dz->GetDIPSwitches(c.out->data());
     }},
    {"ReadSRAM one byte at the top", "480", true, nullptr,
     [](Case& c) {
         c.buffer.reset(new Guarded(1));
         return c.dz->ReadSRAM(0x1FFFF, c.buffer->data(), 1);
     }},
    {"ReadSRAM across a page, high speed", "480", true, nullptr,
     [](Case& c) {
         c.buffer.reset(new Guarded(600));
         return c.dz->ReadSRAM(0x3F00, c.buffer->data(), 600);
     }},
    {"ReadSRAM full speed", "12", true, nullptr,
     [](Case& c) {
         c.buffer.reset(new Guarded(130));
         return c.dz->ReadSRAM(0x5000, c.buffer->data(), 130);
     }},
    {"WriteSRAM across a page, high speed", "480", true, nullptr,
     [](Case& c) {
         c.buffer.reset(new Guarded(300));
         return c.dz->WriteSRAM(0x7F00, c.buffer->data(), 300);
     }},
    {"WriteSRAM full speed", "12", true, nullptr,
     [](Case& c) {
         c.buffer.reset(new Guarded(120));
         return c.dz->WriteSRAM(0x4000, c.buffer->data(), 120);
     }},
    {"LookupPatternAddress", "480", true, nullptr,
     [](Case& c) {
         c.out.reset(new Guarded(sizeof(uint32_t)));
         return c.dz->LookupPatternAddress(5, reinterpret_cast<uint32_t*>(c.out->data()));
     }},
    {"SetDisplayConfig high speed", "480", true, nullptr,
     [](Case& c) { return c.dz->SetDisplayConfig(2, 2, 2, 2000, 0, 0, 0, 0, 20, kMap4); }},
    {"SetDisplayConfig full speed", "12", true, nullptr,
     [](Case& c) { return c.dz->SetDisplayConfig(2, 2, 2, 2000, 0, 0, 0, 0, 20, kMap4); }},
    // The plane commands come from their test rows (below); this one also
    // guards the record.
    {"GetDisplayStatus into a guarded record", "480", true, nullptr,
     [](Case& c) {
         c.out.reset(new Guarded(sizeof(_DisplayStatusStruct)));
         return c.dz->GetDisplayStatus(1, reinterpret_cast<_DisplayStatusStruct*>(c.out->data()));
     }},
    {"WritePattern from zero", "480", true, nullptr,
     [](Case& c) {
         c.buffer.reset(new Guarded(3));
         return c.dz->WritePattern(7, 10, 12, c.buffer->data(), true);
     }},
    {"WritePattern over the record", "480", true, nullptr,
     [](Case& c) {
         c.buffer.reset(new Guarded(1));
         return c.dz->WritePattern(0, 255, 255, c.buffer->data(), false);
     }},
    {"WritePattern full speed", "12", true, nullptr,
     [](Case& c) {
         c.buffer.reset(new Guarded(256));
         return c.dz->WritePattern(254, 0, 255, c.buffer->data(), false);
     }},
    {"ClearPattern", "480", true, nullptr, [](Case& c) { return c.dz->ClearPattern(1); }},
    {"WriteSequenceData", "480", true, nullptr,
     [](Case& c) {
         const unsigned char steps[] = {1, 10, 2, 20};
         return c.dz->WriteSequenceData(3, steps, 4);
     },
     0, RC_SEQUENCE_WRITE},
    {"WriteSequenceData full speed", "12", true, nullptr,
     [](Case& c) {
         unsigned char steps[254] = {};
         return c.dz->WriteSequenceData(15, steps, 254);
     },
     0, RC_SEQUENCE_WRITE},
    {"WriteDigit", "480", true, configureDigits,
     [](Case& c) { return c.dz->WriteDigit(2, 1, '7', 200); }, RC_PATTERN_LOOKUP},
    {"WriteDigitString", "12", true, configureDigits,
     [](Case& c) {
         const unsigned char text[] = "42";
         return c.dz->WriteDigitString(4, 0, 2, text, 99);
     },
     RC_PATTERN_LOOKUP},
    {"UpdatePattern", "480", true, nullptr,
     [](Case& c) {
         c.buffer.reset(new Guarded(250));
         return c.dz->UpdatePattern(9, 3, 252, c.buffer->data());
     }},
    {"UpdateDigitString", "12", true, configureDigits,
     [](Case& c) {
         const unsigned char text[] = "8.";
         return c.dz->UpdateDigitString(4, 0, 2, text, 99);
     },
     RC_PATTERN_LOOKUP},
    {"UpdateDigitString in RGB mode", "480", true, configureRgbDigits,
     [](Case& c) {
         const unsigned char text[] = "A";
         return c.dz->UpdateDigitString(2, 1, 1, text, 7);
     },
     RC_PATTERN_LOOKUP},
    {"LoadPatternFile", "480", true, writeLoadedFile,
     [](Case& c) { return c.dz->LoadPatternFile(c.file.c_str()); }, 0, RC_SEQUENCE_WRITE},
    {"LoadPatternFileFast", "480", true, writeLoadedFile,
     [](Case& c) { return c.dz->LoadPatternFileFast(c.file.c_str()); }, 0, RC_SEQUENCE_WRITE},
};

// The operations above and a connected run of each plane command row.
std::vector<Operation> allOperations() {
    std::vector<Operation> all(std::begin(kOwnOperations), std::end(kOwnOperations));
    for (const SentCase& row : kPlaneCommandCases)
        all.push_back(
            {row.name, "480", true, nullptr, [call = row.call](Case& c) { return call(*c.dz); }});
    return all;
}

// gtest names the case by the operation.
void PrintTo(const Operation& op, std::ostream* os) { *os << op.name; }

// The faults, and what each does to a reply.
enum class Effect {
    kBroken,   // the reply fails every check from some point: the code is fixed
    kNoData,   // a valid reply with no data
    kOneByte,  // a valid reply with one data byte
    kTooMuch,  // a valid reply with 253 data bytes
};

struct FaultKind {
    const char* name;
    Fault fault;
    Effect effect;
    int code;  // for a broken reply
};

const FaultKind kFaults[] = {
    {"ioctl fails (EIO)", Fault::ioctlError(EIO), Effect::kBroken, RC_IO_FAILED},
    {"ioctl fails (ENODEV)", Fault::ioctlError(ENODEV), Effect::kBroken, RC_IO_FAILED},
    {"reply length left at 257", Fault::replyUnchanged(), Effect::kBroken, RC_BAD_REPLY_LENGTH},
    {"reply length 0", Fault::replyLength(0), Effect::kBroken, RC_BAD_REPLY_LENGTH},
    {"reply length 1", Fault::replyLength(1), Effect::kBroken, RC_BAD_REPLY_LENGTH},
    {"reply length 256", Fault::replyLength(256), Effect::kBroken, RC_BAD_REPLY_LENGTH},
    {"reply length 0xFFFFFFFF", Fault::replyLength(0xFFFFFFFFu), Effect::kBroken,
     RC_BAD_REPLY_LENGTH},
    {"wrong echo", Fault::wrongEcho(0), Effect::kBroken, RC_REPLY_MISMATCH},
    {"status 0x01", Fault::status(0x01), Effect::kBroken, 1},
    {"status 0x7F", Fault::status(0x7F), Effect::kBroken, 127},
    {"status 0x80", Fault::status(0x80), Effect::kBroken, -128},
    {"status 0x84", Fault::status(0x84), Effect::kBroken, -124},
    {"status 0xFF", Fault::status(0xFF), Effect::kBroken, -1},
    {"reply length 2", Fault::replyLength(2), Effect::kNoData, 0},
    {"reply data 0 bytes", Fault::replyData(0), Effect::kNoData, 0},
    {"reply data 1 byte", Fault::replyData(1), Effect::kOneByte, 0},
    {"reply data 253 bytes", Fault::replyData(253), Effect::kTooMuch, 0},
};

unsigned dataBytes(Effect e) {
    return e == Effect::kOneByte ? 1 : e == Effect::kTooMuch ? REPLY_DATA_MAX : 0;
}

// What a fault on one command must lead to.
struct Expected {
    unsigned char result;
    int code;
    size_t commands;  // sent by the operation in all
};

Expected expect(const Operation& op, const FaultKind& f, const std::vector<vboard::Command>& plan,
                size_t k) {
    const vboard::Command& spoiled = plan[k - 1];
    int code = f.code;
    bool fails = f.effect == Effect::kBroken;
    size_t extra = 0;
    const BoardCommand* command = findBoardCommand(spoiled.code);
    if (command == nullptr) {
        ADD_FAILURE() << "command " << int(spoiled.code) << " is not in the command table";
        return {0, code, k};
    }
    if (!fails && command->replyAsAsked) {
        const uint32_t asked = uint32_t(spoiled.data[3]) << 8 | spoiled.data[4];
        if (f.effect == Effect::kOneByte) {
            extra = asked > 1 ? 1 : 0;  // one more request, for the rest
        } else {
            fails = true;
            code = RC_BAD_REPLY_LENGTH;
        }
    } else if (!fails) {
        // A query that needs so many bytes refuses a reply of another size.
        const unsigned n = dataBytes(f.effect);
        fails = n < command->replyMin || n > command->replyMax;
        code = RC_BAD_LENGTH;
    }
    if (!fails) return {1, RC_OK, plan.size() + extra};
    const bool sequenceWrite =
        spoiled.code == CMD_WRITE_SRAM &&
        (uint32_t(spoiled.data[0]) << 14 | uint32_t(spoiled.data[1]) << 8) >= 0x4000 &&
        (uint32_t(spoiled.data[0]) << 14 | uint32_t(spoiled.data[1]) << 8) < 0x5000;
    if (op.replacesFirst && k == 1) code = op.replacesFirst;
    if (op.replacesSequence && sequenceWrite) code = op.replacesSequence;
    return {0, code, k};
}

// A fresh process-wide state, board and object, set up as the operation
// needs; the board's log then holds only the set-up's commands.
std::unique_ptr<Case> fresh(const Operation& op) {
    resetLibraryState();
    vboard::Driver::instance().reset();
    std::unique_ptr<Case> c(new Case);
    c->board = &vboard::Driver::instance().add(0);
    c->board->speed = op.speed;
    if (op.connect) {
        EXPECT_EQ(c->dz->Init(), 1);
    }
    if (op.prepare) op.prepare(*c);
    return c;
}

class FaultMatrix : public ::testing::TestWithParam<Operation> {
protected:
    void TearDown() override { vboard::Driver::instance().reset(); }
};

TEST_P(FaultMatrix, EveryFaultAtEveryCommand) {
    const Operation& op = GetParam();
    // The commands the operation sends when nothing goes wrong.
    std::vector<vboard::Command> plan;
    {
        std::unique_ptr<Case> c = fresh(op);
        const size_t before = c->board->log.size();
        ASSERT_EQ(op.run(*c), 1) << "without faults: error " << c->dz->GetLastError();
        plan.assign(c->board->log.begin() + long(before), c->board->log.end());
        ASSERT_FALSE(plan.empty());
    }
    int cases = 0;
    for (const FaultKind& f : kFaults) {
        for (size_t k = 1; k <= plan.size(); ++k) {
            SCOPED_TRACE(std::string(f.name) + " at command " + std::to_string(k) + " of " +
                         std::to_string(plan.size()));
            std::unique_ptr<Case> c = fresh(op);
            const size_t before = c->board->log.size();
            c->board->failAt(int(before + k), f.fault);
            c->dz->ClearErrors();
            const Expected want = expect(op, f, plan, k);

            const unsigned char result = op.run(*c);
            EXPECT_EQ(result, want.result);
            EXPECT_EQ(c->dz->GetLastError(), want.code);
            EXPECT_EQ(c->board->log.size() - before, want.commands);
            if (c->out) {
                EXPECT_TRUE(c->out->guardsIntact());
                if (result == 0) {
                    EXPECT_TRUE(c->out->untouched());
                }
            }
            if (c->buffer) {
                EXPECT_TRUE(c->buffer->guardsIntact());
            }
            EXPECT_EQ(pattern_file_opened, 0);
            ++cases;
            if (HasFailure()) return;  // one case's failures tell the story
        }
    }
    RecordProperty("cases", cases);
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultMatrix, ::testing::ValuesIn(allOperations()),
                         support::CaseName());

// Every command of the library's table is sent by an operation here, so
// that none goes without its faults: a command with no operation, or with no
// row among the plane command cases, fails.
TEST(FaultMatrixCoverage, EveryBoardCommandIsSentByAnOperation) {
    std::set<int> sent;
    for (const Operation& op : allOperations()) {
        std::unique_ptr<Case> c = fresh(op);
        const size_t before = c->board->log.size();
        op.run(*c);
        for (size_t i = before; i < c->board->log.size(); ++i) sent.insert(c->board->log[i].code);
    }
    vboard::Driver::instance().reset();
    for (const BoardCommand& command : BoardCommandTable)
        EXPECT_EQ(sent.count(command.code), 1u) << command.name << " is sent by no operation";
}

}  // namespace
