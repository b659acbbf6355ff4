// SPDX-License-Identifier: MIT
// A failed load told in words: the loader's note of where it stopped (the
// site of the failure, the statement and the number at fault, the
// configuration being sent) and its code say what failed; the reader's text
// says where that stands and how it was written; the values are the ones
// the library holds after the load. Nothing here decides whether or why a
// load fails.
#include <string>

#include "config/display_limits.h"
#include "load_session.h"
#include "loader/loader_state.h"
#include "retcode_names.h"
#include "token_readings.h"

namespace dztool {

namespace {

// The short names keep the message expressions below readable. The number helper takes 64 bits, so
// 32-bit values, signed or not, and widened products print without loss.
std::string q(const std::string& text) { return quoteToken(text); }
std::string n(int64_t v) { return std::to_string(v); }
std::string values(int64_t count) { return count == 0 ? "none given" : n(count) + " given"; }

std::string piece(const Token& t) { return tokenPiece(t); }

// What some editors put before the first byte of a UTF-8 text.
const char kByteOrderMark[] = "\xEF\xBB\xBF";

// Covers just the three settings listed in kRefusals, whose keywords are the ones that sending()
// passes in.
const char* settingName(int keyword) {
    switch (keyword) {
    case KW_ROWS: return "rows";
    case KW_COLUMNS: return "columns";
    case KW_DISPLAYS: return "display planes";
    default: return "";
    }
}

// What SetDisplayConfig takes of each setting it refuses.
struct Refusal {
    int32_t code;
    int keyword;
    int32_t most;
};
// sending() looks the failure code up here; a new row also needs a name in settingName and a case
// in the choice of the held value there.
const Refusal kRefusals[] = {
    {RC_BAD_PLANES, KW_DISPLAYS, DISPLAY_MAX_PLANES},
    {RC_BAD_ROWS, KW_ROWS, DISPLAY_MAX_ROWS},
    {RC_BAD_COLUMNS, KW_COLUMNS, DISPLAY_MAX_COLUMNS},
};

// The loader's bound of a configuration keyword's value.
int32_t upperBound(int keyword) {
    switch (keyword) {
    case KW_ROWS: return LP_MAX_ROWS;
    case KW_COLUMNS: return LP_MAX_COLUMNS;
    case KW_DISPLAYS: return LP_MAX_DISPLAYS;
    case KW_TRANSPOSE: return LP_MAX_TRANSPOSE;
    default: return LP_MAX_NUMDIGITS;
    }
}

}  // namespace

// The statement at fault as far as the loader took it: its numbers, the
// last of them, and the token after them.
struct StatementView {
    // Null when the reader's statement cannot be matched to the loader's; the explanations that
    // need a statement then give up.
    const Statement* st = nullptr;
    // Counts the numbers before the first token that is no number, so it can be smaller than the
    // reader's own count.
    int64_t count = 0;
    const Token* last = nullptr;
    const Token* ender = nullptr;  // null at the end of the text
};

// Builds one finding for failure(). The methods that explain return true only after fail() has set
// a place and message; on false, failure() drops whatever was gathered here and falls back to a
// general sentence. It keeps a reference to the session, so it must not outlive it.
struct LoadSession::Failure {
    const LoadSession& s;
    Finding f;
    StatementView view;
    // Where the configuration goes out: the end of the text or the word of the failing statement.
    // It stays a default position when neither is known, and explain() then refuses to place a
    // sending failure.
    Position sendAt;

    explicit Failure(const LoadSession& session) : s(session) {}

    void fail(const Position& at, const std::string& message) {
        f.at = at;
        f.message = message;
    }
    void note(const Position& at, const std::string& message) {
        f.notes.push_back(Note{at, message});
    }
    const Setting& setting(int keyword) const { return s.settings_[keyword]; }
    // A setting's value as written, or the one the loader holds.
    std::string shown(int keyword, int64_t held) const {
        // The written form is preferred so that the message quotes what stands in the file; the
        // held value serves for settings the file never gives.
        const Setting& st = setting(keyword);
        return st.given ? q(st.value.raw) : n(held);
    }
    // Returns null outside the reader's list, so callers may pass -1 for "the number before the
    // first". The bound is the list and not view.count, which lets word() look at a following
    // token that is not a number.
    const Token* number(int64_t i) const {
        if (view.st == nullptr || i < 0 || i >= int64_t(view.st->numbers.size())) return nullptr;
        return &view.st->numbers[std::size_t(i)];
    }

    void sendNote() {
        note(sendAt, loadTrace.atEnd ? "the configuration is sent at the end of the file"
                                     : "the configuration is sent here, before this statement");
    }
    // Adds how the written value reads when that is not plain, and what became of it: if the text
    // reads as 300 but the library holds 44, the note ends with "and kept as 44". Settings that
    // the file never gives get no note, as there is nothing to point at.
    void valueNote(int keyword, int64_t held) {
        const Setting& st = setting(keyword);
        if (!st.given) return;
        const std::string reading = numberReading(st.value);
        int32_t value = 0;
        numberValue(st.value, &value);
        if (!reading.empty())
            note(st.value.at, reading + (value != held ? " and kept as " + n(held) : ""));
        Position at;
        const std::string separator = separatorReading(st.value, nullptr, &at);
        if (!separator.empty()) note(at, separator);
    }

    // A number glued to the keyword after it ("2S5").
    void keywordMisread() {
        if (view.st == nullptr) return;
        Note glued;
        if (gluedKeywordNote(*view.st, s.havePrevious_ ? &s.previous_ : nullptr, view.count > 0,
                             &glued.message, &glued.at)) {
            f.notes.push_back(glued);
        }
    }

    // Collects the ways in which the text may read differently from what its writer meant. Pass
    // the token at fault to have its reading noted too, or null when no single number is to blame.
    void misreadNotes(const Token* value) {
        keywordMisread();
        // For "5S" the last number is 5 and the ender S, glued to it, so the note quotes the two
        // together and then shows them apart.
        if (view.ender != nullptr && view.ender->gluedBefore && view.count > 0 &&
            view.last != nullptr) {
            note(view.last->at, q(view.last->raw + view.ender->raw) + " is read as " +
                                    piece(*view.last) + " followed by " + piece(*view.ender));
        }
        if (value != nullptr) {
            const std::string reading = numberReading(*value);
            if (!reading.empty()) note(value->at, reading);
        }
        // The first number whose separators change what it reads as.
        for (int64_t i = 0; view.st != nullptr && i < view.count; ++i) {
            // The reader's list may end before the count does, and a null token ends the search.
            const Token* t = number(i);
            if (t == nullptr) break;
            Position at;
            const std::string separator = separatorReading(*t, number(i - 1), &at);
            if (separator.empty()) continue;
            note(at, separator);
            break;
        }
    }

    bool explain(int32_t code);
    bool word();
    bool badNumber();
    bool statement(int32_t code);
    bool configKeyword(int32_t code);
    bool mapStatement(int32_t code);
    bool pattern(int32_t code);
    bool sequence(int32_t code);
    bool patternRecord(int32_t code);
    bool sequenceRecord(int32_t code);
    bool sending(int32_t code);
    bool configuration(int32_t code);
    bool ledMap(int32_t code);
};

// Matches the reader's statement with the loader's trace, narrows the view to the numbers the
// loader took, and lets explain() choose the wording by the site of the failure. If nothing can be
// placed, the result still carries the code with its general sentence, the loader's error location
// if there is one, and a note saying so.
Finding LoadSession::failure() const {
    Failure x(*this);
    x.f.code = outcome_.code;
    const Statement* st = failingStatement();
    // The reader's statement is the loader's when its word begins on the
    // line where the loader read it.
    if (st != nullptr && st->ordinal > 0 && st->word.at.line != loadTrace.keywordLine) st = nullptr;
    x.view.st = st;
    if (st != nullptr) {
        x.view.count = st->count;
        x.view.last = st->count > 0 ? &st->last : nullptr;
        x.view.ender = st->endOfText ? nullptr : &st->ender;
        // The loader reads no further than a token that is no number.
        for (std::size_t i = 0; i < st->numbers.size(); ++i) {
            // With the tokens 1 2 x 4, the token x at index 2 makes the count 2, the last number 2
            // and the ender x. The 4 is left out of every count in the messages.
            int32_t value;
            if (numberValue(st->numbers[i], &value)) continue;
            x.view.count = int64_t(i);
            x.view.last = i > 0 ? &st->numbers[i - 1] : nullptr;
            x.view.ender = &st->numbers[i];
            break;
        }
    }
    // At the end of the text there is no statement to point at, so the end itself is tested first.
    x.sendAt = loadTrace.atEnd ? endPosition() : st != nullptr ? st->word.at : Position{};
    if (x.explain(outcome_.code)) return x.f;

    Finding unplaced;
    unplaced.code = outcome_.code;
    unplaced.message = retCodeSentence(outcome_.code);
    if (outcome_.errorLocation > 0)
        unplaced.message += " (the loader's error location is " + n(outcome_.errorLocation) + ")";
    unplaced.notes.push_back(
        Note{Position{}, "the reading of the text does not place this failure"});
    return unplaced;
}

// The site decides which method words the failure, and the code only selects within it: the same
// code, such as RC_OUT_OF_RANGE, reads differently for a statement and for a record.
bool LoadSession::Failure::explain(int32_t code) {
    switch (loadTrace.site) {
    case LOAD_FAILED_WORD: return word();
    case LOAD_FAILED_NUMBER: return badNumber();
    case LOAD_FAILED_STATEMENT: return statement(code);
    case LOAD_FAILED_RECORD:
        // A record failure that is not a pattern's is taken as a sequence's.
        return loadTrace.keyword == KW_PATTERN ? patternRecord(code) : sequenceRecord(code);
    case LOAD_FAILED_DEFAULT_MAP:
    case LOAD_FAILED_MAP_LENGTH:
    case LOAD_FAILED_CONFIG: return sendAt.line > 0 && sending(code);
    default: return false;
    }
}

bool LoadSession::Failure::word() {
    const Statement* st = view.st;
    // Without a word made of letters there is no keyword to quote, and the failure stays unplaced.
    if (st == nullptr || st->word.cls != TokenClass::kLetter) return false;
    const Token& w = st->word;
    fail(w.at, w.tooLong ? "a word of more than " + n(kTokenMaxLength) + " bytes, " +
                               q(w.raw.substr(0, 16) + "...") + ", is no keyword"
                         : "unknown keyword " + q(w.raw));
    // A word that is too long gets no suggestion, and its quotation is cut to 16 bytes to keep the
    // message short.
    const std::string near = w.tooLong ? "" : nearestKeyword(w.text);
    if (!near.empty()) f.hint = "did you mean " + q(near) + "?";
    misreadNotes(nullptr);
    // A word cut short by a byte that is neither letter nor digit ("ro\xA5ws").
    const Token* next = number(0);
    if (!w.tooLong && next != nullptr && next->gluedBefore && next->cls == TokenClass::kOther)
        note(w.at,
             q(w.raw + next->raw) + " is read as " + piece(w) + " followed by " + piece(*next));
    return true;
}

bool LoadSession::Failure::badNumber() {
    const Token* t = number(loadTrace.numberIndex);
    // The loader's index is trusted only if the reader has a token there on the same line;
    // otherwise the message could blame the wrong one.
    if (t == nullptr || t->at.line != loadTrace.tokenLine) return false;
    // The mark counts only in the very first token. The same bytes later in the text are reported
    // as an ordinary bad number.
    if (t->index == 0 && t->raw.compare(0, 3, kByteOrderMark) == 0) {
        fail(t->at, "the file begins with a byte order mark (" + q(kByteOrderMark) +
                        "), which is not a number: the file must be saved without it");
    } else {
        fail(t->at, t->tooLong ? "a number of more than " + n(kTokenMaxLength) + " bytes, " +
                                     q(t->raw.substr(0, 16) + "...")
                               : q(t->raw) + " is not a number");
    }
    // The statement as the loader took it: up to the bad number.
    view.count = loadTrace.numberIndex;
    // An index of 0 asks for number -1 and gives null, which stands for a statement with no good
    // number before the bad one.
    view.last = number(view.count - 1);
    view.ender = t;
    misreadNotes(nullptr);
    return true;
}

bool LoadSession::Failure::statement(int32_t code) {
    // The reader's count must equal the loader's, since the messages mix tokens from the reader
    // with values from numerics_array and both must speak of the same numbers.
    if (view.st == nullptr || view.st->ordinal == 0 || view.count != countNumerics) return false;
    const int kw = loadTrace.keyword;
    // The range tests here and below depend on the order of the KW_ constants: the configuration
    // keywords must stay together between KW_ROWS and KW_NUMDIGITS, and the map keywords between
    // KW_RGB_MAP and KW_MONO_MAP.
    if (kw >= KW_ROWS && kw <= KW_NUMDIGITS) return configKeyword(code);
    if (kw >= KW_RGB_MAP && kw <= KW_MONO_MAP) return mapStatement(code);
    if (kw != KW_SEQUENCE && kw != KW_PATTERN) return false;
    const std::string w = q(view.st->word.raw);
    // Handled before sequence() and pattern(), which use the first number.
    if (view.count == 0) {
        fail(view.st->word.at,
             kw == KW_SEQUENCE
                 ? w + " takes a sequence number and pattern and duration pairs, none given"
                 : w + " takes a header line (pattern number, first cell, start-from-zero flag) "
                       "and data values, none given");
        misreadNotes(nullptr);
        return true;
    }
    return kw == KW_SEQUENCE ? sequence(code) : pattern(code);
}

bool LoadSession::Failure::configKeyword(int32_t code) {
    const Token& w = view.st->word;
    if (code == RC_FILE_VALUE_COUNT) {
        fail(w.at, q(w.raw) + " takes 1 value, " + values(view.count));
        misreadNotes(nullptr);
        return true;
    }
    const Token* v = number(0);
    if (code != RC_FILE_VALUE_RANGE || v == nullptr) return false;
    // The message shows the value the loader took, while the token gives the place;
    // misreadNotes(v) then explains any difference between the two.
    const int32_t value = numerics_array[0];
    if (loadTrace.keyword == KW_RGBMODE) {
        fail(v->at, q(w.raw) + " takes 0 or 1, not " + n(value));
    } else {
        fail(v->at,
             q(w.raw) + " takes at most " + n(upperBound(loadTrace.keyword)) + ", not " + n(value));
    }
    misreadNotes(v);
    return true;
}

bool LoadSession::Failure::mapStatement(int32_t code) {
    const Token& w = view.st->word;
    const std::string kw = q(w.raw);
    if (code == RC_FILE_VALUE_COUNT && view.count == 0) {
        fail(w.at, kw + " takes the plane, row and column of each LED, none given");
        return true;
    }
    // The cell number is optional, so it is recognised by the surplus: 10 numbers with 9 locations
    // include one, 9 numbers with 9 locations do not.
    const bool cellGiven = view.count - loadTrace.mapLocations == 1;
    const bool rgbMode = LPMode == 1;
    if (code == RC_FILE_VALUE_RANGE) {
        // The limit follows the mode in force when the statement was read, not the one the
        // configuration is later sent with.
        const int32_t limit = rgbMode ? MAX_RGB_CELLS : MAX_LOGICAL_CELLS;
        const Token* cell = number(0);
        if (loadTrace.numberIndex == 0 && cell == nullptr) return false;
        // Index 0 means that the cell number was written in the statement, so the number itself is
        // marked. Otherwise the cell was implied, and the keyword is marked with the cell the
        // loader had reached.
        fail(loadTrace.numberIndex == 0 ? cell->at : w.at,
             (loadTrace.numberIndex == 0 ? "logical cell " + q(cell->raw)
                                         : kw + " maps logical cell " + n(loadTrace.mapCell)) +
                 ", which is out of range: cells run from 0 to " + n(limit - 1) +
                 (rgbMode ? " in RGB mode" : " in single-colour mode"));
        return true;
    }
    if (code == RC_NOT_RGB_MODE) {
        fail(w.at, kw + " gives a cell " + (loadTrace.keyword == KW_RGB_MAP ? "three" : "two") +
                       " LEDs, which needs RGB mode ('rgbmode 1' before the map)");
        return true;
    }
    if (code != RC_FILE_VALUE_COUNT) return false;
    // An entry begins with two words, the cell and its type, and the rest holds locations: an
    // entry of 5 words leaves 3, room for one LED.
    const int32_t room = map_entry_size - 2;
    std::string message = kw + " takes " +
                          (room == 3 ? std::string("3 location values (plane, row, column)")
                                     : "3 to 9 location values (plane, row, column of each LED)");
    if (cellGiven) message += " after its cell number";
    fail(w.at, message + ", " + values(loadTrace.mapLocations));
    misreadNotes(nullptr);
    return true;
}

bool LoadSession::Failure::pattern(int32_t code) {
    const Token& w = view.st->word;
    const std::string kw = q(w.raw);
    const int64_t h = loadTrace.headerCount;
    if (code == RC_FILE_VALUE_COUNT) {
        // The header ends at the first line end after a number, so a count of 0 means that no
        // number was followed by one; that needs other words than a header that is too long.
        if (h == 0) {
            fail(w.at, kw + " needs a header line: the numbers up to the first line end are its "
                            "header (1 to 3 values), but none of its numbers ends a line");
        } else {
            fail(w.at, "the header line of " + kw + " holds " + n(h) +
                           " values; it takes 1 to 3 (pattern number, first cell, "
                           "start-from-zero flag)");
        }
        misreadNotes(nullptr);
        return true;
    }
    const int32_t pattern = numerics_array[0];
    if (code == RC_PATTERN_LENGTH) {
        // What follows the header is data: 33 numbers with a header of 3 leave 30 values.
        const int64_t d = view.count - h;
        std::string message =
            "pattern " + n(pattern) + " has " +
            (d <= 0 ? std::string("no data values") : n(d) + (d == 1 ? " value" : " values"));
        if (d > 0) {
            // In RGB mode each cell takes three values, so 10 cells make a pattern of 30; in
            // single-colour mode the number of cells is itself the limit quoted.
            message += RGBMode == 1 ? " but a pattern holds " + n(currentPatternSize) + " (" +
                                          n(numLogicalCellsDefined) + " cells x 3)"
                                    : " but the map defines " + n(numLogicalCellsDefined) +
                                          " cell" + (numLogicalCellsDefined == 1 ? "" : "s");
        }
        fail(w.at, message);
        misreadNotes(nullptr);
        return true;
    }
    const Token* at = number(loadTrace.numberIndex);
    if (code != RC_OUT_OF_RANGE || at == nullptr) return false;
    // Two header numbers can be refused at this site: the pattern number at index 0 and, at the
    // other index, the flag. A first cell that is out of range shows up only when the record is
    // made, in patternRecord().
    if (loadTrace.numberIndex == 0) {
        fail(at->at, "pattern number " + q(at->raw) + " is above " + n(MAX_PATTERN_NUMBER));
        misreadNotes(nullptr);
    } else {
        fail(at->at, "the start-from-zero flag " + q(at->raw) + " of pattern " + n(pattern) +
                         " takes 0 or 1");
    }
    return true;
}

bool LoadSession::Failure::sequence(int32_t code) {
    const Token& w = view.st->word;
    if (code == RC_FILE_VALUE_COUNT) {
        fail(w.at, q(w.raw) + " takes " + n(MIN_SEQUENCE_NUMBERS) + " to " +
                       n(MAX_SEQUENCE_NUMBERS) +
                       " numbers (sequence number, then pattern and duration pairs), " +
                       values(view.count));
        misreadNotes(nullptr);
        return true;
    }
    // The local name hides the method, hence the explicit this.
    const Token* number = this->number(0);
    if (code != RC_OUT_OF_RANGE || number == nullptr) return false;
    fail(number->at, "sequence number " + q(number->raw) + " is above " + n(MAX_SEQUENCE));
    misreadNotes(nullptr);
    return true;
}

bool LoadSession::Failure::patternRecord(int32_t code) {
    if (view.st == nullptr || view.st->ordinal == 0) return false;
    const Token& w = view.st->word;
    const Token* number = this->number(0);
    if (number == nullptr) return false;
    const int64_t h = loadTrace.headerCount;
    if (code == RC_PATTERN_NUMBER) {
        // Pattern numbers start at 0, so with room for 20 patterns the highest usable number is 19
        // and 20 is already refused.
        fail(number->at, "pattern " + q(number->raw) + " is not below the " + n(maxNumPatterns) +
                             " patterns that fit the board's memory at " + n(currentPatternSize) +
                             " bytes each");
        misreadNotes(nullptr);
        return true;
    }
    if (code != RC_OUT_OF_RANGE) return false;
    // The second header value is the first cell. With a shorter header the range starts without a
    // written number, and the message points at the keyword instead.
    const Token* first = h >= 2 ? this->number(1) : nullptr;
    if (h >= 2 && first == nullptr) return false;
    const uint32_t from = loadTrace.firstCell, to = loadTrace.lastCell;
    const int64_t cells = numLogicalCellsDefined;
    // The last cell is rebuilt in 64 bits from the unsigned distance, so a 32-bit sum that wrapped
    // is still shown in full: from 4294967295 with a stored last cell of 1, the distance is 2 and
    // the message says 4294967297.
    fail(first != nullptr ? first->at : w.at,
         (first != nullptr ? "first cell " + q(first->raw) + ": " : std::string()) + "pattern " +
             n(numerics_array[0]) + " covers cells " + n(from) + " to " +
             n(int64_t{from} + (to - from)) + ", but the map defines " + n(cells) +
             " cells (0 to " + n(cells - 1) + ")");
    misreadNotes(nullptr);
    return true;
}

bool LoadSession::Failure::sequenceRecord(int32_t code) {
    if (view.st == nullptr || view.st->ordinal == 0) return false;
    const Token* number = this->number(0);
    if (number == nullptr) return false;
    if (code == RC_OUT_OF_RANGE) {
        fail(number->at, "sequence number " + q(number->raw) + " is above " + n(MAX_SEQUENCE));
        misreadNotes(nullptr);
        return true;
    }
    if (code != RC_PATTERN_NUMBER) return false;
    // The step the sequence writer refused: the first pattern that does not fit.
    const int64_t count = view.count;
    // Pairs follow the sequence number, so 5 numbers give a length of 4 and the patterns at
    // indexes 1 and 3. An even count such as 4 also gives 4, which includes the last pattern
    // although it has no duration.
    const int64_t length = count % 2 == 0 ? count : count - 1;
    for (int64_t i = 0; i < length; i += 2) {
        const Token* p = this->number(i + 1);
        // Only the low byte of the pattern number is compared, so 300 counts as 44 here, while the
        // message quotes the number as written.
        if (p == nullptr || int32_t(uint8_t(numerics_array[i + 1])) < maxNumPatterns) continue;
        fail(p->at, "sequence " + n(numerics_array[0]) + ", step " + n(i / 2 + 1) +
                        " shows pattern " + q(p->raw) + ", but only " + n(maxNumPatterns) +
                        " patterns fit the board's memory at " + n(currentPatternSize) +
                        " bytes each");
        misreadNotes(p);
        return true;
    }
    // No step stands out, so the failure is left unplaced rather than pinned on a guess.
    return false;
}

// Words the failures found when the gathered configuration goes out, perhaps long after the
// statement that caused them. The message therefore points at the setting if the file gives it,
// else at the place of sending, and sendNote() adds that place.
bool LoadSession::Failure::sending(int32_t code) {
    const Setting& rows = setting(KW_ROWS);
    const Setting& columns = setting(KW_COLUMNS);
    // The later of the two geometry statements, where one of them is given.
    const bool rowsLast = !columns.given || (rows.given && rows.statement > columns.statement);
    const Setting& geometry = rowsLast ? rows : columns;
    const Position geometryAt = geometry.given ? geometry.value.at : sendAt;
    const std::string shape =
        shown(KW_ROWS, LPRows) + " rows x " + shown(KW_COLUMNS, LPCols) + " columns";
    if (loadTrace.site == LOAD_FAILED_DEFAULT_MAP) {
        // Widening before the multiplication keeps the product of two large settings from
        // overflowing 32 bits.
        fail(geometryAt, "the default LED map of " + shape + " would have " +
                             n(int64_t{LPRows} * LPCols) + " cells, more than " +
                             n(MAX_LOGICAL_CELLS));
        valueNote(KW_ROWS, LPRows);
        valueNote(KW_COLUMNS, LPCols);
        sendNote();
        return true;
    }
    if (loadTrace.site == LOAD_FAILED_MAP_LENGTH) {
        const Setting& mode = setting(KW_RGBMODE);
        // The position of 'rgbmode' is what matters here, not its value, so the keyword is marked.
        fail(mode.given ? mode.keyword : sendAt,
             "the LED map gathered before 'rgbmode 1' reaches logical cell " + n(LPMaxLogicalCell) +
                 ", which has no room in an RGB map");
        sendNote();
        return true;
    }
    for (const Refusal& r : kRefusals) {
        if (r.code != code) continue;
        const Setting& st = setting(r.keyword);
        // The last branch stands for the columns, which holds as long as kRefusals lists just
        // these three settings.
        const int64_t held = r.keyword == KW_DISPLAYS ? LPDisps
                           : r.keyword == KW_ROWS     ? LPRows
                                                      : LPCols;
        fail(st.given ? st.value.at : sendAt,
             std::string("the number of ") + settingName(r.keyword) + " " + shown(r.keyword, held) +
                 " is refused when the configuration is sent: it takes 1 to " + n(r.most));
        valueNote(r.keyword, held);
        sendNote();
        return true;
    }
    if (code == RC_TOO_MANY_CELLS) {
        fail(geometryAt, shape + " make " + n(int64_t{LPRows} * LPCols) +
                             " cells, more than the board's " + n(MAX_LOGICAL_CELLS));
        // The main position is the later of the two statements, the one that completed the
        // product; the earlier one is only noted.
        const Setting& other = rowsLast ? columns : rows;
        if (other.given)
            note(other.keyword, rowsLast ? "the columns are set here" : "the rows are set here");
        valueNote(KW_ROWS, LPRows);
        valueNote(KW_COLUMNS, LPCols);
        sendNote();
        return true;
    }
    if (code == RC_BAD_REFRESH) {
        const Setting& refresh = setting(KW_REFRESH);
        fail(refresh.given ? refresh.value.at : sendAt,
             "the refresh rate " + shown(KW_REFRESH, LPRfsh) +
                 " is refused when the configuration is sent: it takes " + n(REFRESH_RATE_MIN) +
                 " to " + n(REFRESH_RATE_MAX));
        valueNote(KW_REFRESH, LPRfsh);
        sendNote();
        return true;
    }
    if (code == RC_BAD_RGB_MODE) {
        fail(setting(KW_RGBMODE).given ? setting(KW_RGBMODE).value.at : sendAt,
             "the RGB mode " + n(LPMode) + " is refused");
        sendNote();
        return true;
    }
    // The remaining codes concern map entries. The note on sending comes last, and only if
    // ledMap() could place the fault.
    if (!ledMap(code)) return false;
    sendNote();
    return true;
}

bool LoadSession::Failure::ledMap(int32_t code) {
    // Each cell up to the highest one used takes a full entry, so a highest cell of -1 gives
    // length 0, an empty map.
    const int32_t length = map_entry_size * (LPMaxLogicalCell + 1);
    if (code == RC_MAP_TRUNCATED && length <= 0) {
        fail(sendAt, "the LED map is empty");
        return true;
    }
    const bool rgb = RGBMode == 1;
    const int32_t entryWords = map_entry_size;
    const int32_t index = ledMapSourceIndex;
    // The index must lie both within the map sent and within the buffer before any word is read
    // through it.
    if (index < 0 || index >= length || index >= LEDMAP_TEMP_WORDS) return false;
    // Rounds down to the start of the entry: with entries of 5 words, index 12 gives start 10, so
    // the cell is word 10, the type word 11 and the first LED's plane word 12.
    const int32_t start = index - index % entryWords;
    const int32_t cell = ledmap_temp[start];
    const bool defaultMap = loadTrace.defaultMap;
    const int32_t gathered = loadTrace.mapEntryWords;
    // The map was laid out with one entry size and is read with another, so entry borders no
    // longer agree and a cell or type may really be some other word.
    const bool otherSize = !defaultMap && gathered != entryWords;

    // The statement that wrote a word of the map, as gathered.
    auto origin = [&](int32_t w) -> const MapOrigin* {
        if (defaultMap || gathered <= 0 || s.origins_.empty()) return nullptr;
        // Finds the statement by the entry size used when gathering, not when sending: with 5
        // gathered words, word 12 is word 2 of slot 2. A slot that no statement filled, or a word
        // past what the statement wrote, has no origin.
        const std::size_t c = std::size_t(w / gathered);
        if (c >= s.origins_.size()) return nullptr;
        const MapOrigin& o = s.origins_[c];
        return o.statement != 0 && w % gathered < o.words ? &o : nullptr;
    };
    auto placeOf = [&](int32_t entry) {
        // Tries the first two words of the entry, as one of them may come from no statement, and
        // falls back to the place of sending.
        for (int32_t w : {entry, entry + 1}) {
            if (const MapOrigin* o = origin(w)) return o->at;
        }
        return sendAt;
    };
    // "'m' maps logical cell 5", or the default map's cell.
    auto maps = [&](int32_t entry) {
        for (int32_t w : {entry, entry + 1}) {
            const MapOrigin* o = origin(w);
            // The letter is used only if the word was gathered as one of the first two of its
            // entry.
            if (o != nullptr && w % gathered < 2) {
                return q(std::string(1, o->letter)) + " maps logical cell " + n(cell);
            }
        }
        return "the default LED map maps logical cell " + n(cell);
    };
    // Places a fault at the statement behind the entry and adds the likely background: a default
    // map that nobody wrote, or a change of mode between gathering and sending.
    auto mapFault = [&](const std::string& message) {
        fail(placeOf(start), message);
        if (defaultMap) {
            note(sendAt, "the cell belongs to the default LED map, made from the rows and columns");
        }
        if (otherSize && setting(KW_RGBMODE).given) {
            note(setting(KW_RGBMODE).keyword,
                 std::string("the LED map was gathered in ") + (rgb ? "single-colour" : "RGB") +
                     " mode and is sent in " + (rgb ? "RGB" : "single-colour") +
                     " mode, set here; 'rgbmode " + (rgb ? "1" : "0") +
                     "' must come before the LED map statements");
        }
    };
    const uint16_t type = ledmap_temp[start + 1];
    switch (code) {
    case RC_CELL_RANGE: {
        // An RGB map has its own, lower limit, so a cell can fit the rows and columns and still be
        // refused; that case is tested first to name the right limit.
        const std::string why = rgb && cell >= MAX_RGB_CELLS && cell < maxLogicalCells
                                  ? "an RGB map holds " + n(MAX_RGB_CELLS) + " cells (0 to " +
                                        n(MAX_RGB_CELLS - 1) + ")"
                              : LPRows == 0 ? ""
                                            : n(LPRows) + " rows x " + n(LPCols) +
                                                  " columns make " + n(maxLogicalCells) +
                                                  " cells (0 to " + n(maxLogicalCells - 1) + ")";
        mapFault(maps(start) + ", which is out of range: " + why);
        return true;
    }
    case RC_CELL_REDEFINED: {
        mapFault(maps(start) + " a second time");
        // Looks for the earliest entry with the same cell. Entries whose type is outside the one
        // to three LED range are skipped, as they map nothing.
        for (int32_t e = 0; e < start; e += entryWords) {
            const uint16_t t = ledmap_temp[e + 1];
            if (ledmap_temp[e] == cell && t >= LEDMAP_ONE_LED && t <= LEDMAP_THREE_LEDS) {
                note(placeOf(e), "it is first mapped here");
                break;
            }
        }
        return true;
    }
    case RC_BAD_MAP_TYPE:
        mapFault(maps(start) + " with an entry of type " + n(type) +
                 ", as the map is read with another entry size");
        return true;
    case RC_NOT_RGB_MODE:
        mapFault(maps(start) + " to " + (type == LEDMAP_THREE_LEDS ? "three" : "two") +
                 " LEDs, but the configuration is sent in single-colour mode");
        if (!otherSize && setting(KW_RGBMODE).given)
            note(setting(KW_RGBMODE).keyword, "'rgbmode' is set here");
        return true;
    case RC_MAP_TRUNCATED:
        mapFault(index == start ? "the LED map is cut short"
                                : maps(start) + ", but its entry is cut short");
        return true;
    default: break;
    }
    // The range codes below need the index past the cell and type words, with three words from
    // there still inside the buffer.
    if (index - start < 2 || index + 2 >= LEDMAP_TEMP_WORDS) return false;
    // For these codes the index is that of the LED's plane word, even if the row or column is at
    // fault, and the other two follow it.
    const int32_t plane = ledmap_temp[index], row = ledmap_temp[index + 1],
                  column = ledmap_temp[index + 2];
    const std::string who = maps(start) + " to ";
    if (code == RC_PLANE_RANGE) {
        mapFault(who + "display plane " + n(plane) + ", but there " +
                 (LPDisps == 1 ? "is 1 plane (0)"
                               : "are " + n(LPDisps) + " planes (0 to " + n(LPDisps - 1) + ")"));
        if (setting(KW_DISPLAYS).given)
            note(setting(KW_DISPLAYS).keyword, "the display planes are set here");
        return true;
    }
    if (code == RC_ROW_RANGE) {
        mapFault(who + "row " + n(row) + ", but the displays have " + n(LPRows) + " rows (0 to " +
                 n(LPRows - 1) + ")");
        if (setting(KW_ROWS).given) note(setting(KW_ROWS).keyword, "the rows are set here");
        return true;
    }
    if (code == RC_COLUMN_RANGE) {
        mapFault(who + "column " + n(column) + ", but the displays have " + n(LPCols) +
                 " columns (0 to " + n(LPCols - 1) + ")");
        if (setting(KW_COLUMNS).given)
            note(setting(KW_COLUMNS).keyword, "the columns are set here");
        return true;
    }
    return false;
}

}  // namespace dztool
