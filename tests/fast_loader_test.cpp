// SPDX-License-Identifier: MIT
// LoadPatternFileFast against LoadPatternFile, each from fresh library state
// on a fresh virtual board set up alike: on every file of the loader's golden
// table, on generated set-ups (single colour and RGB, several configurations,
// patterns from zero, over what the record holds and in parts, on boards
// whose memory already holds bytes and whose pattern table points anywhere),
// and under board faults. Without a fault the two end alike in every way:
// result, code, errorLocation, all 128 KiB of board memory, the board's
// configuration and planes, the display description, the loader's account
// of the load (for a failed record, of the statement at fault). Under a
// fault tied to the same content in both (the configuration command, the
// LED map upload, a sequence record, a table entry, a record byte) they end
// with the same result and code, and where that content is one statement's
// in both, the same errorLocation and account. A fault at any command of
// the fast load leaves the board as the statements before the failing one
// left it, and part of that one. And the commands it costs: the
// demonstration file, and each statement kind at both speeds as the header
// gives them.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "files.h"
#include "load_outcome.h"
#include "loader_samples.h"
#include "temp_dir.h"

namespace {

using loader_samples::Random;
using vboard::Board;
using vboard::Fault;
using vboard::IoBlock;

const char kDemoFile[] = DAZZON_SOURCE_DIR "/examples/rgbeval_patt.dat";
const char kHigh[] = "480";
const char kFull[] = "12";

// The board a load starts on. Memory as at power-on, or holding random
// bytes outside the pattern table; table entries written over the power-on
// ones.
struct BoardSetUp {
    const char* speed = kHigh;
    uint64_t fill = 0;  // 0: power-on memory, else the seed of its bytes
    std::vector<std::pair<unsigned, uint32_t>> entries;
};

// A fault on the nth command that `when` picks, and what it does.
struct Injected {
    std::function<bool(uint8_t code, const std::vector<uint8_t>& data)> when;
    Fault fault = Fault::status(0x80);
    int nth = 1;
};

// What a load leaves, and the commands it sent.
struct Outcome : LoadOutcome {
    std::vector<vboard::Command> log;
};

// Board 0 as the driver would present it, answering through a test's
// wrapper that spoils the first command it is told to.
class FaultingDriver : public vboard::DriverAnswers {
public:
    FaultingDriver(Board& board, const Injected& injected) : board_(board), injected_(injected) {}
    bool attribute(unsigned n, const char* name, std::string* text) override {
        if (n != 0) return false;
        *text = (std::strcmp(name, "product") == 0 ? board_.product : board_.speed) + "\n";
        return true;
    }
    bool nodeOpens(unsigned n) override {
        errno = ENOENT;
        return n == 0;
    }
    int command(unsigned, IoBlock* block) override {
        const uint32_t length = std::min<uint32_t>(block->requestLength, sizeof block->buffer);
        const std::vector<uint8_t> data(block->buffer + 1, block->buffer + std::max(length, 1u));
        if (injected_.when && injected_.when(block->buffer[0], data) &&
            ++picked_ == injected_.nth) {
            board_.failAt(board_.commandsReceived() + 1, injected_.fault);
        }
        return board_.ioctl(block);
    }

private:
    Board& board_;
    const Injected& injected_;
    int picked_ = 0;
};

// The address a transfer request names, and its count.
uint32_t transferAddress(const std::vector<uint8_t>& d) {
    return (uint32_t(d[0]) << 14) | (uint32_t(d[1] & 0x3F) << 8) | d[2];
}
uint32_t transferCount(const std::vector<uint8_t>& d) { return (uint32_t(d[3]) << 8) | d[4]; }

// Whether a read or write request touches [from, to).
bool touches(uint8_t code, const std::vector<uint8_t>& d, uint8_t wanted, uint32_t from,
             uint32_t to) {
    if (code != wanted || d.size() < 5) return false;
    const uint32_t a = transferAddress(d);
    return a < to && a + transferCount(d) > from;
}

class FastLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.ok()); }
    void TearDown() override {
        vboard::Driver::instance().answers = nullptr;
        vboard::Driver::instance().reset();
    }

    // One load of text, from fresh library state on a fresh board.
    Outcome load(bool fast, const std::string& text, const BoardSetUp& setup,
                 const Injected& injected = {}) {
        resetLibraryState();
        vboard::Driver& driver = vboard::Driver::instance();
        driver.answers = nullptr;
        driver.reset();
        Board& board = driver.add(0);
        board.speed = setup.speed;
        prepare(board, setup);
        FaultingDriver faulting(board, injected);
        driver.answers = &faulting;
        TestDazzon dz;
        EXPECT_EQ(dz.OpenBoard(0), 1);
        board.log.clear();
        EXPECT_TRUE(support::writeFile(path, text));
        const unsigned char ok = fast ? dz.LoadPatternFileFast(path.c_str())
                                      : dz.LoadPatternFile(path.c_str());
        Outcome out;
        static_cast<LoadOutcome&>(out) = loadOutcome(ok, dz, board);
        out.log = board.log;
        driver.answers = nullptr;
        return out;
    }

    static void prepare(Board& board, const BoardSetUp& setup) {
        if (setup.fill != 0) {
            Random r{setup.fill};
            for (uint32_t a = 0x4000; a < vboard::kMemorySize; a += 8) {
                const bool table = a >= vboard::kPatternTableAddr && a < vboard::kPatternStoreAddr;
                const uint64_t v = r.next();
                if (!table) std::memcpy(&board.memory[a], &v, 8);
            }
        }
        for (const auto& e : setup.entries) {
            const uint32_t at = vboard::kPatternTableAddr + 3 * e.first;
            board.write(at, {uint8_t(e.second), uint8_t(e.second >> 8), uint8_t(e.second >> 16)});
        }
    }

    // Both loaders alike in every way; false (with a failure) otherwise.
    bool alike(const std::string& name, const std::string& text, const BoardSetUp& setup) {
        const Outcome exact = load(false, text, setup);
        const Outcome fast = load(true, text, setup);
        const long differs = firstDifference(exact.memory, fast.memory);
        const bool same = sameOutcome(exact, fast);
        EXPECT_TRUE(same) << name << " at speed " << setup.speed << ": result " << int(fast.ok)
                          << "/" << int(exact.ok) << ", code " << fast.code << "/" << exact.code
                          << ", errorLocation " << fast.location << "/" << exact.location
                          << ", first differing byte " << differs << ", site " << fast.trace.site
                          << "/" << exact.trace.site << ", statement " << fast.trace.statement
                          << "/" << exact.trace.statement << " (fast/exact)";
        return same;
    }

    const support::TempDir tmp{"dazzon-fast-loader"};
    const std::string path = tmp.file("load.dat");
};

// ---- Generated set-ups --------------------------------------------------

// A pattern file whose statements each begin a line with their first number
// beside the keyword, so that errorLocation names the line a statement
// begins on; statementLines holds those lines.
struct Generated {
    std::string text;
    std::vector<int32_t> statementLines;
};

class FileWriter {
public:
    explicit FileWriter(Generated& g) : g_(g) {}
    // A statement: keyword and numbers, the first numbers on its line.
    void statement(const std::string& keyword, const std::vector<unsigned>& head,
                   const std::vector<unsigned>& rest = {}, unsigned perLine = 24) {
        g_.statementLines.push_back(line_);
        std::string t = keyword;
        for (unsigned v : head) t += " " + std::to_string(v);
        t += "\n";
        for (size_t i = 0; i < rest.size(); ++i) {
            t += std::to_string(rest[i]);
            t += (i + 1) % perLine == 0 || i + 1 == rest.size() ? "\n" : " ";
        }
        add(t);
    }
    void comment(const std::string& c) { add("# " + c + "\n"); }
    void raw(const std::string& t) { add(t); }

private:
    void add(const std::string& t) {
        g_.text += t;
        line_ += int32_t(std::count(t.begin(), t.end(), '\n'));
    }
    Generated& g_;
    int32_t line_ = 1;
};

unsigned brightness(Random& r) {
    const unsigned v = r.below(4);
    return v == 0 ? 0 : v == 1 ? 255 : r.below(256);
}

std::vector<unsigned> values(Random& r, unsigned n) {
    std::vector<unsigned> v(n);
    for (unsigned& x : v) x = brightness(r);
    return v;
}

// The patterns of one configuration: whole from zero, whole over what the
// record holds, parts at any cell (from zero or not); runs of the same
// pattern in overlapping parts, and of consecutive patterns, so that writes
// meet and overlap; now and then a statement the file gets wrong.
void patternStatements(FileWriter& w, Random& r, unsigned cells, bool rgb, unsigned patterns) {
    const unsigned perCell = rgb ? 3 : 1;
    unsigned pattern = r.below(patterns);
    for (unsigned n = 0, count = 1 + r.below(25); n < count; ++n) {
        const unsigned step = r.below(10);
        if (step < 3)
            pattern = (pattern + 1) % patterns;  // the next record
        else if (step < 5)
            pattern = r.below(patterns);  // anywhere
        // else the same record again
        const unsigned kind = r.below(10);
        if (kind < 3) {
            w.statement("p", {pattern, 0, 1}, values(r, cells * perCell));
        } else if (kind < 5) {
            w.statement("p", {pattern}, values(r, cells * perCell));
        } else {
            const unsigned first = r.below(cells);
            const unsigned most = cells - first;
            unsigned take = 1 + r.below(r.chance(50) ? std::min(most, 8u) : most);
            if (r.chance(20)) take = most;  // up to the record's end
            std::vector<unsigned> head = {pattern, first};
            if (r.chance(50)) head.push_back(r.chance(20) ? 1 : 0);
            // An RGB cell short of its last values gets zeros.
            const unsigned numbers = take * perCell - (rgb && r.chance(10) ? 1 : 0);
            w.statement("p", head, values(r, numbers));
        }
        if (r.chance(2)) {
            // What the file itself gets wrong: a pattern beyond the board's,
            // a cell beyond the map, a misspelt word.
            const unsigned fault = r.below(3);
            if (fault == 0) w.statement("p", {patterns + r.below(3), 0, 1}, {1, 2, 3});
            if (fault == 1) w.statement("p", {pattern, cells}, {1});
            if (fault == 2) w.raw("q 5\n");
        }
    }
}

void sequenceStatements(FileWriter& w, Random& r, unsigned patterns) {
    for (unsigned s = 0, n = r.below(4); s < n; ++s) {
        std::vector<unsigned> steps;
        for (unsigned i = 0, k = 1 + r.below(r.chance(10) ? 126 : 12); i < k; ++i) {
            steps.push_back(r.below(patterns + (r.chance(3) ? 2 : 0)));
            steps.push_back(100 * r.below(30));
        }
        if (r.chance(20)) steps.pop_back();  // a last pattern without a duration
        std::vector<unsigned> head = {r.below(16), steps[0]};
        steps.erase(steps.begin());
        w.statement("s", head, steps, 16);
    }
}

// One configuration and what follows it.
void section(FileWriter& w, Random& r) {
    const bool rgb = r.chance(50);
    const unsigned planes = 1 + r.below(3);
    const unsigned rows = 1 + r.below(rgb ? 32 : 40);
    const unsigned columns = 3 + r.below(rgb ? 46 : 37);
    const unsigned leds = rows * columns;
    if (leds > 1536 || (rgb && (leds + 2) / 3 > 512)) return section(w, r);
    const bool ownMap = r.chance(50);
    // Cells: the default map's, or a map of the file's own over some LEDs.
    const unsigned cells = ownMap ? 1 + r.below(rgb ? std::min(leds / 3 + 1, 512u) : leds)
                                  : (rgb ? (leds + 2) / 3 : leds);
    w.raw("config\n");
    w.statement("displays", {planes});
    w.statement("rows", {rows});
    w.statement("columns", {columns});
    w.statement("rgbmode", {rgb ? 1u : 0u});
    if (r.chance(60)) w.statement("refresh", {1000 + 500 * r.below(9)});
    if (r.chance(60)) w.statement("transpose", {r.below(4)});
    if (r.chance(20)) w.statement("numdigits", {r.below(8)});
    if (ownMap) {
        for (unsigned c = 0; c < cells; ++c) {
            const unsigned ledsOfCell = rgb ? 1 + r.below(3) : 1;
            const char* keyword = !rgb ? "m" : ledsOfCell == 3 ? "r" : ledsOfCell == 2 ? "b" : "m";
            std::vector<unsigned> where;
            for (unsigned l = 0; l < ledsOfCell; ++l) {
                const unsigned at = (c * 3 + l) % leds;
                where.insert(where.end(), {c % planes, at / columns, at % columns});
            }
            // Now and then the cell is named against the keyword.
            w.statement(c % 9 == 0 ? std::string(keyword) + std::to_string(c) : keyword, where);
        }
    }
    const unsigned size = cells * (rgb ? 3 : 1);
    const unsigned patterns = std::min(255u, 94464u / size);
    w.raw("sequences\n");
    sequenceStatements(w, r, patterns);
    w.raw("patterns\n");
    patternStatements(w, r, cells, rgb, patterns);
}

Generated generate(Random& r) {
    Generated g;
    FileWriter w(g);
    w.comment("generated");
    // Before any configuration: written under the one in force, which after
    // power-on is 256 cells of one byte.
    if (r.chance(40)) {
        sequenceStatements(w, r, 255);
        patternStatements(w, r, 256, false, 255);
    }
    for (unsigned s = 0, n = 1 + r.below(r.chance(30) ? 3 : 1); s < n; ++s) section(w, r);
    return g;
}

// Table entries that make records meet, overlap, alias and reach into the
// table itself, the sequences and beyond the writable memory.
std::vector<std::pair<unsigned, uint32_t>> hostileEntries(Random& r) {
    std::vector<std::pair<unsigned, uint32_t>> e;
    for (unsigned i = 0, n = 1 + r.below(6); i < n; ++i) {
        const unsigned p = r.below(12);
        static const uint32_t places[] = {0x8C00,  0x8C10, 0x8BF0, 0x4000, 0x4F80, 0x3FFF,
                                          0x1FF80, 0x9000, 0x8F00, 0x8F80, 0x0};
        uint32_t at = places[r.below(sizeof places / sizeof *places)];
        if (r.chance(30)) at = 0x8F00 + 256 * r.below(12) + r.below(300);
        e.emplace_back(p, at);
    }
    return e;
}

BoardSetUp setupFor(Random& r, bool hostile) {
    BoardSetUp s;
    s.speed = r.chance(50) ? kHigh : kFull;
    if (r.chance(50)) s.fill = 1 + r.next() % 1000000;
    if (hostile) s.entries = hostileEntries(r);
    return s;
}

// ---- Without faults: alike in every way ---------------------------------

TEST_F(FastLoaderTest, EveryGoldenFileLoadsAlike) {
    const std::vector<loader_samples::Sample> all = loader_samples::samples(DAZZON_SOURCE_DIR);
    ASSERT_GT(all.size(), 1000u);
    int failures = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        BoardSetUp setup;
        setup.speed = i % 3 == 0 ? kFull : kHigh;
        if (!alike(all[i].name, all[i].text, setup) && ++failures == 10) return;
    }
}

TEST_F(FastLoaderTest, GeneratedSetUpsLoadAlike) {
    Random r{2718};
    int failures = 0;
    for (int i = 0; i < 3000; ++i) {
        const Generated g = generate(r);
        const BoardSetUp setup = setupFor(r, i % 4 == 0);
        if (!alike("generated " + std::to_string(i), g.text, setup) && ++failures == 10) return;
    }
}

TEST_F(FastLoaderTest, WritesThatMeetOrOverlapLoadAlike) {
    // Records that reach into the pattern table change later lookups; records
    // that alias or overlap take each other's bytes; the order of joined
    // writes decides which bytes stay.
    const struct {
        const char* name;
        std::vector<std::pair<unsigned, uint32_t>> entries;
        const char* text;
    } cases[] = {
        {"a record over the table's entries 0 to 85, rewriting entry 3",
         {{1, 0x8C00}},
         "p 1 9 0\n0 0 0x10 0x01 0\np 3 0 1\n5 6 7\n"},
        {"two patterns on one record", {{2, 0x9000}, {5, 0x9000}}, "p 2 0 1\n9 9 9\np 5 1\n4\n"},
        {"overlapping records, joined",
         {{2, 0x9000}, {5, 0x9002}},
         "p 2 0 1\n9 9 9 9\np 5 0\n4 4\n"},
        {"a record over the sequences", {{4, 0x4000}}, "s 0 1 100 2 200\np 4 1 0\n200 201\n"},
        {"a record out of writable memory after a write", {{7, 0x3FFF}}, "p 1 0 1\n5\np 7\n1\n"},
        {"one cell rewritten again and again", {}, "p 0 3 0\n1\np 0 3\n2\np 0 3\n3\np 0 2\n9 9\n"},
        {"parts before and after a whole record", {}, "p 0 10\n7 7\np 0 0 1\n1\np 0 255\n8\n"},
    };
    for (const auto& c : cases) {
        for (const char* speed : {kHigh, kFull}) {
            BoardSetUp setup;
            setup.speed = speed;
            setup.fill = 99;
            setup.entries = c.entries;
            alike(c.name, c.text, setup);
        }
    }
}

TEST_F(FastLoaderTest, MoreThanWaitsAtOnceLoadsAlike) {
    // More statements, and more bytes, than wait for their table entries at
    // once: what waits goes out part-way, and entries are read again where
    // a later part names them.
    Random r{5};
    std::string text;
    for (int i = 0; i < 2500; ++i) {
        text += "p " + std::to_string(r.below(255)) + " " + std::to_string(r.below(256)) + "\n" +
                std::to_string(r.below(256)) + "\n";
    }
    for (int i = 0; i < 150; ++i) {
        text += "p " + std::to_string(i % 40) + " 0 " + (i % 2 ? "1" : "0") + "\n";
        for (int v = 0; v < 256; ++v) text += std::to_string(r.below(256)) + " ";
        text += "\n";
    }
    for (const char* speed : {kHigh, kFull}) {
        BoardSetUp setup;
        setup.speed = speed;
        setup.fill = 7;
        alike("many statements", text, setup);
        setup.entries = {{3, 0x8C00}, {9, 0x8F00}, {200, 0x9000}};
        alike("many statements, a stray table", text, setup);
    }
}

TEST_F(FastLoaderTest, AnUnconnectedObjectFailsAsLoadPatternFileDoes) {
    // Every command fails: each loader stops at the first statement that
    // sends anything, with the same code and place.
    const char* const texts[] = {
        "s 3 1 100\np 0 0 1\n5 5\n",
        "p 4 2\n9\ns 0 1 100\n",
        "rows 4\ncolumns 4\np 0\n1\n",
        "info 5\np 300\n1\n",  // the file's own fault comes first
        "m 0 0 0\n",           // a map sent at the end
        "config\n",            // nothing to send
    };
    for (const char* text : texts) {
        ASSERT_TRUE(support::writeFile(path, text));
        Outcome out[2];
        for (bool fast : {false, true}) {
            resetLibraryState();
            TestDazzon dz;
            dz.errorLocation = 5;
            out[fast].ok = fast ? dz.LoadPatternFileFast(path.c_str())
                                : dz.LoadPatternFile(path.c_str());
            out[fast].code = dz.GetLastError();
            out[fast].location = dz.errorLocation;
        }
        EXPECT_EQ(out[1].ok, out[0].ok) << text;
        EXPECT_EQ(out[1].code, out[0].code) << text;
        EXPECT_EQ(out[1].location, out[0].location) << text;
    }
}

// ---- Under faults --------------------------------------------------------

// Faults tied to content both loaders send, chosen from what the exact load
// sent without a fault.
struct ContentFault {
    const char* what;
    Injected injected;
    bool sameLocation;  // the content is one statement's in both
};

std::vector<ContentFault> contentFaults(const Outcome& exact, const Outcome& fast, Random& r) {
    std::vector<ContentFault> out;
    const Fault kinds[] = {Fault::status(0x80), Fault::status(0x84),   Fault::ioctlError(EIO),
                           Fault::wrongEcho(7), Fault::replyLength(1), Fault::replyUnchanged()};
    auto kind = [&] { return kinds[r.below(sizeof kinds / sizeof *kinds)]; };
    int configs = 0, mapWrites = 0;
    std::vector<unsigned> slots, entries;
    for (const vboard::Command& c : exact.log) {
        if (c.code == CMD_SET_DISPLAY_CONFIG) ++configs;
        if (touches(c.code, c.data, CMD_WRITE_SRAM, 0x8000, 0x8C00)) ++mapWrites;
        if (touches(c.code, c.data, CMD_WRITE_SRAM, 0x4000, 0x5000)) {
            slots.push_back((transferAddress(c.data) - 0x4000) / 256);
        }
        if (touches(c.code, c.data, CMD_READ_SRAM, 0x8C00, 0x8F00) && transferCount(c.data) == 3) {
            entries.push_back((transferAddress(c.data) - 0x8C00) / 3);
        }
    }
    if (configs > 0) {
        out.push_back({"the configuration command",
                       {[](uint8_t code, const std::vector<uint8_t>&) {
                            return code == CMD_SET_DISPLAY_CONFIG;
                        },
                        kind(), 1 + int(r.below(unsigned(configs)))},
                       true});
    }
    if (mapWrites > 0) {
        out.push_back({"a piece of the LED map",
                       {[](uint8_t code, const std::vector<uint8_t>& d) {
                            return touches(code, d, CMD_WRITE_SRAM, 0x8000, 0x8C00);
                        },
                        kind(), 1 + int(r.below(unsigned(mapWrites)))},
                       true});
    }
    if (!slots.empty()) {
        const uint32_t slot = 0x4000 + 256 * slots[r.below(unsigned(slots.size()))];
        out.push_back({"a sequence record",
                       {[=](uint8_t code, const std::vector<uint8_t>& d) {
                            return touches(code, d, CMD_WRITE_SRAM, slot, slot + 256);
                        },
                        kind()},
                       true});
    }
    if (!entries.empty()) {
        const uint32_t entry = 0x8C00 + 3 * entries[r.below(unsigned(entries.size()))];
        // A read's reply must not be spoiled by its length here: the exact
        // load's 3-byte read and the fast one's longer one take a short reply
        // differently (both ask for the rest).
        Fault f = kind();
        if (f.kind == Fault::kReplyLength) f = Fault::status(0x81);
        out.push_back({"a pattern table entry",
                       {[=](uint8_t code, const std::vector<uint8_t>& d) {
                            return touches(code, d, CMD_READ_SRAM, entry, entry + 3);
                        },
                        f},
                       false});
    }
    // A byte the fast load writes outside the LED map and the sequences, so
    // a pattern's: the exact load writes it too, with its whole record.
    std::vector<uint32_t> bytes;
    for (const vboard::Command& c : fast.log) {
        if (c.code == CMD_WRITE_SRAM && c.data.size() > 5 && transferAddress(c.data) >= 0x8F00) {
            bytes.push_back(transferAddress(c.data) + r.below(transferCount(c.data)));
        }
    }
    if (!bytes.empty()) {
        const uint32_t at = bytes[r.below(unsigned(bytes.size()))];
        out.push_back({"a pattern record byte",
                       {[=](uint8_t code, const std::vector<uint8_t>& d) {
                            return touches(code, d, CMD_WRITE_SRAM, at, at + 1);
                        },
                        kind()},
                       false});
    }
    return out;
}

TEST_F(FastLoaderTest, FaultsOnTheSameContentEndAlike) {
    Random r{31415};
    int failures = 0;
    for (int i = 0; i < 400 && failures < 10; ++i) {
        const Generated g = generate(r);
        BoardSetUp setup = setupFor(r, false);
        const Outcome exact = load(false, g.text, setup);
        const Outcome fast = load(true, g.text, setup);
        for (const ContentFault& f : contentFaults(exact, fast, r)) {
            const Outcome e = load(false, g.text, setup, f.injected);
            const Outcome q = load(true, g.text, setup, f.injected);
            const bool same = e.ok == q.ok && e.code == q.code &&
                              (!f.sameLocation ||
                               (e.location == q.location && sameLoadAccount(e.trace, q.trace)));
            if (!same) ++failures;
            EXPECT_TRUE(same) << "generated " << i << ", a fault on " << f.what << ": result "
                              << int(q.ok) << "/" << int(e.ok) << ", code " << q.code << "/"
                              << e.code << ", errorLocation " << q.location << "/" << e.location
                              << " (fast/exact)";
            EXPECT_EQ(e.ok, 0) << "generated " << i << ": the fault on " << f.what
                               << " was never met";
        }
    }
}

// The text before line `line` (1 for none).
std::string linesBefore(const std::string& text, int32_t line) {
    size_t at = 0;
    for (int32_t l = 1; l < line && at != std::string::npos; ++l) {
        at = text.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    return at == std::string::npos ? text : text.substr(0, at);
}

TEST_F(FastLoaderTest, AFaultAtAnyCommandLeavesAPrefixOfTheFile) {
    Random r{1618};
    int checked = 0, failures = 0;
    for (int i = 0; i < 400 && failures < 10; ++i) {
        const Generated g = generate(r);
        BoardSetUp setup = setupFor(r, false);
        const Outcome clean = load(true, g.text, setup);
        if (!clean.ok || clean.log.empty()) continue;
        const unsigned k = 1 + r.below(unsigned(clean.log.size()));
        const vboard::Command& hit = clean.log[k - 1];
        // The configuration's own commands leave a cell in errorLocation.
        if (hit.code == CMD_SET_DISPLAY_CONFIG ||
            touches(hit.code, hit.data, CMD_WRITE_SRAM, 0x8000, 0x8C00)) {
            continue;
        }
        const Injected at{[](uint8_t, const std::vector<uint8_t>&) { return true; },
                          r.chance(50) ? Fault::status(0x83) : Fault::ioctlError(EIO), int(k)};
        const Outcome failed = load(true, g.text, setup, at);
        ASSERT_EQ(failed.ok, 0);
        // The failing statement is the one beginning on errorLocation's line.
        const auto s = std::find(g.statementLines.begin(), g.statementLines.end(), failed.location);
        ASSERT_NE(s, g.statementLines.end())
            << "generated " << i << ": no statement begins on line " << failed.location;
        const int32_t next = s + 1 == g.statementLines.end() ? 1 << 30 : *(s + 1);
        const Outcome before = load(false, linesBefore(g.text, failed.location), setup);
        const Outcome after = load(false, linesBefore(g.text, next), setup);
        ASSERT_TRUE(before.ok && after.ok) << "generated " << i;
        long stray = -1;
        for (size_t a = 0; a < failed.memory.size() && stray < 0; ++a) {
            if (failed.memory[a] != before.memory[a] && failed.memory[a] != after.memory[a]) {
                stray = long(a);
            }
        }
        if (stray >= 0) ++failures;
        EXPECT_LT(stray, 0) << "generated " << i << ", command " << k << " of " << clean.log.size()
                            << " failing: byte " << stray << " is neither the file's before line "
                            << failed.location << " nor after its statement";
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

// ---- What it costs -------------------------------------------------------

TEST_F(FastLoaderTest, DemonstrationFileInFewCommands) {
    const std::string text = support::readFile(kDemoFile);
    ASSERT_FALSE(text.empty());
    const struct {
        const char* speed;
        size_t most;
    } speeds[] = {{kHigh, 80}, {kFull, 180}};
    for (const auto& s : speeds) {
        BoardSetUp setup;
        setup.speed = s.speed;
        const Outcome fast = load(true, text, setup);
        ASSERT_EQ(fast.ok, 1);
        EXPECT_LE(fast.log.size(), s.most) << "at speed " << s.speed;
        alike("the demonstration file", text, setup);
    }
}

// Commands per statement kind, as the header gives them, at both speeds.
TEST_F(FastLoaderTest, EachStatementKindCostsWhatTheHeaderSays) {
    // Each file configures 1536 one-byte cells (64 x 24) or 512 RGB cells
    // (32 x 48), which the board packs into records of 1536 bytes (that of
    // pattern 2 lies within one page), and then has one statement.
    const std::string single = "rows 64\ncolumns 24\nrgbmode 0\n";
    const std::string colour = "rows 32\ncolumns 48\nrgbmode 1\n";
    auto nines = [](unsigned n) {
        std::string t;
        for (unsigned i = 0; i < n; ++i) t += "9 ";
        return t + "\n";
    };
    std::string steps = "s 0";
    for (int i = 0; i < 127; ++i) steps += " 1 100";
    const struct {
        const char* what;
        std::string text;
        size_t exactHigh, exactFull, fastHigh, fastFull;
    } cases[] = {
        // A lookup, reads unless from zero, writes; or one table read and
        // the bytes that change.
        {"a 254-step sequence", single + steps + "\n", 2, 5, 2, 5},
        {"a whole record from zero", single + "p 2 0 1\n" + nines(1536), 1 + 7, 1 + 28, 1 + 7,
         1 + 28},
        {"a whole record over what it holds", single + "p 2\n" + nines(1536), 1 + 7 + 7,
         1 + 27 + 28, 1 + 7, 1 + 28},
        {"one cell", single + "p 2 700\n" + nines(1), 1 + 7 + 7, 1 + 27 + 28, 1 + 1, 1 + 1},
        {"64 cells", single + "p 2 100\n" + nines(64), 1 + 7 + 7, 1 + 27 + 28, 1 + 1, 1 + 2},
        {"a whole RGB record from zero", colour + "p 2 0 1\n" + nines(1536), 1 + 7, 1 + 28, 1 + 7,
         1 + 28},
        {"30 RGB cells", colour + "p 2 10\n" + nines(90), 1 + 7 + 7, 1 + 27 + 28, 1 + 1, 1 + 2},
    };
    for (const auto& c : cases) {
        for (const char* speed : {kHigh, kFull}) {
            const bool high = speed == kHigh;
            // The configuration first: 13 / 56 LED map writes and command 70.
            const size_t configuration = high ? 14 : 57;
            BoardSetUp setup;
            setup.speed = speed;
            const Outcome exact = load(false, c.text, setup);
            const Outcome fast = load(true, c.text, setup);
            ASSERT_EQ(exact.ok, 1) << c.what;
            ASSERT_EQ(fast.ok, 1) << c.what;
            EXPECT_EQ(exact.log.size(), configuration + (high ? c.exactHigh : c.exactFull))
                << c.what << ", LoadPatternFile at speed " << speed;
            EXPECT_EQ(fast.log.size(), configuration + (high ? c.fastHigh : c.fastFull))
                << c.what << ", LoadPatternFileFast at speed " << speed;
        }
    }
}

}  // namespace
