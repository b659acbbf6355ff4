// SPDX-License-Identifier: MIT
// A light, independent reading of a pattern file's text: where each
// statement stands and what raw numbers it holds. It follows the file's
// lexical rules (separators, comments, line ends, hexadecimal numbers, the
// line-end rule of a pattern header, a map keyword written against its cell
// number) but decides nothing about validity; the library's loader is the
// only judge of that. The tools use it to point at lines and to see values
// that the loader cuts to 8 bits.
#ifndef DAZZON_TOOLS_STATEMENT_SCANNER_H
#define DAZZON_TOOLS_STATEMENT_SCANNER_H

#include <cstdint>
#include <string>
#include <vector>

namespace dztool {

// How a token ended, as the loader tells it.
enum class TokenEnd { kClassChange = 0, kBlank = 1, kDigitFollows = 2, kLineEnd = 3 };

// Keyword numbers of the file format.
enum Keyword : int {
    kwNone = -1,  // a word that is no keyword
    kwRows = 0, kwColumns, kwDisplays, kwRgbMode, kwRefresh, kwTranspose, kwDigitBase,
    kwNumDigits, kwConfig, kwSequences, kwInfo, kwPatterns, kwR, kwB, kwM, kwS, kwP
};

struct NumberToken {
    int32_t value = 0;     // as the loader converts it
    bool valid = true;     // false: the loader refuses the token
    int line = 0;          // line where the token begins
    TokenEnd end = TokenEnd::kBlank;
    std::string text;
};

struct Statement {
    int keyword = kwNone;
    std::string word;      // the keyword as written, lower case
    int line = 0;          // line where the keyword begins
    int locationLine = 0;  // the loader's line for this statement: where the
                           // token after the keyword begins
    TokenEnd keywordEnd = TokenEnd::kBlank;
    std::vector<NumberToken> numbers;
    int headerCount = 0;   // "p" only: numbers up to the first line end
};

struct ScannedFile {
    bool readable = false;
    std::vector<Statement> statements;  // in file order; numbers before the
                                        // first keyword are left out
};

ScannedFile scanPatternFile(const std::string& path);
ScannedFile scanPatternText(const std::string& text);

bool isConfigKeyword(int keyword);
bool isMapKeyword(int keyword);

}  // namespace dztool

#endif
