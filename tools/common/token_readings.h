// SPDX-License-Identifier: MIT
// The words in which the tools tell what the loader did with a token: a
// token in quotes, how a number was read, the keyword a misspelt word is
// nearest to. LoadSession::failure() (load_explanation.cpp) tells a
// failed load in the same words. The library decides: numbers convert as
// it converts them, words are keywords of its table.
#ifndef DAZZON_TOOLS_TOKEN_READINGS_H
#define DAZZON_TOOLS_TOKEN_READINGS_H

#include <cstdint>
#include <string>

#include "pattern_reader.h"

namespace dztool {

// A token in quotes as messages show it; every byte that is not printable
// ASCII is shown as \xNN, so that none reaches a terminal raw.
std::string quoteToken(const std::string& text);

// The number the loader makes of a token, as the library converts it;
// false when it is none.
bool numberValue(const Token& token, int32_t* value);

// How the loader reads a number otherwise than it is written, as a note's
// text, or "" when it reads what is written: a 0x number whose text holds
// more than its digits ("'0x1fq' is read as the number 31"), or one that
// does not fit 32 bits ("'0xFFFFFFFF' is read as the number -1 ...").
std::string numberReading(const Token& number);

// How the separators just before a number change what is written: a '-'
// ("'-2' is read as 2 ..."), or a '.' or '-' between two numbers ("'1.5'
// is read as the two values 1 and 5 ..."); "" otherwise. `before` is the
// token before the number, if any. The note stands at *at.
std::string separatorReading(const Token& number, const Token* before, Position* at);

// Whether a word is a keyword of the library's table, and its number
// there (-1: none).
bool isKeyword(const std::string& lowerCaseWord);
int keywordNumber(const std::string& lowerCaseWord);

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
