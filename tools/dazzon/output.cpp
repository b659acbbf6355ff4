// SPDX-License-Identifier: MIT
#include "output.h"

#include <cstdio>

#include "dazzon.h"

namespace dzcli {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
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
    return document.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json codeJson(int32_t code) {
    return Json{
        {"code", code}, {"name", Dazzon::ErrorName(code)}, {"message", Dazzon::ErrorText(code)}};
}

std::string codeText(int32_t code) {
    return std::string(Dazzon::ErrorName(code)) + " (" + std::to_string(code) +
           "): " + Dazzon::ErrorText(code);
}

std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

}  // namespace dzcli
