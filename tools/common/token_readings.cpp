// SPDX-License-Identifier: MIT
#include "token_readings.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "loader/loader_state.h"

namespace dztool {

// Builds the texts of notes about tokens that are already cut. Numbers are converted and keywords
// looked up through the loader's own function and table, and the code here compares the outcome
// with the text as written. numberReading and separatorReading return an empty string when there
// is nothing to tell, and gluedKeywordNote returns false. Token text enters a message through
// quoteToken, so control bytes and bytes from 0x7F up appear as \xNN.
std::string quoteToken(const std::string& text) {
    std::string out = "'";
    for (unsigned char c : text) {
        if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out + "'";
}

// The raw text of a token that is too long is only its beginning, so it is not converted: the
// result would be the value of a different number.
bool numberValue(const Token& token, int32_t* value) {
    return !token.tooLong &&
           convertToken(reinterpret_cast<const unsigned char*>(token.raw.c_str()), value);
}

namespace {

int digitValue(char c, int base) {
    // 36 lies above both bases in use, so a character that is no digit fails the test below.
    int v = 36;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'a' && c <= 'z') v = c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') v = c - 'A' + 10;
    return v < base ? v : -1;
}

bool isHex(const std::string& raw) {
    return raw.size() >= 2 && raw[0] == '0' && (raw[1] == 'x' || raw[1] == 'X');
}

// A 0x number whose text holds more than its hexadecimal digits, or none
// ("0x1fq" reads as 31, "0x" as 0).
bool hexMisread(const std::string& raw) {
    if (!isHex(raw)) return false;
    if (raw.size() == 2) return true;
    return !std::all_of(raw.begin() + 2, raw.end(), [](char c) { return digitValue(c, 16) >= 0; });
}

// Whether the digits written are the value read: false for a number that
// does not fit 32 bits, or that reads as negative.
bool fits(const std::string& raw, int32_t value) {
    const bool hex = isHex(raw);
    const int base = hex ? 16 : 10;
    uint64_t written = 0;
    for (std::size_t i = hex ? 2 : 0; i < raw.size(); ++i) {
        const int d = digitValue(raw[i], base);
        if (d < 0) break;
        // Tested before the multiplication, so written stays below 2^37 and cannot wrap, however
        // many digits follow. A value past 2^32 can no longer equal a 32-bit one.
        if (written > (uint64_t{1} << 32)) return false;
        written = written * uint64_t(base) + uint64_t(d);
    }
    return value >= 0 && written == uint64_t(value);
}

}  // namespace

std::string numberReading(const Token& number) {
    int32_t value = 0;
    if (number.cls != TokenClass::kDigit || !numberValue(number, &value)) return "";
    const std::string read =
        quoteToken(number.raw) + " is read as the number " + std::to_string(value);
    // Must come before fits(), which stops at the first character that is no digit: for "0x1fq" it
    // would compare 31 with 31 and the note would be lost.
    if (hexMisread(number.raw)) return read;
    if (fits(number.raw, value)) return "";
    return read + " (the loader keeps 32 bits, signed)";
}

std::string separatorReading(const Token& number, const Token* before, Position* at) {
    const unsigned char sep = number.separatorBefore;
    int32_t value = 0;
    if ((sep != '.' && sep != '-') || number.cls != TokenClass::kDigit ||
        !numberValue(number, &value)) {
        return "";
    }
    int32_t first = 0;
    // Exactly one separator byte means the two numbers touch it on both sides, as in "1.5". "1 -5"
    // has two, and goes on to the '-' case below.
    if (number.separatorBytes == 1 && before != nullptr && before->cls == TokenClass::kDigit &&
        numberValue(*before, &first)) {
        *at = before->at;
        return quoteToken(before->raw + char(sep) + number.raw) + " is read as the two values " +
               std::to_string(first) + " and " + std::to_string(value) + ": '" + char(sep) +
               "' separates numbers";
    }
    if (sep != '-') return "";
    *at = Position{number.at.line, number.at.column - 1};
    // The '-' is the last separator and ends no line, so it stands one column before the number;
    // the note points there.
    return quoteToken("-" + number.raw) + " is read as " + std::to_string(value) +
           ": '-' separates numbers, so none is negative";
}

int keywordNumber(const std::string& word) {
    for (int k = 0; k <= KW_LAST; ++k) {
        if (word == keyword_array[k]) return k;
    }
    return NO_KEYWORD;
}

bool isKeyword(const std::string& word) { return keywordNumber(word) != NO_KEYWORD; }

namespace {

// Levenshtein distance in a single row: before round i, row[j] is the cost of turning the first i
// - 1 letters of a into the first j of b. "colums" to "columns" costs 1.
int editDistance(const std::string& a, const std::string& b) {
    std::vector<int> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = int(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, as the next column needs it for its diagonal.
            const int up = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string nearestKeyword(const std::string& word) {
    // One edit turns a one-letter word into any other, so a guess for so short a word would mean
    // little.
    if (word.size() < 3) return "";
    const int allowed = word.size() >= 6 ? 2 : 1;
    std::string best;
    // Starting one above the limit lets the strict comparison accept distances up to allowed; on a
    // tie the earlier keyword of the table stays.
    int bestDistance = allowed + 1;
    for (int k = 0; k <= KW_LAST; ++k) {
        const int d = editDistance(word, keyword_array[k]);
        if (d < bestDistance) {
            bestDistance = d;
            best = keyword_array[k];
        }
    }
    return best;
}

std::string tokenPiece(const Token& t) {
    if (t.cls == TokenClass::kLetter) {
        // The lookup uses the lower-case text but the message shows the raw one, so "S" is found
        // and quoted as written.
        return (!t.tooLong && isKeyword(t.text) ? "the keyword " : "the word ") + quoteToken(t.raw);
    }
    int32_t v = 0;
    if (numberValue(t, &v)) return "the number " + std::to_string(v);
    return quoteToken(t.raw) + ", which is not a number";
}

bool gluedKeywordNote(const Statement& st, const Statement* previous, bool withFirst,
                      std::string* message, Position* at) {
    // An empty previous statement has no valid last token, and the ordinal 0 statement has no
    // word. On false, message and at are left untouched.
    if (st.ordinal == 0 || !st.word.gluedBefore || previous == nullptr || previous->count == 0)
        return false;
    const Token& before = previous->last;
    std::string seen = before.raw + st.word.raw;
    std::string how = tokenPiece(before) + " and " + tokenPiece(st.word);
    // With withFirst, "2S5" is told as the number 2, the keyword 'S' and the number 5; in "2S 5"
    // the 5 stands apart and is left out.
    if (withFirst && !st.numbers.empty() && st.word.end == TokenEnd::kDigitFollows) {
        seen += st.numbers[0].raw;
        how = tokenPiece(before) + ", " + tokenPiece(st.word) + " and " + tokenPiece(st.numbers[0]);
    }
    *message = quoteToken(seen) + " is read as " + how;
    *at = before.at;
    return true;
}

}  // namespace dztool
