// SPDX-License-Identifier: MIT
#include "output.h"

#include <cstdio>

#include "dazzon.h"
#include "retcode_names.h"

namespace dzcli {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Plain char may be signed; without the cast a byte such as 0xC3 could turn negative and
        // print as more than two hex digits.
        const unsigned char b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
            out += escaped;
        }
    }
    return out + "\"";
}

std::string jsonText(const Json& document) {
    // An indent of -1 gives the single line. The replace handler matters: the library's default,
    // strict, throws on invalid UTF-8.
    return document.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// A code no enumerator has is the board's status byte, passed on signed:
// the byte itself is what the board's documentation would name.
bool statusByte(int32_t code, unsigned* byte) {
    // Only values that fit a signed byte qualify. Code -123, if the library has no such code,
    // masks to 0x85, or 133.
    if (dztool::isLibraryCode(code) || code < -128 || code > 127) return false;
    *byte = unsigned(code) & 0xFFu;
    return true;
}

}  // namespace

Json codeJson(int32_t code) {
    Json j = {
        {"code", code}, {"name", Dazzon::ErrorName(code)}, {"message", Dazzon::ErrorText(code)}};
    unsigned byte = 0;
    // The key is present only for a board status byte, so its absence marks every other code.
    if (statusByte(code, &byte)) j["status_byte"] = byte;
    return j;
}

std::string codeText(int32_t code) {
    std::string text = std::string(Dazzon::ErrorName(code)) + " (" + std::to_string(code) +
                       "): " + Dazzon::ErrorText(code);
    unsigned byte = 0;
    if (statusByte(code, &byte)) text += " (status byte " + hexByte(byte) + ")";
    return text;
}

std::string hexByte(unsigned value) {
    char text[8];
    // The mask keeps the text at four characters, which the buffer holds with its terminator.
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

}  // namespace dzcli
