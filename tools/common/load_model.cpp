// SPDX-License-Identifier: MIT
#include "load_model.h"

#include <algorithm>
#include <cstdio>

#include "dazzon.h"

namespace dztool {
namespace {

// Replays a pattern file statement by statement, keeps the state a load would build up, and stops
// at the first refusal with a code, a position, a message and notes. run() takes statements from
// the reader and carryOut() sorts them: configuration and map statements only gather settings and
// map words. The first S or P after such a change makes sendConfiguration() check and decode what
// was gathered, and the end of the text does the same for changes still waiting. buildMap() then
// sets the cell count, pattern size and pattern limit that pattern() and sequence() check against,
// so both depend on the last configuration sent, not on the settings being gathered.
constexpr int32_t kMaxCells = 1536;
// A cell takes three values in RGB mode, so a third of the single-colour cells: 1536 / 3 = 512.
constexpr int32_t kMaxRgbCells = 512;
// Room for the larger of the two map layouts: 1536 cells x 5 words = 7680, while 512 RGB cells x
// 11 words need 5632.
constexpr int32_t kWorkingWords = 7680;
// Bytes shared by the patterns; buildMap() divides this by the size of one pattern to get how many
// fit.
constexpr int32_t kPatternStore = 94464;
// The origin of a word that the default LED map wrote.
constexpr Position kDefaultMap{-1, 0};

std::string q(const std::string& text) { return quoteToken(text); }

}  // namespace

std::string quoteToken(const std::string& text) {
    std::string out = "'";
    // The loop variable is unsigned so that bytes from 0x80 up don't compare as negative and fall
    // under the 0x20 test; they pass through unchanged, which keeps UTF-8 text readable.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            // Four characters and the terminating zero fit: a byte 0x1B becomes \x1B.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out + "'";
}

namespace {
std::string n(int64_t v) { return std::to_string(v); }
std::string values(int64_t count) { return count == 0 ? "none given" : n(count) + " given"; }

// A setting's value as written, or the start value.
std::string shown(const Setting& s) { return s.given ? q(s.raw) : n(s.value); }

// Whether a statement at `a` comes after one at `b`.
bool later(const Position& a, const Position& b) {
    return a.line != b.line ? a.line > b.line : a.column > b.column;
}
// Keeps the low eight bits, so 256 becomes 0, 300 becomes 44 and -1 becomes 255. The range checks
// that use it test the wrapped value.
uint8_t low8(int32_t v) { return uint8_t(v); }

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool hexMisread(const std::string& raw) {
    if (raw.size() < 2 || raw[0] != '0' || (raw[1] != 'x' && raw[1] != 'X')) return false;
    // A bare "0x" has no digits to test, and all_of over an empty range would be true, so it is
    // answered here.
    if (raw.size() == 2) return true;
    return !std::all_of(raw.begin() + 2, raw.end(), isHexDigit);
}

namespace {

// The keyword number matters for letter tokens only; callers pass kwNone for digits. A token of
// another class that convertNumber() refuses is quoted as no number.
std::string piece(TokenClass cls, const std::string& raw, int keyword) {
    if (cls == TokenClass::kLetter) {
        return (keyword != kwNone ? "the keyword " : "the word ") + q(raw);
    }
    int32_t v = 0;
    if (convertNumber(raw, &v)) return "the number " + n(v);
    return q(raw) + ", which is not a number";
}

// Levenshtein distance with one row in place of the full table: insertion, deletion and
// replacement cost 1 each. "colums" to "columns" gives 1, while two swapped letters, as in "rwos"
// for "rows", give 2.
int editDistance(const std::string& a, const std::string& b) {
    std::vector<int> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = int(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the value from the row above and one column to the left, which row[j - 1] has
        // already lost by the time row[j] is worked out.
        int diagonal = row[0];
        row[0] = int(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// Names a setting for messages; a keyword without a case of its own gets the default text, so a
// new configuration keyword needs a case here.
const char* settingName(int keyword) {
    switch (keyword) {
    case kwRows: return "rows";
    case kwColumns: return "columns";
    case kwDisplays: return "display planes";
    case kwRgbMode: return "RGB mode";
    case kwRefresh: return "refresh rate";
    case kwTranspose: return "transpose value";
    case kwDigitBase: return "digit base";
    default: return "number of digits";
    }
}

}  // namespace

std::string nearestKeyword(const std::string& word) {
    // With one or two letters, a single edit would reach unrelated words, so no guess is made.
    if (word.size() < 3) return "";
    // Longer words may differ by two edits, words of three to five letters by one.
    const int allowed = word.size() >= 6 ? 2 : 1;
    std::string best;
    // Starting one above the limit makes the comparison below reject keywords that are too far
    // away. As it is strict, the first of several equally near keywords in the table wins.
    int bestDistance = allowed + 1;
    for (int k = 0; k < kKeywordCount; ++k) {
        const int d = editDistance(word, keywordText(k));
        if (d < bestDistance) {
            bestDistance = d;
            best = keywordText(k);
        }
    }
    return best;
}

// The map and its two origin arrays run in parallel, word for word, so they need the same size.
LoadModel::LoadModel()
    : ledmap_(kWorkingWords, 0), origin_(kWorkingWords), originWord_(kWorkingWords, 0) {
    // Start values by keyword number, as setting() uses that number directly as the index. The
    // order here must follow the numbering of the configuration keywords.
    const int32_t start[8] = {16, 16, 3, 0, 1000, 1, 0, 0};
    for (int i = 0; i < 8; ++i) settings_[i].value = start[i];
}

// There is no bounds check: pass a configuration keyword, not kwNone or a map or pattern keyword.
Setting& LoadModel::setting(int keyword) { return settings_[keyword]; }

// Copies errorLocation_ as it stands now, so a caller that wants another location must set it
// first. It returns false so that a caller can hand the result straight on; notes are added after
// it and stay in the order of the calls.
bool LoadModel::fail(int32_t code, const Position& at, const std::string& message) {
    fault_.code = code;
    fault_.at = at;
    fault_.message = message;
    fault_.errorLocation = errorLocation_;
    return false;
}

void LoadModel::note(const Position& at, const std::string& message) {
    fault_.notes.push_back(Note{at, message});
}

// Explains a value that looks different in the file from what was stored. It adds nothing for a
// start value, whose raw text came from no statement.
void LoadModel::valueNote(const Setting& s) {
    if (s.given && hexMisread(s.raw))
        note(s.valueAt, q(s.raw) + " is read as the number " + n(s.value));
}

// Reads sendAt_ and sendAtEnd_, which sendConfiguration() sets before its first check; use it only
// for failures found while sending.
void LoadModel::sendNote() {
    note(sendAt_, sendAtEnd_ ? "the configuration is sent at the end of the file"
                             : "the configuration is sent here, before this statement");
}

// How the loader read text that a person sees as one word.
bool LoadModel::keywordMisread(const Statement& st, Note* out) const {
    if (!st.hasKeyword || !st.word.gluedBefore || !previousNumber_) return false;
    std::string seen = previous_.raw + st.word.raw;
    std::string how = piece(TokenClass::kDigit, previous_.raw, kwNone) + " and " +
                      piece(TokenClass::kLetter, st.word.raw, st.keyword);
    // The number after the keyword belongs to the same visible word only if its digits follow at
    // once; in "2S 5" just "2S" is quoted.
    if (!st.numbers.empty() && st.word.end == TokenEnd::kDigitFollows) {
        seen += st.numbers[0].raw;
        how = piece(TokenClass::kDigit, previous_.raw, kwNone) + ", " +
              piece(TokenClass::kLetter, st.word.raw, st.keyword) + " and " +
              piece(TokenClass::kDigit, st.numbers[0].raw, kwNone);
    }
    *out = Note{previous_.at, q(seen) + " is read as " + how};
    return true;
}

// Adds the notes for text that a person would read differently from the loader: a keyword run into
// the number before it, the last number run into the token that ended the statement, and an odd 0x
// number. Pass the number at fault, or nullptr when no single value is to blame.
void LoadModel::misreadNotes(const Statement& st, const Number* number) {
    Note glued;
    if (keywordMisread(st, &glued)) fault_.notes.push_back(glued);
    // At the end of the text no token ended the statement, and with a count of 0 there is no last
    // number to join to it.
    if (st.end != Statement::End::kEndOfText && st.ender.gluedBefore && st.count > 0) {
        // The ending token has not been carried out yet, so its keyword is looked up here; an
        // overlong word counts as no keyword.
        const int kw = st.ender.cls == TokenClass::kLetter && !st.ender.tooLong
                         ? keywordNumber(st.ender.text)
                         : kwNone;
        note(st.last.at, q(st.last.raw + st.ender.raw) + " is read as " +
                             piece(TokenClass::kDigit, st.last.raw, kwNone) + " followed by " +
                             piece(st.ender.cls, st.ender.raw, kw));
    }
    if (number != nullptr && hexMisread(number->raw)) {
        note(number->at, q(number->raw) + " is read as the number " + n(number->value));
    }
}

// Returns false at the first failure, with the details in fault_. Within a statement the order is
// fixed: the keyword is checked first, then a number that cannot be read, and only then is the
// statement carried out, so a statement that ends in a bad number changes no setting and no map
// word.
bool LoadModel::run(StatementReader& reader) {
    Statement st;
    while (reader.next(&st)) {
        if (st.hasKeyword) {
            // Set before the checks, since fail() copies it: a failure in this statement reports
            // the line held in lineAfter unless a later step puts in another location.
            errorLocation_ = st.word.lineAfter;
            if (st.keyword == kwNone) {
                std::string message =
                    st.word.tooLong ? "a word of more than " + n(kTokenMaxLength) + " bytes, " +
                                          q(st.word.raw.substr(0, 16) + "...") + ", is no keyword"
                                    : "unknown keyword " + q(st.word.raw);
                fail(RC_UNKNOWN_KEYWORD, st.word.at, message);
                const std::string near = st.word.tooLong ? "" : nearestKeyword(st.word.text);
                if (!near.empty()) fault_.hint = "did you mean " + q(near) + "?";
                misreadNotes(st, nullptr);
                return false;
            }
        }
        if (st.end == Statement::End::kBadNumber) {
            const Token& t = st.ender;
            // An overlong number reports its own line; any other bad number keeps the location set
            // before.
            if (t.tooLong) errorLocation_ = t.at.line;
            fail(RC_BAD_NUMBER, t.at,
                 t.tooLong ? "a number of more than " + n(kTokenMaxLength) + " bytes, " +
                                 q(t.raw.substr(0, 16) + "...")
                           : q(t.raw) + " is not a number");
            misreadNotes(st, nullptr);
            return false;
        }
        // Numbers that stand before any keyword are not carried out, but they still reach
        // onStatement and can become the previous number below.
        if (st.hasKeyword && !carryOut(st)) return false;
        if (onStatement) onStatement(st);
        Note glued;
        // The callback gets misread words in statements that were accepted; for refused ones
        // misreadNotes() puts the same text into the fault.
        if (onMisread && keywordMisread(st, &glued)) onMisread(glued);
        // A statement without numbers clears the link, so the next keyword is not joined to a
        // number from further back.
        previousNumber_ = st.count > 0;
        if (previousNumber_) previous_ = st.last;
        if (st.end == Statement::End::kEndOfText) break;
    }
    // Settings or a map with no S or P after them have not been checked yet; without this step a
    // file that only configures would pass unchecked.
    if (configChanged_ || mapChanged_) {
        if (!sendConfiguration(reader.lexer().endPosition(), true)) return false;
    }
    return true;
}

// Configuration and map statements are gathered only; S and P need the result, so they have it
// sent first. Several settings in a row thus count as one change, and their combination is judged
// at the sending.
bool LoadModel::carryOut(const Statement& st) {
    if (isConfigKeyword(st.keyword)) return configKeyword(st);
    if (isMapKeyword(st.keyword)) return mapStatement(st);
    if (st.keyword == kwS || st.keyword == kwP) {
        // Comes before the sending, so an S or P without numbers is reported for itself even if
        // the waiting configuration would be refused too.
        if (st.count == 0) {
            fail(RC_FILE_VALUE_COUNT, st.word.at,
                 st.keyword == kwS
                     ? q(st.word.raw) +
                           " takes a sequence number and pattern and duration pairs, none given"
                     : q(st.word.raw) +
                           " takes a header line (pattern number, first cell, start-from-zero "
                           "flag) and data values, none given");
            misreadNotes(st, nullptr);
            return false;
        }
        // A refused configuration ends the load here, before the S or P is looked at.
        if ((configChanged_ || mapChanged_) && !sendConfiguration(st.word.at, false)) return false;
        return st.keyword == kwS ? sequence(st) : pattern(st);
    }
    return true;  // section words
}

// Checks one setting against its upper bound and stores it. Lower bounds wait for
// argumentRefused(): 'rows 0' is accepted here and refused when the configuration is sent.
bool LoadModel::configKeyword(const Statement& st) {
    configChanged_ = true;
    if (st.count != 1) {
        fail(RC_FILE_VALUE_COUNT, st.word.at,
             q(st.word.raw) + " takes 1 value, " + values(st.count));
        misreadNotes(st, nullptr);
        return false;
    }
    const Number& v = st.numbers[0];
    // Stays -1 for keywords without an upper bound here, which skips the test below; the refresh
    // rate is one of them and has its range checked at the sending.
    int32_t bound = -1;
    const char* wanted = "";
    switch (st.keyword) {
    case kwRows:
    case kwColumns:
        bound = 64;
        wanted = "64";
        break;
    case kwDisplays:
        bound = 3;
        wanted = "3";
        break;
    case kwTranspose:
        bound = 3;
        wanted = "3";
        break;
    case kwNumDigits:
        bound = 255;
        wanted = "255";
        break;
    default: break;
    }
    if (st.keyword == kwRgbMode && v.value != 0 && v.value != 1) {
        fail(RC_FILE_VALUE_RANGE, v.at, q(st.word.raw) + " takes 0 or 1, not " + n(v.value));
        misreadNotes(st, &v);
        return false;
    }
    if (bound >= 0 && v.value > bound) {
        fail(RC_FILE_VALUE_RANGE, v.at,
             q(st.word.raw) + " takes at most " + wanted + ", not " + n(v.value));
        misreadNotes(st, &v);
        return false;
    }
    // Position and raw text are kept with the value, so that a refusal many lines later can still
    // point at this statement and quote it as written.
    Setting& s = setting(st.keyword);
    s.given = true;
    s.keyword = st.word.at;
    s.valueAt = v.at;
    s.raw = v.raw;
    switch (st.keyword) {
    case kwRefresh:
    case kwDigitBase: s.value = v.value; break;
    case kwTranspose: s.value = v.value & 3; break;
    default: s.value = low8(v.value); break;
    }
    // An entry is a cell word, a type word and three words for each LED: 2 + 3 = 5, or 2 + 3 x 3 =
    // 11 in RGB mode. The size changes at once, so map statements already gathered keep the old
    // layout and later ones use the new one.
    if (st.keyword == kwRgbMode) mapEntrySize_ = v.value == 1 ? 11 : 5;
    return true;
}

// Writes one M, B or R statement into the gathered map as an entry at the cell's fixed place. A
// second statement for the same cell in the same mode overwrites the first, so duplicates are not
// noticed here.
bool LoadModel::mapStatement(const Statement& st) {
    // The first map statement since the last sending starts an empty map; nothing of the earlier
    // map is carried over.
    if (!mapChanged_) {
        // Remembers the layout in which gathering began, so buildMap() can tell when the map is
        // read with another one.
        gatheredEntrySize_ = mapEntrySize_;
        std::fill(ledmap_.begin(), ledmap_.end(), 0);
        std::fill(origin_.begin(), origin_.end(), Position{});
        std::fill(originWord_.begin(), originWord_.end(), 0);
        logicalCell_ = 0;
        // One below the first cell, so that the length worked out from it is 0 while no cell is
        // mapped.
        maxLogicalCell_ = -1;
        mapChanged_ = true;
    }
    const std::string kw = q(st.word.raw);
    if (st.count == 0) {
        fail(RC_FILE_VALUE_COUNT, st.word.at,
             kw + " takes the plane, row and column of each LED, none given");
        return false;
    }
    // Digits written directly against the letter are the cell number: "M5 0 1 2" maps cell 5,
    // while "M 0 1 2" maps the cell after the one mapped last.
    const bool cellGiven = st.word.end == TokenEnd::kDigitFollows;
    if (cellGiven) logicalCell_ = st.numbers[0].value;
    const int32_t cell = logicalCell_;
    if (cell > maxLogicalCell_) maxLogicalCell_ = cell;
    const bool rgbMode = setting(kwRgbMode).value == 1;
    const int32_t limit = rgbMode ? kMaxRgbCells : kMaxCells;
    // Also keeps the entry inside the array: the last single-colour cell starts at 1535 x 5 = 7675
    // and ends at word 7679.
    if (cell < 0 || cell >= limit) {
        fail(RC_FILE_VALUE_RANGE, cellGiven ? st.numbers[0].at : st.word.at,
             (cellGiven ? "logical cell " + q(st.numbers[0].raw)
                        : kw + " maps logical cell " + n(cell)) +
                 ", which is out of range: cells run from 0 to " + n(limit - 1) +
                 (rgbMode ? " in RGB mode" : " in single-colour mode"));
        return false;
    }
    if (st.keyword != kwM && !rgbMode) {
        fail(RC_NOT_RGB_MODE, st.word.at,
             kw + " gives a cell " + (st.keyword == kwR ? "three" : "two") +
                 " LEDs, which needs RGB mode ('rgbmode 1' before the map)");
        return false;
    }
    const int64_t locations = st.count - (cellGiven ? 1 : 0);
    // Words left for locations after the cell and type words: 3 or 9.
    const int32_t room = mapEntrySize_ - 2;
    if (st.count < 3 || locations > room) {
        std::string message = kw + " takes " +
                              (room == 3
                                   ? std::string("3 location values (plane, row, column)")
                                   : "3 to 9 location values (plane, row, column of each LED)");
        if (cellGiven) message += " after its cell number";
        message += ", " + values(locations);
        fail(RC_FILE_VALUE_COUNT, st.word.at, message);
        misreadNotes(st, nullptr);
        return false;
    }
    const int32_t start = cell * mapEntrySize_;
    ledmap_[start] = uint16_t(cell);
    // The type word is the number of LEDs in the cell, which buildMap() uses to know how many
    // locations to read.
    ledmap_[start + 1] = uint16_t(st.keyword == kwR ? 3 : st.keyword == kwB ? 2 : 1);
    origin_[start] = st.word.at;
    origin_[start + 1] = st.word.at;
    originWord_[start] = originWord_[start + 1] = st.word.raw[0];
    for (int64_t i = 0; i < locations; ++i) {
        const Number& v = st.numbers[std::size_t(i + (cellGiven ? 1 : 0))];
        // Stored as 16 bits; planes, rows and columns are compared with the configuration only
        // when it is sent, as the settings may still change.
        ledmap_[start + 2 + i] = uint16_t(v.value);
        origin_[start + 2 + i] = st.word.at;
    }
    logicalCell_ = cell + 1;
    return true;
}

// The default LED map: every LED of plane 0 in reading order, one cell per
// LED (three in RGB mode); the words it writes come from no statement.
void LoadModel::writeDefaultMap(int32_t leds, bool rgb, int32_t columns) {
    const int32_t per = rgb ? 3 : 1, size = rgb ? 11 : 5;
    const int32_t cells = (leds + per - 1) / per;
    for (int32_t c = 0; c < cells; ++c) {
        const int32_t first = c * per;
        const int32_t present = std::min(per, leds - first);
        uint16_t* e = &ledmap_[c * size];
        e[0] = uint16_t(c);
        // The number of LEDs present doubles as the type, so a last RGB cell that is not full gets
        // type 1 or 2 and its spare slots stay 0.
        e[1] = uint16_t(present);
        for (int32_t slot = 0; slot < per; ++slot) {
            const bool real = slot < present;
            e[2 + 3 * slot] = 0;
            // Reading order: with 16 columns, LED 35 lies in row 35 / 16 = 2 and column 35 % 16 =
            // 3.
            e[3 + 3 * slot] = real ? uint16_t((first + slot) / columns) : 0;
            e[4 + 3 * slot] = real ? uint16_t((first + slot) % columns) : 0;
        }
        // The negative line marks these words as the default map's, which is how mapFault() knows
        // to explain where the cell comes from.
        std::fill(origin_.begin() + c * size, origin_.begin() + (c + 1) * size, kDefaultMap);
        std::fill(originWord_.begin() + c * size, originWord_.begin() + (c + 1) * size, 0);
    }
    // Older entries beyond the last cell are not cleared; this limit keeps them out of the length
    // that is read.
    logicalCell_ = maxLogicalCell_ = cells - 1;
}

// The display configuration's own checks of its arguments, in its order;
// each refusal stands at the value that the file gave.
bool LoadModel::argumentRefused(const Position& at, const Setting& geometry,
                                const Position& geometryAt, const std::string& shape) {
    const Setting& rows = setting(kwRows);
    const Setting& columns = setting(kwColumns);
    const Setting& planes = setting(kwDisplays);
    const Setting& refresh = setting(kwRefresh);
    const Setting& mode = setting(kwRgbMode);
    struct Check {
        int keyword;
        bool bad;
        int32_t code;
        const char* range;
    };
    const Check checks[] = {
        {kwDisplays, planes.value < 1 || planes.value > 3, RC_BAD_PLANES, "1 to 3"},
        {kwRows, rows.value < 1 || rows.value > 64, RC_BAD_ROWS, "1 to 64"},
        {kwColumns, columns.value < 1 || columns.value > 64, RC_BAD_COLUMNS, "1 to 64"},
    };
    for (const Check& c : checks) {
        if (!c.bad) continue;
        const Setting& s = setting(c.keyword);
        fail(c.code, s.given ? s.valueAt : at,
             std::string("the number of ") + settingName(c.keyword) + " " + shown(s) +
                 " is refused when the configuration is sent: it takes " + c.range);
        valueNote(s);
        sendNote();
        return true;
    }
    // Rows and columns are at most 64 here, so the product cannot overflow. It is reached with too
    // many cells only when the file gave its own map; for the default map sendConfiguration() has
    // refused them already.
    if (rows.value * columns.value > kMaxCells) {
        fail(RC_TOO_MANY_CELLS, geometryAt,
             shape + " make " + n(rows.value * columns.value) + " cells, more than the board's " +
                 n(kMaxCells));
        const Setting& other = &geometry == &rows ? columns : rows;
        if (other.given) {
            note(other.keyword,
                 std::string("the ") + (&geometry == &rows ? "columns" : "rows") + " are set here");
        }
        sendNote();
        return true;
    }
    // One unsigned comparison tests both ends: 1000 gives 0 and 5000 gives 4000, which pass, while
    // 999 wraps round to 4294967295 and is refused.
    if (uint32_t(refresh.value - 1000u) > 4000u) {
        fail(RC_BAD_REFRESH, refresh.given ? refresh.valueAt : at,
             "the refresh rate " + shown(refresh) +
                 " is refused when the configuration is sent: it takes 1000 to 5000");
        valueNote(refresh);
        sendNote();
        return true;
    }
    if (mode.value > 1) {
        fail(RC_BAD_RGB_MODE, mode.given ? mode.valueAt : at,
             "the RGB mode " + n(mode.value) + " is refused");
        sendNote();
        return true;
    }
    return false;
}

// Checks the gathered settings and map together and makes them the state that later patterns and
// sequences are measured by. `at` is the S or P that caused the sending, or the end of the text.
// The default map has to be written before the length is worked out, and the arguments pass before
// the map is decoded with them.
bool LoadModel::sendConfiguration(const Position& at, bool atEnd) {
    sendAt_ = at;
    sendAtEnd_ = atEnd;
    const Setting& rows = setting(kwRows);
    const Setting& columns = setting(kwColumns);
    const Setting& mode = setting(kwRgbMode);
    // The later of the two geometry statements, where one of them is given.
    const Setting& geometry =
        !columns.given || (rows.given && later(rows.keyword, columns.keyword)) ? rows : columns;
    const Position geometryAt = geometry.given ? geometry.valueAt : at;
    const std::string shape = shown(rows) + " rows x " + shown(columns) + " columns";
    // A configuration change without a new map replaces the earlier map, even one the file had
    // given, with the default map for the new size.
    if (configChanged_ && !mapChanged_) {
        const int32_t leds = rows.value * columns.value;
        if (leds > kMaxCells) {
            fail(RC_FILE_VALUE_RANGE, geometryAt,
                 "the default LED map of " + shape + " would have " + n(leds) +
                     " cells, more than " + n(kMaxCells));
            sendNote();
            return false;
        }
        // With 0 rows or columns there is nothing to write; argumentRefused() then reports the
        // value.
        if (leds > 0) writeDefaultMap(leds, mode.value == 1, columns.value);
    }
    // Worked out with the entry size of now, not the one used while gathering. A single-colour map
    // that reaches cell 698 needs 11 x 699 = 7689 words once 'rgbmode 1' follows, more than the
    // 7680 there are; up to cell 697 it fits.
    const int64_t length = int64_t{mapEntrySize_} * (int64_t{maxLogicalCell_} + 1);
    if (length > kWorkingWords) {
        fail(RC_FILE_VALUE_RANGE, mode.given ? mode.keyword : at,
             "the LED map gathered before 'rgbmode 1' reaches logical cell " + n(maxLogicalCell_) +
                 ", which has no room in an RGB map");
        sendNote();
        return false;
    }
    const int32_t kept = errorLocation_;
    if (argumentRefused(at, geometry, geometryAt, shape)) return false;
    // Copies of the values as sent: later configuration statements change the settings but not
    // these until the next sending.
    maxLogicalCells_ = rows.value * columns.value;
    planes_ = setting(kwDisplays).value;
    rows_ = rows.value;
    columns_ = columns.value;
    rgb_ = mode.value == 1;
    mapChangedAtSend_ = mapChanged_;
    if (!buildMap(at, int32_t(length))) {
        sendNote();
        return false;
    }
    errorLocation_ = kept;
    // Cleared only after success, so the next S or P does not send again unless something changes
    // in between.
    configChanged_ = mapChanged_ = false;
    lastSend_.sent = true;
    lastSend_.atEnd = atEnd;
    lastSend_.at = at;
    lastSend_.digitBase = setting(kwDigitBase);
    lastSend_.numDigits = setting(kwNumDigits);
    ++sends_;
    return true;
}

// Walks the map words as entries of the current size, checks each, and derives the limits for
// patterns. A map gathered in one mode and read in another is cut at the wrong places, which is
// why checks that mapStatement() has made are repeated here on the words themselves.
bool LoadModel::buildMap(const Position& sendAt, int32_t length) {
    if (length == 0) {
        fail(RC_MAP_TRUNCATED, sendAt, "the LED map is empty");
        return false;
    }
    cellsDefined_ = 0;
    // The word where each cell was first mapped, or -1; kept to point at the first mapping when a
    // cell turns up again.
    std::vector<int32_t> firstStart(kMaxCells, -1);
    int32_t highest = 0, index = 0;
    const int32_t entryWords = rgb_ ? 11 : 5;
    // An entry read where no statement began one (a map gathered with
    // another entry size) is placed at the statement of its type word.
    auto placeOf = [&](int32_t start) {
        for (int32_t w : {start, start + 1}) {
            // The bound matters for start + 1, which may lie just past the array. The default map
            // has line -1 and so falls through to the place of sending.
            if (w < kWorkingWords && origin_[w].line > 0) return origin_[w];
        }
        return sendAt;
    };
    // The remembered size belongs to the last gathered map, so it counts only if that map is the
    // one being sent.
    const bool otherSize = gatheredEntrySize_ != entryWords && mapChangedAtSend_;
    // "'m' maps logical cell 5", or the default map's cell.
    auto maps = [&](int32_t start, int32_t cell) {
        for (int32_t w : {start, start + 1}) {
            if (w < kWorkingWords && originWord_[w] != 0) {
                return q(std::string(1, originWord_[w])) + " maps logical cell " + n(cell);
            }
        }
        return "the default LED map maps logical cell " + n(cell);
    };
    auto mapFault = [&](int32_t code, int32_t start, const std::string& message) {
        // A map failure is located by the cell word of the entry, not by a line; it is set before
        // fail() copies it.
        errorLocation_ = ledmap_[start];
        fail(code, placeOf(start), message);
        if (origin_[start].line < 0) {
            note(sendAt, "the cell belongs to the default LED map, made from the rows and columns");
        }
        if (otherSize && setting(kwRgbMode).given) {
            note(setting(kwRgbMode).keyword,
                 std::string("the LED map was gathered in ") + (rgb_ ? "single-colour" : "RGB") +
                     " mode and is sent in " + (rgb_ ? "RGB" : "single-colour") +
                     " mode, set here");
        }
        return false;
    };
    // Checks one LED's three words at `index` and moves past them, so repeated calls read the
    // following LEDs. The words are unsigned, so only the upper ends need a test.
    auto location = [&](int32_t start, int32_t cell) {
        if (length - index < 3) {
            return mapFault(RC_MAP_TRUNCATED, start,
                            maps(start, cell) + ", but its entry is cut short");
        }
        const int32_t plane = ledmap_[index], row = ledmap_[index + 1], column = ledmap_[index + 2];
        const std::string who = maps(start, cell) + " to ";
        if (plane >= planes_) {
            mapFault(RC_PLANE_RANGE, start,
                     who + "display plane " + n(plane) + ", but there " +
                         (planes_ == 1
                              ? "is 1 plane (0)"
                              : "are " + n(planes_) + " planes (0 to " + n(planes_ - 1) + ")"));
            if (setting(kwDisplays).given)
                note(setting(kwDisplays).keyword, "the display planes are set here");
            return false;
        }
        if (row >= rows_) {
            mapFault(RC_ROW_RANGE, start,
                     who + "row " + n(row) + ", but the displays have " + n(rows_) +
                         " rows (0 to " + n(rows_ - 1) + ")");
            if (setting(kwRows).given) note(setting(kwRows).keyword, "the rows are set here");
            return false;
        }
        if (column >= columns_) {
            mapFault(RC_COLUMN_RANGE, start,
                     who + "column " + n(column) + ", but the displays have " + n(columns_) +
                         " columns (0 to " + n(columns_ - 1) + ")");
            if (setting(kwColumns).given)
                note(setting(kwColumns).keyword, "the columns are set here");
            return false;
        }
        index += 3;
        return true;
    };
    while (index < length) {
        const int32_t start = index;
        if (length - start < 2)
            return mapFault(RC_MAP_TRUNCATED, start, "the LED map is cut short");
        // An entry with both words 0 is a gap that no statement filled. A mapped cell 0 is not
        // taken for one, as its type word is at least 1.
        if (ledmap_[start] == 0 && ledmap_[start + 1] == 0) {
            index = start + entryWords;
            continue;
        }
        const int32_t cell = ledmap_[start];
        // Rejects the cell before it is used as an index into firstStart.
        if (cell >= maxLogicalCells_ || cell >= kMaxCells || (rgb_ && cell >= kMaxRgbCells)) {
            const std::string why = rgb_ && cell >= kMaxRgbCells && cell < maxLogicalCells_
                                      ? "an RGB map holds 512 cells (0 to 511)"
                                  : rows_ == 0
                                      ? ""
                                      : n(rows_) + " rows x " + n(columns_) + " columns make " +
                                            n(maxLogicalCells_) + " cells (0 to " +
                                            n(maxLogicalCells_ - 1) + ")";
            return mapFault(RC_CELL_RANGE, start,
                            maps(start, cell) + ", which is out of range: " + why);
        }
        // The highest cell decides, not how many are mapped: a map with only cell 9 defines 10
        // cells.
        highest = std::max(highest, cell);
        // Entries read in the layout they were written in each have their own cell, so a repeat
        // comes from a map whose entry size changed.
        if (firstStart[cell] >= 0) {
            mapFault(RC_CELL_REDEFINED, start, maps(start, cell) + " a second time");
            note(placeOf(firstStart[cell]), "it is first mapped here");
            return false;
        }
        const uint16_t type = ledmap_[start + 1];
        index = start + 2;
        switch (type) {
        case 0: break;
        case 1:
            firstStart[cell] = start;
            if (!location(start, cell)) return false;
            break;
        case 2:
        case 3:
            if (!rgb_) {
                mapFault(RC_NOT_RGB_MODE, start,
                         maps(start, cell) + " to " + (type == 3 ? "three" : "two") +
                             " LEDs, but the configuration is sent in single-colour mode");
                if (!otherSize && setting(kwRgbMode).given)
                    note(setting(kwRgbMode).keyword, "'rgbmode' is set here");
                return false;
            }
            firstStart[cell] = start;
            // Each call reads the next LED; the third is read only for type 3.
            if (!location(start, cell) || !location(start, cell)) return false;
            if (type == 3 && !location(start, cell)) return false;
            break;
        default:
            return mapFault(RC_BAD_MAP_TYPE, start,
                            maps(start, cell) + " with an entry of type " + n(type) +
                                ", as the map is read with another entry size");
        }
        // Steps by whole entries from the start, whatever number of LEDs was read, so unused slots
        // of an RGB entry are passed over.
        index = start + entryWords;
    }
    cellsDefined_ = highest + 1;
    // One byte for each cell, or three in RGB mode. It is at least 1, since the highest cell is at
    // least 0, so the division below cannot be by zero.
    patternSize_ = cellsDefined_ * (rgb_ ? 3 : 1);
    // 1536 bytes each leave room for 94464 / 1536 = 61 patterns; 256 bytes each would give 369,
    // which is cut to 255.
    maxPatterns_ = std::min(255, kPatternStore / patternSize_);
    return true;
}

// Checks a pattern against the map sent last. The order of the checks decides which message a
// pattern with several mistakes gets: header, data length, number, flag, memory, then the cells
// covered.
bool LoadModel::pattern(const Statement& st) {
    const std::string kw = q(st.word.raw);
    const int64_t h = st.headerCount;
    if (h < 1 || h > 3) {
        if (h == 0) {
            fail(RC_FILE_VALUE_COUNT, st.word.at,
                 kw + " needs a header line: the numbers up to the first line end are its header "
                      "(1 to 3 values), but none of its numbers ends a line");
        } else {
            fail(RC_FILE_VALUE_COUNT, st.word.at,
                 "the header line of " + kw + " holds " + n(h) +
                     " values; it takes 1 to 3 (pattern number, first cell, start-from-zero flag)");
        }
        misreadNotes(st, nullptr);
        return false;
    }
    const int32_t number = st.numbers[0].value;
    // What is left after the header is data: 19 numbers with a header of 3 make 16 values.
    const int64_t d = st.count - h;
    if (d <= 0 || d > patternSize_ || d > kMaxCells) {
        std::string message =
            "pattern " + n(number) + " has " +
            (d <= 0 ? std::string("no data values") : n(d) + (d == 1 ? " value" : " values"));
        if (d > 0) {
            message += rgb_ ? " but a pattern holds " + n(patternSize_) + " (" + n(cellsDefined_) +
                                  " cells x 3)"
                            : " but the map defines " + n(cellsDefined_) + " cell" +
                                  (cellsDefined_ == 1 ? "" : "s");
        }
        fail(RC_PATTERN_LENGTH, st.word.at, message);
        misreadNotes(st, nullptr);
        return false;
    }
    if (number > 255) {
        fail(RC_OUT_OF_RANGE, st.numbers[0].at,
             "pattern number " + q(st.numbers[0].raw) + " is above 255");
        misreadNotes(st, nullptr);
        return false;
    }
    uint32_t first = 0;
    // Without a second header value the pattern starts at cell 0. A negative one becomes a very
    // large unsigned number, which the cell check below refuses.
    if (h >= 2) first = uint32_t(st.numbers[1].value);
    // The unsigned comparison refuses negative flags along with those above 1.
    if (h == 3 && uint32_t(st.numbers[2].value) > 1) {
        fail(RC_OUT_OF_RANGE, st.numbers[2].at,
             "the start-from-zero flag " + q(st.numbers[2].raw) + " of pattern " + n(number) +
                 " takes 0 or 1");
        return false;
    }
    // A negative number passes the test above but wraps here: -1 becomes 255, which is not below a
    // limit of at most 255.
    if (low8(number) >= maxPatterns_) {
        fail(RC_PATTERN_NUMBER, st.numbers[0].at,
             "pattern " + q(st.numbers[0].raw) + " is not below the " + n(maxPatterns_) +
                 " patterns that fit the board's memory at " + n(patternSize_) + " bytes each");
        misreadNotes(st, nullptr);
        return false;
    }
    const uint32_t data = uint32_t(d);
    // In RGB mode three values fill a cell and a remainder takes one more: 7 values from cell 4
    // cover cells 4 to 4 + 2 + 1 - 1 = 6. In single-colour mode they cover 4 to 10.
    const uint32_t last = rgb_ ? first + data / 3 + (data % 3 != 0 ? 1 : 0) - 1 : first + data - 1;
    const uint32_t cells = uint32_t(cellsDefined_);
    if (first >= cells || last >= cells || last < first) {
        // The end is added up in 64 bits for the message, so it shows the true last cell even
        // where the 32-bit sum has wrapped round.
        fail(RC_OUT_OF_RANGE, h >= 2 ? st.numbers[1].at : st.word.at,
             (h >= 2 ? "first cell " + q(st.numbers[1].raw) + ": " : std::string()) + "pattern " +
                 n(number) + " covers cells " + n(first) + " to " +
                 n(int64_t{first} + (last - first)) + ", but the map defines " + n(cells) +
                 " cells (0 to " + n(int64_t{cells} - 1) + ")");
        misreadNotes(st, nullptr);
        return false;
    }
    return true;
}

// Checks the sequence number and the pattern of each step; durations are not checked. The limit on
// patterns comes from the map sent last.
bool LoadModel::sequence(const Statement& st) {
    if (st.count < 3 || st.count > 255) {
        fail(RC_FILE_VALUE_COUNT, st.word.at,
             q(st.word.raw) +
                 " takes 3 to 255 numbers (sequence number, then pattern and duration pairs), " +
                 values(st.count));
        misreadNotes(st, nullptr);
        return false;
    }
    const int32_t number = st.numbers[0].value;
    if (number > 15 || low8(number) > 15) {
        fail(RC_OUT_OF_RANGE, st.numbers[0].at,
             "sequence number " + q(st.numbers[0].raw) + " is above 15");
        misreadNotes(st, nullptr);
        return false;
    }
    // Patterns stand at the odd places, 1, 3, 5 and so on. With 5 numbers the loop runs to 4 and
    // checks places 1 and 3; with 6 it runs to 6 and also checks place 5, a last pattern without a
    // duration.
    const int64_t length = st.count % 2 == 0 ? st.count : st.count - 1;
    for (int64_t i = 0; i < length; i += 2) {
        const Number& p = st.numbers[std::size_t(i + 1)];
        if (low8(p.value) >= maxPatterns_) {
            fail(RC_PATTERN_NUMBER, p.at,
                 "sequence " + n(number) + ", step " + n(i / 2 + 1) + " shows pattern " + q(p.raw) +
                     ", but only " + n(maxPatterns_) + " patterns fit the board's memory at " +
                     n(patternSize_) + " bytes each");
            misreadNotes(st, &p);
            return false;
        }
    }
    return true;
}

}  // namespace dztool
