// SPDX-License-Identifier: MIT
// dazzon's two kinds of output: plain lines, one per item, that grep and
// cut can take apart (texts quoted, bytes that are not printable escaped),
// and one JSON document per run, written through nlohmann-json.
#ifndef DAZZON_TOOL_OUTPUT_H
#define DAZZON_TOOL_OUTPUT_H

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace dzcli {

// Fields keep the order they were set in.
using Json = nlohmann::ordered_json;

// "text" in double quotes, with \" \\ and \xHH for every byte that is not
// printable ASCII, so that a value never breaks its line.
std::string quoted(const std::string& text);

// The document on one line; bytes of texts that are not UTF-8 (a file
// name, a board's firmware text) become U+FFFD.
std::string jsonText(const Json& document);

// A library code as the error of a JSON document: code, name, message.
Json codeJson(int32_t code);
// "NAME (code): sentence", from the library's own words for the code.
std::string codeText(int32_t code);

// "0x05"
std::string hexByte(unsigned value);

}  // namespace dzcli

#endif
