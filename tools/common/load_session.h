// SPDX-License-Identifier: MIT
// A pattern file loaded the way a client loads it, through the library's
// LoadPatternFile, onto a virtual board at power-on, while the tools'
// reader reads the very bytes the loader takes (the input is read once, as
// it comes, with no copy): then what the loader noted of each statement it
// carried out and of the one it stopped at, each placed in the text.
//
// The library decides everything here; the reader only finds where each
// statement the loader names stands and how it was written. The library's
// state is process-wide, so one session runs at a time in a process (a new
// one starts from the library's state at load).
#ifndef DAZZON_TOOLS_LOAD_SESSION_H
#define DAZZON_TOOLS_LOAD_SESSION_H

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "pattern_reader.h"
#include "virtual_board.h"

namespace dztool {

struct Note {
    Position at;
    std::string message;
};

// A place in the file and what is wrong there.
struct Finding {
    int32_t code = 0;
    Position at;
    std::string message;  // without the code
    std::string hint;     // said after the code ("did you mean ...?")
    std::vector<Note> notes;
};

// A configuration setting and the statement that gave it.
struct Setting {
    bool given = false;
    uint64_t statement = 0;
    Position keyword;  // where that statement's keyword stands
    Token value;       // its value as written
};

// The statement that wrote a cell's entry of the LED map being gathered.
struct MapOrigin {
    uint64_t statement = 0;  // 0: none
    Position at;
    char letter = 0;    // its keyword as written
    int32_t words = 0;  // words of the entry it wrote: cell, type, locations
};

// Where a configuration was sent, and the digit settings it carried.
struct SendPoint {
    bool sent = false;
    bool atEnd = false;  // else before the statement at `at`
    Position at;
    bool defaultMap = false;
    int32_t digitBase = 0;
    int32_t numDigits = 0;
    Setting digitBaseSetting, numDigitsSetting;
};

// A statement the loader has carried out, as it did it.
struct CarriedOut {
    const Statement* text = nullptr;      // as read; null if the reader lost it
    const Statement* previous = nullptr;  // the statement before, as read
    int keyword = -1;                     // the library's number; -1 before the first
    const int32_t* values = nullptr;      // its numbers as the loader took them (the kept ones)
    int64_t count = 0;
    int32_t headerCount = 0;              // "p"
    bool rgbMode = false;                 // the colour mode of the configuration in force
    int32_t mapCell = 0;                  // map statements: the cell mapped
    const MapOrigin* replaced = nullptr;  // and the entry of this map it replaces
};

// A configuration the loader has sent.
struct Sent {
    const SendPoint* point = nullptr;
    const vboard::Board* board = nullptr;  // which has just received it
    bool rgb = false;                      // sent in RGB mode
    // The LED map of the file that went with it (none with the default
    // map): the entry size it was gathered with, its first statement and
    // the statement of each cell, by cell as gathered.
    int32_t gatheredEntryWords = 0;
    const MapOrigin* firstMapStatement = nullptr;
    const std::vector<MapOrigin>* origins = nullptr;
};

struct LoadOutcome {
    bool connected = false;  // the library reached the virtual board
    bool ok = false;         // LoadPatternFile returned 1
    int32_t code = 0;        // GetLastError() after the load
    int32_t errorLocation = 0;
    vboard::Board* board = nullptr;
    // The input: errno of a failed read, the bound it passed, or a
    // regular file whose size or modification time moved while it was
    // read (what was read is then not the file).
    int readError = 0;
    bool tooLarge = false;
    bool changed = false;
};

class LoadSession {
public:
    // Bound of a non-regular input (a pipe, a terminal, a device) when none
    // is given: far above any file that describes the board's 128 KiB.
    static constexpr uint64_t kDefaultInputLimit = uint64_t{64} << 20;

    // Called as the loader goes, inside LoadPatternFile.
    std::function<void(const CarriedOut&)> onStatement;
    std::function<void(const Sent&)> onSent;

    // Loads what `fd` gives from where it stands: a regular file whole, any
    // other input up to `limit` bytes (tooLarge past them; 0: no bound).
    LoadOutcome load(int fd, uint64_t limit);

    // After a load that failed: the failure, placed and explained.
    Finding failure() const;

    // What the load gathered.
    const Setting& setting(int keyword) const { return settings_[keyword]; }
    const SendPoint& lastSend() const { return lastSend_; }
    Position endPosition() const { return reader_.lexer().endPosition(); }

    // The loader's callbacks (public for the C trampolines only).
    long readForLoader(char* buffer, std::size_t size);
    void statementCarriedOut();
    void configurationSent();

private:
    struct Failure;
    void readAhead();
    Statement* take(uint64_t ordinal);
    const Statement* failingStatement() const;

    int fd_ = -1;
    bool regular_ = true;
    uint64_t limit_ = 0;
    uint64_t taken_ = 0;  // bytes handed to the loader
    bool ended_ = false;
    LoadOutcome outcome_;
    StatementReader reader_{[this](Statement& s) { pending_.push_back(std::move(s)); }};
    std::deque<Statement> pending_;  // read, not yet carried out
    Statement previous_;             // the last one carried out
    bool havePrevious_ = false;
    Setting settings_[8];
    std::vector<MapOrigin> origins_;  // by cell of the map being gathered
    MapOrigin firstMapStatement_;
    int64_t maps_ = 0;
    SendPoint lastSend_;
};

}  // namespace dztool

#endif
