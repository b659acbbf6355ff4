// SPDX-License-Identifier: MIT
#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H
#include <locale.h>
#include <strings.h>
#include <wchar.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "picture.h"

#ifndef DAZZON_COMPOSE_FONT
// Turns text into a coverage bitmap using a font held in memory. UTF-8 bytes are decoded to code
// points, checked, laid out as separate glyph bitmaps and merged into one buffer. A Font needs its
// calls in order: open loads the face and settles which characters it can name, setSize selects a
// size and fills the line metrics, and render depends on both. Failures come back as false with a
// reason in the caller's string.
#define DAZZON_COMPOSE_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"
#endif

namespace dzcompose {

// The extern declaration in the header gives this constant external linkage; without it, a const
// at namespace scope would be private to this file.
const char kDefaultFont[] = DAZZON_COMPOSE_FONT;

namespace {

// The C library's UTF-8 conversions, whatever the process's locale is.
class Utf8Locale {
public:
    Utf8Locale() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {
        // uselocale changes the calling thread only, so other threads keep their locale. The old
        // one is kept for the destructor to put back.
        if (locale_ != nullptr) previous_ = uselocale(locale_);
    }
    ~Utf8Locale() {
        if (locale_ == nullptr) return;
        // The previous locale goes back first, because a locale must not be freed while the thread
        // still uses it.
        uselocale(previous_);
        freelocale(locale_);
    }
    // A copy would free the same locale twice.
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;
    bool ok() const { return locale_ != nullptr; }

private:
    locale_t locale_;
    locale_t previous_ = nullptr;
};

// FT_Error_String returns null unless FreeType was built with its error texts, so the common codes
// have wording here and the rest are shown as a number.
std::string freetypeReason(FT_Error error) {
    if (const char* text = FT_Error_String(error)) return text;
    switch (error) {
    case FT_Err_Unknown_File_Format:
    case FT_Err_Invalid_Stream_Operation:
    case FT_Err_Invalid_Stream_Read: return "not a font that FreeType reads";
    case FT_Err_Invalid_File_Format: return "a damaged font file";
    case FT_Err_Out_Of_Memory: return "out of memory";
    case FT_Err_Invalid_Glyph_Format: return "a glyph that cannot be drawn";
    default: break;
    }
    char text[48];
    std::snprintf(text, sizeof text, "FreeType error 0x%02X", unsigned(error));
    return text;
}

// Covers U+0000 to U+001F and U+007F to U+009F; the no-break space U+00A0 passes. A line feed
// counts as a control character here, so checkText has to exempt it.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// A glyph's coverage where it lies in the text, in pixels from the pen's
// start of the first line.
}  // namespace

// Stands outside the unnamed namespace because the header forward-declares it for Font::layOut.
// left and top can be negative, and coverage stays empty for a glyph without ink.
struct PlacedGlyph {
    int line = 0;
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> coverage;
};

namespace {

// Repacks FreeType's 1-bit or grey rows as one byte per pixel without padding. The copy is needed
// because the glyph slot is reused by the next FT_Load_Glyph.
bool copyBitmap(const FT_Bitmap& b, PlacedGlyph* g, std::string* why) {
    g->width = int(b.width);
    g->height = int(b.rows);
    // A glyph without ink, such as a space, is a success: it still moves the pen.
    if (g->width == 0 || g->height == 0) return true;
    // A damaged font can give a glyph a size without giving it pixels.
    const long rowBytes = b.pixel_mode == FT_PIXEL_MODE_MONO ? (g->width + 7) / 8 : g->width;
    // A mono row 10 pixels wide needs (10 + 7) / 8 = 2 bytes. The pitch test also refuses a
    // negative pitch, meaning rows stored bottom up, which the row address below does not handle.
    if (b.buffer == nullptr || b.pitch < rowBytes || long(g->width) * g->height > kMaxPixels) {
        *why = "the font gives a glyph that cannot be drawn";
        return false;
    }
    g->coverage.assign(std::size_t(g->width) * std::size_t(g->height), 0);
    for (int y = 0; y < g->height; ++y) {
        const unsigned char* row = b.buffer + std::size_t(y) * std::size_t(b.pitch);
        for (int x = 0; x < g->width; ++x) {
            int v = 0;
            if (b.pixel_mode == FT_PIXEL_MODE_MONO) {
                // The highest bit is the leftmost pixel: x = 10 reads byte 1, shifted right by 5.
                v = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
            } else if (b.pixel_mode == FT_PIXEL_MODE_GRAY && b.num_grays > 1) {
                // Stretches the font's grey levels to 0 to 255: with 4 levels, 2 becomes 2 * 255 /
                // 3 = 170. The num_grays > 1 test keeps the divisor above zero.
                v = row[x] * 255 / (b.num_grays - 1);
            } else {
                *why = "the font gives a glyph in a pixel format that cannot be drawn";
                return false;
            }
            // A pixel above the declared number of levels would exceed 255 and wrap in the
            // narrowing, so it is capped first.
            g->coverage[std::size_t(y) * std::size_t(g->width) + std::size_t(x)] =
                uint8_t(std::min(v, 255));
        }
    }
    return true;
}

}  // namespace

// On bad input, out keeps the characters decoded before the offending byte; without the locale it
// is left untouched.
bool decodeUtf8(const std::string& text, std::u32string* out, std::string* why) {
    const Utf8Locale utf8;
    if (!utf8.ok()) {
        *why = "the C library has no UTF-8 locale (C.UTF-8) to read the text with";
        return false;
    }
    out->clear();
    mbstate_t state;
    std::memset(&state, 0, sizeof state);
    std::size_t at = 0;
    while (at < text.size()) {
        wchar_t c = 0;
        const std::size_t n = mbrtowc(&c, text.data() + at, text.size() - at, &state);
        // glibc takes five- and six-byte forms beyond U+10FFFF too.
        const bool beyond = n < std::size_t(-2) && (unsigned(c) > 0x10FFFF);
        // The cases are an invalid sequence, one cut off by the end of the text, and a NUL
        // character. NUL returns 0, which would leave the position where it is and loop forever.
        if (n == std::size_t(-1) || n == std::size_t(-2) || n == 0 || beyond) {
            *why = "the text is not valid UTF-8 at byte " + std::to_string(at + 1);
            return false;
        }
        out->push_back(char32_t(c));
        at += n;
    }
    return true;
}

std::string characterName(char32_t c) {
    char code[16];
    // At least four hex digits, so 0xE9 gives U+00E9 and 0x1F600 gives U+1F600.
    std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
    std::string name = code;
    const Utf8Locale utf8;
    char bytes[MB_LEN_MAX + 1];
    mbstate_t state;
    std::memset(&state, 0, sizeof state);
    // A control character, or one that cannot be encoded, is named by its code alone, so nothing
    // unprintable is copied raw into a message.
    const std::size_t n = utf8.ok() && !isControl(c) ? wcrtomb(bytes, wchar_t(c), &state)
                                                     : std::size_t(-1);
    // wcrtomb writes no terminator, so its byte count sets the string's length.
    if (n != std::size_t(-1)) name += " '" + std::string(bytes, n) + "'";
    return name;
}

bool checkText(const std::u32string& text, std::string* why) {
    if (text.empty()) {
        *why = "the text is empty";
        return false;
    }
    // The limit counts code points, line feeds included, not bytes.
    if (text.size() > kMaxTextCharacters) {
        *why = "the text is longer than " + std::to_string(kMaxTextCharacters) + " characters";
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != U'\n' && isControl(text[i])) {
            *why = "the text holds the control character " + characterName(text[i]) +
                   " (character " + std::to_string(i + 1) +
                   " of the text); lines are broken with a line feed only";
            return false;
        }
    }
    return true;
}

struct Font::Library {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Library() {
        // The face goes before its library, because FT_Done_FreeType destroys the faces it still
        // owns and a later FT_Done_Face would use freed memory.
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

Font::Font() : ft_(new Library) {}
// Defined here because unique_ptr needs the complete Library type to delete it.
Font::~Font() = default;

bool Font::open(std::vector<uint8_t> bytes, std::string* why) {
    // The old face is released before bytes_ is replaced. FT_New_Memory_Face does not copy its
    // input, so the face reads from bytes_ for as long as it exists.
    ft_.reset(new Library);
    bytes_ = std::move(bytes);
    FT_Error error = FT_Init_FreeType(&ft_->library);
    if (error == 0) {
        error =
            FT_New_Memory_Face(ft_->library, bytes_.data(), FT_Long(bytes_.size()), 0, &ft_->face);
    }
    if (error != 0) {
        *why = freetypeReason(error);
        return false;
    }
    chooseCharacterMap();
    return true;
}

void Font::chooseCharacterMap() {
    FT_Face face = ft_->face;
    characters_ = Characters::kUnicode;
    characterSet_.clear();
    bitmapSet_ = false;
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) return;
    // Stays at kNone unless a map with usable ASCII codes is found below.
    characters_ = Characters::kNone;
    const char* encoding = nullptr;
    const char* registry = nullptr;
    if (FT_Get_BDF_Charset_ID(face, &encoding, &registry) == 0 && registry != nullptr) {
        bitmapSet_ = true;
        characterSet_ = registry;
        // A registry of ISO8859 and an encoding of 1 are named ISO8859-1.
        if (encoding != nullptr && *encoding != '\0') characterSet_ += std::string("-") + encoding;
        // The ISO 8859 and KOI8 sets keep ASCII in their lower half; the
        // face's one map holds the font's own codes.
        const bool asciiBelow128 = strcasecmp(registry, "ISO8859") == 0 ||
                                   strcasecmp(registry, "KOI8") == 0;
        if (asciiBelow128 && face->num_charmaps > 0 &&
            FT_Set_Charmap(face, face->charmaps[0]) == 0) {
            characters_ = Characters::kAscii;
        }
        // A bitmap charset ends the search even when no character can be drawn, so that the
        // refusal can name the set.
        return;
    }
    // Adobe's sets have curly quotes where ASCII has ' and `.
    const struct {
        FT_Encoding encoding;
        const char* name;
        Characters characters;
    } kAsciiSets[] = {
        {FT_ENCODING_APPLE_ROMAN, "Apple Roman", Characters::kAscii},
        {FT_ENCODING_ADOBE_STANDARD, "Adobe Standard", Characters::kAsciiButQuotes},
        {FT_ENCODING_ADOBE_LATIN_1, "Adobe Latin-1", Characters::kAsciiButQuotes},
    };
    for (const auto& set : kAsciiSets) {
        if (FT_Select_Charmap(face, set.encoding) == 0) {
            characters_ = set.characters;
            characterSet_ = set.name;
            return;
        }
    }
}

// False, with the reason, for a character the face's map cannot name.
bool Font::characterProblem(char32_t c, const std::string& where, std::string* why) const {
    const bool quote = c == U'\'' || c == U'`';
    const bool named = characters_ == Characters::kUnicode ||
                       (characters_ == Characters::kAscii && c < 0x80) ||
                       (characters_ == Characters::kAsciiButQuotes && c < 0x80 && !quote);
    if (named) return false;
    const std::string set = characterSet_.empty() ? "" : " (" + characterSet_ + ")";
    const std::string drawn =
        characters_ == Characters::kNone ? "no text can be drawn with it"
        : characters_ == Characters::kAscii
            ? "only ASCII can be drawn with it, not " + characterName(c) + where
            : "only ASCII but ' and ` can be drawn with it, not " + characterName(c) + where;
    *why = "the font's characters are not Unicode" + set + ": " + drawn +
           (bitmapSet_ ? "; use its ISO10646-1 version" : "; use a Unicode font");
    return true;
}

// An outline font takes the size asked for, or searches downwards from an estimate when pixelSize
// is 0. A bitmap font picks among its own sizes.
bool Font::setSize(int pixelSize, int fitHeight, std::string* why) {
    FT_Face face = ft_->face;
    FT_Error error = 0;
    if (FT_IS_SCALABLE(face)) {
        int size = pixelSize;
        const long span = long(face->ascender) - long(face->descender);
        if (size == 0) {
            // With 2048 units per em, ascender 1900 and descender -500 the span is 2400, so a
            // height of 16 gives 16 * 2048 / 2400 = 13.
            size = span > 0 ? int(long(fitHeight) * face->units_per_EM / span) : fitHeight;
            size = std::max(kMinFontSize, std::min(size, kMaxFontSize));
        }
        for (;;) {
            error = FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
            if (error != 0) break;
            const FT_Size_Metrics& m = face->size->metrics;
            // Metrics are in 64ths of a pixel and are rounded up: an ascender of 781 gives (781 +
            // 63) >> 6 = 13. The descender is negative below the baseline, hence the sign change.
            lineHeight_ = int((m.ascender + 63) >> 6) + int((-m.descender + 63) >> 6);
            // Hinting may round the lines a pixel taller than the sum said.
            if (pixelSize != 0 || lineHeight_ <= fitHeight || size <= kMinFontSize) break;
            --size;
        }
    } else if (face->num_fixed_sizes > 0) {
        const int wanted = pixelSize != 0 ? pixelSize : fitHeight;
        int best = -1;
        for (int i = 0; i < face->num_fixed_sizes; ++i) {
            const int h = face->available_sizes[i].height;
            if (best < 0) {
                best = i;
                continue;
            }
            const int b = face->available_sizes[best].height;
            const bool fits = h <= wanted, bestFits = b <= wanted;
            // Takes the tallest size that fits, or the smallest of all when none does. From 10, 14
            // and 20, a wanted height of 16 picks 14 and one of 8 picks 10.
            if ((fits && (!bestFits || h > b)) || (!fits && !bestFits && h < b)) best = i;
        }
        error = FT_Select_Size(face, best);
    } else {
        *why = "the font has no size to draw with";
        return false;
    }
    if (error != 0) {
        *why = freetypeReason(error);
        return false;
    }
    const FT_Size_Metrics& m = face->size->metrics;
    ascent_ = int((m.ascender + 63) >> 6);
    lineHeight_ = ascent_ + int((-m.descender + 63) >> 6);
    // For a face whose ascender and descender add up to nothing; the line height must stay
    // positive to keep lines apart.
    if (lineHeight_ <= 0) lineHeight_ = std::max(1, int((m.height + 63) >> 6));
    pixelSize_ = m.y_ppem;
    return true;
}

// The glyphs of the text at their places, lines centred on the widest;
// false with the reason when a character cannot be drawn.
bool Font::layOut(const std::u32string& text, std::vector<PlacedGlyph>* glyphs, std::string* why) {
    FT_Face face = ft_->face;
    std::vector<long> lineEnds;  // the pen at the end of each line
    // The pen and the summed glyph area are checked after each glyph, so a huge text stops early
    // instead of filling memory.
    long pen = 0, glyphPixels = 0;
    FT_UInt previous = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        const std::string where = " (character " + std::to_string(i + 1) + " of the text)";
        if (c == U'\n') {
            lineEnds.push_back(pen);
            pen = 0;
            // Forgetting the last glyph keeps kerning from reaching across a line break.
            previous = 0;
            continue;
        }
        if (characterProblem(c, where, why)) return false;
        const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(c));
        // Index 0 is the font's missing-glyph box.
        if (index == 0) {
            *why = "the font has no glyph for " + characterName(c) + where;
            return false;
        }
        if (previous != 0 && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kern) == 0)
                pen += (kern.x + 32) >> 6;
        }
        const FT_Error error = FT_Load_Glyph(face, index, FT_LOAD_RENDER);
        if (error != 0) {
            *why = "the glyph for " + characterName(c) + where +
                   " cannot be drawn: " + freetypeReason(error);
            return false;
        }
        const FT_GlyphSlot slot = face->glyph;
        PlacedGlyph g;
        if (!copyBitmap(slot->bitmap, &g, why)) return false;
        glyphPixels += long(g.width) * g.height;
        g.line = int(lineEnds.size());
        g.left = int(pen + slot->bitmap_left);
        g.top = int(long(g.line) * lineHeight_ + ascent_ - slot->bitmap_top);
        pen += (slot->advance.x + 32) >> 6;
        if (glyphPixels > kMaxPixels || std::labs(pen) > kMaxSide || std::labs(g.left) > kMaxSide ||
            std::labs(g.top) > kMaxSide) {
            *why = "the text is too large to draw";
            return false;
        }
        glyphs->push_back(std::move(g));
        previous = index;
    }
    // The last line has no line feed to record its end.
    lineEnds.push_back(pen);
    lineCount_ = int(lineEnds.size());
    widest_ = *std::max_element(lineEnds.begin(), lineEnds.end());
    // Centring waits until every line's length is known: a line of 30 under a widest of 50 moves
    // right by 10.
    for (PlacedGlyph& g : *glyphs) g.left += int((widest_ - lineEnds[std::size_t(g.line)]) / 2);
    return true;
}

// out is written only after every check has passed, so a refused text leaves it unchanged.
bool Font::render(const std::u32string& text, TextBitmap* out, std::string* why) {
    if (!checkText(text, why)) return false;
    std::vector<PlacedGlyph> glyphs;
    if (!layOut(text, &glyphs, why)) return false;
    // The lines' boxes, and any ink beyond them.
    long left = 0, top = 0, right = widest_, bottom = long(lineCount_) * lineHeight_;
    for (const PlacedGlyph& g : glyphs) {
        if (g.width == 0 || g.height == 0) continue;
        left = std::min(left, long(g.left));
        top = std::min(top, long(g.top));
        right = std::max(right, long(g.left) + g.width);
        bottom = std::max(bottom, long(g.top) + g.height);
    }
    // At least one pixel each way, even when the text has no advance and no ink.
    const long width = std::max(1L, right - left), height = std::max(1L, bottom - top);
    if (width * height > kMaxPixels) {
        *why = "the text is too large to draw (" + std::to_string(width) + " x " +
               std::to_string(height) + " pixels)";
        return false;
    }
    out->width = int(width);
    out->height = int(height);
    out->coverage.assign(std::size_t(width) * std::size_t(height), 0);
    for (const PlacedGlyph& g : glyphs) {
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                uint8_t& to = out->coverage[std::size_t(g.top - top + y) * std::size_t(width) +
                                            std::size_t(g.left - left + x)];
                // Where glyphs overlap the stronger coverage wins; a sum could pass 255 and wrap.
                to = std::max(to,
                              g.coverage[std::size_t(y) * std::size_t(g.width) + std::size_t(x)]);
            }
        }
    }
    return true;
}

}  // namespace dzcompose
