// SPDX-License-Identifier: MIT
// libFuzzer target: every input is a font file, opened with FreeType as
// dazzon-compose opens one, sized to fit a display and a text of a few
// scripts drawn with it. Fonts are the user's files like the pictures.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A font seldom has every glyph: each text is drawn on its own.
    static const std::u32string kTexts[] = {U"Ag 0!", U"A\nA", U"\u00C9\u00DF\u20AC\u263A"};
    for (int pixelSize : {0, 7}) {
        dzcompose::Font font;
        std::string why;
        if (!font.open(std::vector<uint8_t>(data, data + size), &why)) return 0;
        if (!font.setSize(pixelSize, 16, &why)) continue;
        for (const std::u32string& t : kTexts) {
            dzcompose::TextBitmap text;
            if (font.render(t, &text, &why) &&
                text.coverage.size() != std::size_t(text.width) * std::size_t(text.height))
                std::abort();
        }
    }
    return 0;
}
