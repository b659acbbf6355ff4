// SPDX-License-Identifier: MIT
// Follows a pattern file's statements as the library's loader carries them
// out, with the limits that the display configuration, the LED map builder
// and the pattern and sequence writers apply, to say where and why a load
// fails: the token at fault, the statement that set a value refused when the
// configuration is sent, counts given and wanted, and how a token that runs
// into another was read. The library's own load stays the judge of whether
// and with which code a file fails; a tool reports this reading only where
// it names the same code.
#ifndef DAZZON_TOOLS_LOAD_MODEL_H
#define DAZZON_TOOLS_LOAD_MODEL_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pattern_reader.h"

namespace dztool {

struct Note {
    Position at;
    std::string message;
};

struct Fault {
    int32_t code = 0;
    Position at;
    std::string message;  // without the code
    std::string hint;     // said after the code ("did you mean ...?")
    std::vector<Note> notes;
    int32_t errorLocation = 0;  // what the library leaves in errorLocation
};

// A setting of the configuration and the statement that gave it.
struct Setting {
    int32_t value = 0;
    bool given = false;
    Position keyword;
    Position valueAt;
    std::string raw;  // the value as written
};

// Where the configuration was last sent, and the digit settings it carried.
struct SendPoint {
    bool sent = false;
    bool atEnd = false;
    Position at;
    Setting digitBase, numDigits;
};

class LoadModel {
public:
    LoadModel();
    // Reads every statement (or up to the first fault). Called for every
    // statement carried out without a fault.
    std::function<void(const Statement&)> onStatement;
    // Called where a keyword runs into the number before it ("2S5"), which
    // a person reads as one number.
    std::function<void(const Note&)> onMisread;
    // True when the model finds no fault.
    bool run(StatementReader& reader);
    const Fault& fault() const { return fault_; }
    const SendPoint& lastSend() const { return lastSend_; }
    int64_t configurationsSent() const { return sends_; }

private:
    struct Display;  // the library-wide display state as the model sees it
    bool carryOut(const Statement& st);
    bool configKeyword(const Statement& st);
    bool mapStatement(const Statement& st);
    bool sendConfiguration(const Position& at, bool atEnd);
    bool buildMap(const Position& sendAt, int32_t length);
    void writeDefaultMap(int32_t leds, bool rgb, int32_t columns);
    bool argumentRefused(const Position& at, const Setting& geometry, const Position& geometryAt,
                         const std::string& shape);
    bool pattern(const Statement& st);
    bool sequence(const Statement& st);
    bool fail(int32_t code, const Position& at, const std::string& message);
    void note(const Position& at, const std::string& message);
    void sendNote();
    void valueNote(const Setting& s);
    void misreadNotes(const Statement& st, const Number* number);
    bool keywordMisread(const Statement& st, Note* out) const;
    Setting& setting(int keyword);

    Fault fault_;
    int32_t errorLocation_ = 1;
    Setting settings_[8];
    int32_t mapEntrySize_ = 5;
    std::vector<uint16_t> ledmap_;  // the working array
    std::vector<Position> origin_;  // where each word of it came from
    std::vector<char> originWord_;  // the map keyword that wrote it, as written
    int32_t logicalCell_ = 0, maxLogicalCell_ = -1;
    bool configChanged_ = false, mapChanged_ = false;
    int32_t gatheredEntrySize_ = 5;  // entry size when the map began
    bool mapChangedAtSend_ = false;
    // Display state in force (load-time values until a configuration).
    int32_t maxLogicalCells_ = 256, cellsDefined_ = 256, patternSize_ = 256, maxPatterns_ = 255;
    bool rgb_ = false;
    int32_t planes_ = 3, rows_ = 16, columns_ = 16;
    Position sendAt_;
    bool sendAtEnd_ = false;
    SendPoint lastSend_;
    int64_t sends_ = 0;
    bool previousNumber_ = false;  // the statement before ended with a number
    Number previous_;              // that number
};

// A token in quotes as messages show it; control bytes are shown as \xNN so
// that none reaches a terminal.
std::string quoteToken(const std::string& text);

// A 0x number whose text holds more than its hexadecimal digits, or none
// ("0x1fq" reads as 31, "0x" as 0).
bool hexMisread(const std::string& raw);

// "did you mean 'columns'?" material: the keyword nearest to a word, or "".
std::string nearestKeyword(const std::string& word);

}  // namespace dztool

#endif
