// SPDX-License-Identifier: MIT
// Text drawn with FreeType: any font file it reads (TrueType, OpenType,
// BDF, PCF...), UTF-8 text decoded by the C library, lines broken at line
// feeds. Outline fonts are rendered at a pixel size; bitmap fonts offer
// their own sizes, of which the nearest that fits is taken. A character
// the font has no glyph for is refused by name, not drawn as a box.
#ifndef DAZZON_COMPOSE_TEXT_H
#define DAZZON_COMPOSE_TEXT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dzcompose {

// Coverage of the text's pixels, 0 to 255, row-major.
struct TextBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;
};

// The code points of UTF-8 text; false with the reason ("byte 7 is not
// valid UTF-8").
bool decodeUtf8(const std::string& text, std::u32string* out, std::string* why);

// What makes a text one that no font can draw: empty, too long, a control
// character other than a line feed; false with the reason.
bool checkText(const std::u32string& text, std::string* why);

// "U+00E9 'é'": a character as messages name it.
std::string characterName(char32_t c);

// The font taken when none is given (the package depends on its package).
extern const char kDefaultFont[];

constexpr int kMinFontSize = 4, kMaxFontSize = 256;

struct PlacedGlyph;
constexpr std::size_t kMaxTextCharacters = 1000;

class Font {
public:
    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The font file's bytes (kept while the font lives).
    bool open(std::vector<uint8_t> bytes, std::string* why);
    // A pixel size, or 0 for the largest whose lines fit `fitHeight` pixels.
    bool setSize(int pixelSize, int fitHeight, std::string* why);
    int pixelSize() const { return pixelSize_; }
    int lineHeight() const { return lineHeight_; }
    // The text, one line under the other, each centred; false with the
    // reason when a character has no glyph or cannot be drawn.
    bool render(const std::u32string& text, TextBitmap* out, std::string* why);

private:
    // Which characters the face's character map names (a face without a
    // Unicode one may still have one whose codes below 128 are ASCII).
    enum class Characters { kUnicode, kAscii, kAsciiButQuotes, kNone };

    void chooseCharacterMap();
    bool characterProblem(char32_t c, const std::string& where, std::string* why) const;
    bool layOut(const std::u32string& text, std::vector<PlacedGlyph>* glyphs, std::string* why);

    struct Library;
    std::unique_ptr<Library> ft_;
    std::vector<uint8_t> bytes_;
    Characters characters_ = Characters::kUnicode;
    std::string characterSet_;  // of a face without Unicode, as messages name it
    bool bitmapSet_ = false;    // characterSet_ is a BDF or PCF charset
    int pixelSize_ = 0;
    int lineHeight_ = 0;
    int ascent_ = 0;
    int lineCount_ = 0;
    long widest_ = 0;  // the widest line's advance
};

}  // namespace dzcompose

#endif
