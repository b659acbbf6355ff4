// SPDX-License-Identifier: MIT
// What users feel: the board commands of the demonstration file, a large
// realistic file and the operations users repeat (a clock tick of eight
// digits, one frame of live scrolling, a full board load), by the exact
// path and the fast one, at both USB speeds, with the bus time they mean
// and the fewest commands the fast path's rules allow. Goals: the
// demonstration file in at most 80 / 180 commands, and every fast figure
// within 5 % of its minimum.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "command_audit.h"
#include "pattern_texts.h"

namespace bench {
namespace {

const char* const kDemoFile = DAZZON_SOURCE_DIR "/examples/rgbeval_patt.dat";
constexpr size_t kRealisticBytes = size_t(1) << 20;
constexpr uint8_t kPattern = 1;  // its record lies in one page
constexpr uint32_t kRecord = 1536;
constexpr uint32_t kDigitBytes = 64;  // 8 digits of 8 cells, single colour

// The bus time model: a command's request and its reply take one
// (micro)frame of the USB bus, 125 us at high speed and 1 ms at full
// speed; the bytes are too few to add to it, the host's work (about 50 ns a
// command) is left out.
double busMillis(unsigned commands, const char* speed) {
    return commands * (speed == std::string(kHighSpeed) ? 0.125 : 1.0);
}

struct Figure {
    const char* name;
    bool configured;  // runs on the largest single-colour configuration
    std::function<bool(Dazzon&)> exact;
    std::function<bool(Dazzon&)> fast;
    std::function<unsigned(vboard::Board&, const char* speed, std::string*)> minimum;
    unsigned mostHigh = 0, mostFull = 0;  // a cap of its own, 0 for none
};

const unsigned char* frame() {
    static unsigned char values[kRecord];
    for (uint32_t i = 0; i < kRecord; ++i) values[i] = static_cast<unsigned char>(i * 13);
    return values;
}

unsigned recordMinimum(vboard::Board& board, const char* speed, uint32_t offset, uint32_t bytes,
                       std::string* detail) {
    const uint32_t addr = board.patternAddress(kPattern) + offset;
    *detail = "lookup + " + std::to_string(bytes) + "-byte write";
    return 1 + transferCommands(addr, bytes, writeChunk(speed));
}

// Each pattern of the largest single-colour configuration written whole
// from zero, after 16 sequences: everything the board can hold.
std::string fullBoardText() {
    std::string t = "rows 64\ncolumns 24\nrgbmode 0\ndisplays 1\nnumdigits 8\n";
    for (unsigned s = 0; s < 16; ++s) {
        t += "s " + std::to_string(s);
        for (unsigned k = 0; k < 8; ++k) t += " " + std::to_string((s * 8 + k) % 61) + " 500";
        t += "\n";
    }
    for (unsigned p = 0; p < 61; ++p) {
        t += "p " + std::to_string(p) + " 0 1\n";
        for (unsigned c = 0; c < kRecord; ++c) {
            t += std::to_string((c * 7 + p) % 256) + (c % 32 == 31 ? "\n" : " ");
        }
    }
    return t;
}

const TempFile& realisticFile() {
    static TempFile file(realisticPatternText(kRealisticBytes));
    return file;
}

const TempFile& fullBoardFile() {
    static TempFile file(fullBoardText());
    return file;
}

std::function<bool(Dazzon&)> loadWith(bool fast, std::function<std::string()> path) {
    return [=](Dazzon& dz) {
        const std::string p = path();
        return (fast ? dz.LoadPatternFileFast(p.c_str()) : dz.LoadPatternFile(p.c_str())) == 1;
    };
}

std::function<unsigned(vboard::Board&, const char*, std::string*)>
fileMinimum(std::function<std::string()> path) {
    return [=](vboard::Board& board, const char* speed, std::string* detail) {
        return changedBytesMinimum(path(), board, speed, detail);
    };
}

const std::vector<Figure>& figures() {
    static const auto demo = [] { return std::string(kDemoFile); };
    static const auto realistic = [] { return realisticFile().path; };
    static const auto full = [] { return fullBoardFile().path; };
    static const std::vector<Figure> all = {
        {"the demonstration file", false, loadWith(false, demo), loadWith(true, demo),
         fileMinimum(demo), 80, 180},
        {"a realistic file of 1 MiB", false, loadWith(false, realistic), loadWith(true, realistic),
         fileMinimum(realistic)},
        {"a clock tick: 8 digits (WriteDigitString / UpdateDigitString)", true,
         [](Dazzon& dz) {
             static const unsigned char text[] = "12345678";
             return dz.WriteDigitString(kPattern, 0, 8, text, 200) == 1;
         },
         [](Dazzon& dz) {
             static const unsigned char text[] = "12345678";
             return dz.UpdateDigitString(kPattern, 0, 8, text, 200) == 1;
         },
         [](vboard::Board& board, const char* speed, std::string* detail) {
             return recordMinimum(board, speed, 0, kDigitBytes, detail);
         }},
        {"a frame of live scrolling: a whole pattern (WritePattern from zero / UpdatePattern)",
         true,
         [](Dazzon& dz) { return dz.WritePattern(kPattern, 0, kRecord - 1, frame(), true) == 1; },
         [](Dazzon& dz) { return dz.UpdatePattern(kPattern, 0, kRecord - 1, frame()) == 1; },
         [](vboard::Board& board, const char* speed, std::string* detail) {
             return recordMinimum(board, speed, 0, kRecord, detail);
         }},
        {"a full board load: 16 sequences, 61 patterns of 1536 bytes", false, loadWith(false, full),
         loadWith(true, full), fileMinimum(full)},
    };
    return all;
}

// Board commands of one run of op, on a fresh board at the speed (which
// stays in place for the minimum to read its table).
unsigned commandsOf(const Figure& f, const std::function<bool(Dazzon&)>& op, const char* speed,
                    bool* ok, vboard::Board** boardOut) {
    BenchDazzon dz;
    vboard::Board& board = connectBoard(dz, speed);
    *boardOut = &board;
    if (f.configured && !configureLargest(dz)) {
        *ok = false;
        return 0;
    }
    board.log.clear();
    *ok = op(dz);
    return unsigned(board.log.size());
}

std::string commandsAndTime(unsigned commands, const char* speed) {
    return std::to_string(commands) + " (" + fixed(busMillis(commands, speed), 1) + " ms)";
}

}  // namespace

void runLoadFigures() {
    std::printf("== Board commands and bus time (125 us a command at high speed, 1 ms at full)\n");
    std::printf("%-86s %-5s %16s %16s %16s\n", "operation", "speed", "exact path", "fast path",
                "fast minimum");
    for (const Figure& f : figures()) {
        for (const char* speed : {kHighSpeed, kFullSpeed}) {
            bool exactOk = false, fastOk = false;
            vboard::Board* board = nullptr;
            const unsigned exact = commandsOf(f, f.exact, speed, &exactOk, &board);
            const unsigned fast = commandsOf(f, f.fast, speed, &fastOk, &board);
            std::string detail;
            const unsigned least = f.minimum(*board, speed, &detail);
            std::printf("%-86s %-5s %16s %16s %16s\n", f.name, speedName(speed),
                        commandsAndTime(exact, speed).c_str(), commandsAndTime(fast, speed).c_str(),
                        commandsAndTime(least, speed).c_str());
            const unsigned cap = speed == std::string(kHighSpeed) ? f.mostHigh : f.mostFull;
            const bool ok = exactOk && fastOk;
            // Below its minimum, the minimum would be wrong.
            const bool near = fast >= least && fast <= least + least / 20;
            std::string goal = "<= " + std::to_string(least + least / 20) + " (5 % over " +
                               std::to_string(least) + ": " + detail + ")";
            if (cap != 0) goal = "<= " + std::to_string(cap) + " and " + goal;
            addGoal("4 commands, fast path: " + std::string(f.name) + ", " + speedName(speed),
                    std::to_string(fast) + (ok ? "" : " (call failed)"), goal,
                    ok && near && (cap == 0 || fast <= cap));
        }
    }
    std::printf("\n");
}

}  // namespace bench
