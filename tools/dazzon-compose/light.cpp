// SPDX-License-Identifier: MIT
#include "light.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace dzcompose {
namespace {

// One table serves both parseColour and colourNames, so a new entry is accepted and listed at
// once.
struct NamedColour {
    const char* name;
    Colour colour;
};

// clang-format off
const NamedColour kNamedColours[] = {
    {"black",   {0, 0, 0}},       {"white",   {255, 255, 255}}, {"red",   {255, 0, 0}},
    {"green",   {0, 255, 0}},     {"blue",    {0, 0, 255}},     {"yellow", {255, 255, 0}},
    {"cyan",    {0, 255, 255}},   {"magenta", {255, 0, 255}},   {"orange", {255, 128, 0}},
    {"amber",   {255, 176, 0}},   {"grey",    {128, 128, 128}},
};
// clang-format on

}  // namespace

// Names are tried first and must match in lower case; hex digits may be in either case. On false
// *colour is unchanged.
bool parseColour(const std::string& text, Colour* colour) {
    for (const NamedColour& n : kNamedColours) {
        if (text == n.name) {
            *colour = n.colour;
            return true;
        }
    }
    const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (hex.size() != 6) return false;
    // strtoul alone would accept a sign, leading spaces or a 0x prefix, so "0x12ab" would pass as
    // six characters.
    for (char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    // Two digits per channel, red on top: ff8000 gives 255, 128 and 0.
    const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
    *colour = Colour{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return true;
}

std::string colourNames() {
    std::string names;
    for (const NamedColour& n : kNamedColours)
        names += std::string(names.empty() ? "" : ", ") + n.name;
    return names;
}

GammaTable::GammaTable(double gamma) {
    for (int v = 0; v < 256; ++v) light_[std::size_t(v)] = float(std::pow(v / 255.0, gamma));
}

// Duties outside 0 to 1 are held at the ends. A duty of 0.5 gives 63.5, rounded to 64, which
// fileValue turns into 129.
int boardByte(double duty) {
    const long b = std::lround(duty * 127.0);
    return int(b < 0 ? 0 : b > 127 ? 127 : b);
}

}  // namespace dzcompose
