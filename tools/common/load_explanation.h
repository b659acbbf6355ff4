// SPDX-License-Identifier: MIT
// The words in which the tools tell what the loader did with a token: a
// token in quotes, how a number was read, the keyword a misspelt word is
// nearest to. LoadSession::failure() (load_explanation.cpp) tells a
// failed load in the same words.
#ifndef DAZZON_TOOLS_LOAD_EXPLANATION_H
#define DAZZON_TOOLS_LOAD_EXPLANATION_H

#include <cstdint>
#include <string>

#include "pattern_reader.h"

namespace dztool {

// A token in quotes as messages show it; control bytes are shown as \xNN so
// that none reaches a terminal.
std::string quoteToken(const std::string& text);

// The number the loader makes of a token, as the library converts it;
// false when it is none.
bool numberValue(const Token& token, int32_t* value);

// A 0x number whose text holds more than its hexadecimal digits, or none
// ("0x1fq" reads as 31, "0x" as 0).
bool hexMisread(const std::string& raw);

// Whether a word is a keyword of the library's table.
bool isKeyword(const std::string& lowerCaseWord);

// "did you mean 'columns'?" material: the keyword nearest to a word, or "".
std::string nearestKeyword(const std::string& word);

// How the loader takes a token that runs into another: "the number 2",
// "the keyword 'S'", "'+', which is not a number".
std::string tokenPiece(const Token& token);

// A keyword written against the number before it ("2S5", read as a number
// and a keyword): the note at that number, if the statement's keyword is
// so written. `withFirst`: the statement's first number counts as part of
// what is seen, when the keyword runs into it too.
bool gluedKeywordNote(const Statement& statement, const Statement* previous, bool withFirst,
                      std::string* message, Position* at);

}  // namespace dztool

#endif
