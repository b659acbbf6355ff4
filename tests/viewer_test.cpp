// SPDX-License-Identifier: MIT
// The board viewer: board memory to LED colours, sequences to timed frames,
// and the pictures it draws (terminal text, PNG, animated GIF).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "child_process.h"
#include "files.h"
#include "output_file.h"
#include "picture_files.h"
#include "temp_dir.h"
#include "terminal.h"
#include "viewer.h"

namespace {

using vboard::Board;
using vboard::viewer::Frame;
using vboard::viewer::Rgb;
namespace view = vboard::viewer;

// Builds the 16-bit map word for one LED: bit 15 marks an LED, the plane starts at bit 12, the row
// at bit 6 and the column at bit 0. led(0, 1, 2) is 0x8042 and led(1, 0, 1) is 0x9001. Bit 15
// keeps led(0, 0, 0), which is 0x8000, apart from the plain 0 the tests use for a cell without
// LED. Nothing is masked, so a row or column above 63 would spill into the next field.
uint16_t led(int plane, int row, int col) {
    return uint16_t(0x8000 | plane << 12 | row << 6 | col);
}

// A board state built in memory, configured as a plane of rows x cols.
struct BoardState {
    // Tests change this directly after construction, for instance to select a pattern, start a
    // sequence or save the state to a file.
    Board b;

    // Rows and columns are cut to one byte each. patternSize is the number of brightness bytes in
    // a pattern, one per map word: 4 for four single-colour cells, 6 for two RGB cells.
    BoardState(int rows, int cols, bool rgb, uint32_t patternSize) {
        b.config.set = true;
        b.config.planes = 3;
        b.config.rows = uint8_t(rows);
        b.config.columns = uint8_t(cols);
        b.config.rgbMode = rgb ? 1 : 0;
        b.config.transpose = 0;
        b.config.patternSize = patternSize;
    }
    // Stores map word number `word` low byte first, two bytes per cell from 0x8000. The pattern
    // table at 0x8C00 leaves room for 1536 words before a map would run into it.
    void map(int word, uint16_t value) {
        b.memory[0x8000 + 2 * word] = uint8_t(value);
        b.memory[0x8000 + 2 * word + 1] = uint8_t(value >> 8);
    }
    // Writes the table entry of pattern p, a 24-bit address with the low byte first, and then the
    // brightness bytes at that address. Pattern 5 has its entry at 0x8C0F. Callers use addresses
    // from 0x8F00 up, which is just past 256 entries of three bytes, so data and table do not
    // overlap. The copy has no bounds check.
    void pattern(int p, uint32_t addr, const std::vector<uint8_t>& bytes) {
        b.memory[0x8C00 + 3 * p] = uint8_t(addr);
        b.memory[0x8C00 + 3 * p + 1] = uint8_t(addr >> 8);
        b.memory[0x8C00 + 3 * p + 2] = uint8_t(addr >> 16);
        std::copy(bytes.begin(), bytes.end(), b.memory.begin() + addr);
    }
    // Each sequence has a 256-byte slot from 0x4000, so sequence 3 starts at 0x4300. A record
    // begins with the number of bytes that follow, then holds pairs of pattern number and
    // duration. A record longer than 256 bytes would run into the next slot.
    void sequence(int s, const std::vector<uint8_t>& record) {
        std::copy(record.begin(), record.end(), b.memory.begin() + 0x4000 + 256 * s);
    }
};

// What one position of a frame should hold: whether an LED is there at all, and the colour stored
// for it. The two are separate because a dark LED and an empty position are both black.
struct LedCase {
    int row, col;
    bool present;
    Rgb light;
};

// Compares just the listed positions, so a test has to name the empty ones it cares about. The
// colour is read even where no LED is expected, which holds empty positions to black in the
// frame's data.
void expectLeds(const Frame& f, const std::vector<LedCase>& cases) {
    for (const LedCase& c : cases) {
        // The trace lasts for one turn of the loop, so a failure names the position it belongs to.
        SCOPED_TRACE(testing::Message() << "LED at row " << c.row << ", column " << c.col);
        EXPECT_EQ(f.hasLed(c.row, c.col), c.present);
        const Rgb& got = f.at(c.row, c.col);
        // The channels are widened to int because a failed comparison would otherwise print them
        // as characters.
        EXPECT_EQ(int(got.r), int(c.light.r));
        EXPECT_EQ(int(got.g), int(c.light.g));
        EXPECT_EQ(int(got.b), int(c.light.b));
    }
}

const Rgb kBlack{0, 0, 0};

// Light is stored * 255 / 127 with the fraction dropped: 64 gives 128.5 and so 128, and 1 gives 2.
// Channel -1 stands for a single-colour LED, where the result also scales amber: 128 * 176 / 255
// is 88 for green.
TEST(ViewerLight, StoredBrightnessScalesToFullRange) {
    // clang-format off
    struct Case {
        int channel;
        uint8_t stored;
        Rgb light;
    } cases[] = {
        {0, 127, {255, 0, 0}}, {1, 127, {0, 255, 0}}, {2, 127, {0, 0, 255}},
        {0, 0, {0, 0, 0}},     {1, 64, {0, 128, 0}},  {2, 1, {0, 0, 2}},
        // Digits store their brightness unhalved: above 127 saturates.
        {0, 200, {255, 0, 0}}, {-1, 127, {255, 176, 0}}, {-1, 64, {128, 88, 0}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Rgb got = view::ledLight(c.channel, c.stored);
        // The colour goes into the message by hand, since a failed EXPECT_TRUE shows no channel
        // values by itself.
        EXPECT_TRUE(got == c.light) << "channel " << c.channel << ", stored " << int(c.stored)
                                    << ": " << int(got.r) << "," << int(got.g) << "," << int(got.b);
    }
}

// Four cells share one pattern, but each plane's frame shows only the cells mapped to that plane.
// Byte 100 of cell 2 therefore appears in plane 1 and byte 50 of cell 3 nowhere.
TEST(ViewerRender, SingleColourCellsLightTheirMappedLedInAmber) {
    BoardState s(2, 3, false, 4);
    s.map(0, led(0, 0, 0));
    s.map(1, led(0, 1, 2));
    s.map(2, led(1, 0, 1));  // another plane
    s.map(3, 0);             // a cell without LED
    s.pattern(5, 0x9000, {127, 64, 100, 50});

    // The arguments are the plane and then the pattern number, here plane 0 and pattern 5.
    Frame f = view::renderPattern(s.b, 0, 5);
    ASSERT_EQ(f.rows, 2);
    ASSERT_EQ(f.cols, 3);
    EXPECT_EQ(f.pattern, 5);
    expectLeds(f, {{0, 0, true, {255, 176, 0}},
                   {1, 2, true, {128, 88, 0}},
                   {0, 1, false, kBlack},
                   {0, 2, false, kBlack},
                   {1, 0, false, kBlack},
                   {1, 1, false, kBlack}});
    // 100 * 255 / 127 is 200.8, cut to 200, and 200 * 176 / 255 gives a green of 138. Rounding
    // instead of cutting would make the red 201.
    expectLeds(view::renderPattern(s.b, 1, 5),
               {{0, 1, true, {200, 138, 0}}, {0, 0, false, kBlack}});
}

// In RGB mode the colour follows from the slot's place in its group of three, not from the LED's
// column. Slot 5 is the blue of cell 1 and stays blue although it is mapped to column 1.
TEST(ViewerRender, RgbSlotsAreTheCellsRedGreenAndBlueLeds) {
    BoardState s(2, 3, true, 6);
    s.map(0, led(0, 0, 0));
    s.map(1, led(0, 0, 1));
    s.map(2, led(0, 0, 2));
    s.map(3, led(0, 1, 0));
    // Slot 4 still takes up a pattern byte, 127 here, which must be dropped without shifting slot
    // 5 onto the wrong brightness.
    s.map(4, 0);  // cell 1 has no green LED
    s.map(5, led(0, 1, 1));
    s.pattern(0, 0x8F00, {127, 0, 64, 10, 127, 127});

    // The green LED at row 0, column 1 has brightness 0 and must still count as present. Row 1,
    // column 2 is also black but has no map word, so it must not.
    expectLeds(view::renderPattern(s.b, 0, 0), {{0, 0, true, {255, 0, 0}},
                                                {0, 1, true, kBlack},
                                                {0, 2, true, {0, 0, 128}},
                                                {1, 0, true, {20, 0, 0}},
                                                {1, 1, true, {0, 0, 255}},
                                                {1, 2, false, kBlack}});
}

TEST(ViewerRender, TransposedMapIsDrawnInTheConfiguredRowsAndColumns) {
    BoardState s(2, 3, false, 1);
    s.b.config.transpose = 3;
    // Taken as it stands, this word means row 2, which a panel of two rows does not have.
    // Exchanged, it is row 1, column 2.
    s.map(0, led(0, 2, 1));  // row slot holds the column, column slot the row
    s.pattern(0, 0x8F00, {127});
    expectLeds(view::renderPattern(s.b, 0, 0), {{1, 2, true, {255, 176, 0}}});
}

// A duration byte counts units of 10 ms, so 20 becomes a delay of 200 ms. The incomplete last step
// must become a frame with duration and delay 0 instead of being dropped or reading past the
// record.
TEST(ViewerRender, SequenceStepsBecomeFramesWithTheirDelays) {
    BoardState s(1, 1, false, 1);
    s.map(0, led(0, 0, 0));
    s.pattern(0, 0x8F00, {127});
    s.pattern(1, 0x8F01, {64});
    s.pattern(2, 0x8F02, {0});
    // Length 5: the last step names a pattern but has no duration byte.
    s.sequence(3, {5, 0, 20, 1, 5, 2});

    std::vector<Frame> frames = view::renderSequence(s.b, 0, 3);
    ASSERT_EQ(frames.size(), 3u);
    int patterns[] = {0, 1, 2}, durations[] = {20, 5, 0}, delays[] = {200, 50, 0};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(frames[k].pattern, patterns[k]);
        EXPECT_EQ(frames[k].durationByte, durations[k]);
        EXPECT_EQ(frames[k].delayMs, delays[k]);
    }
    // Checks that a frame carries its own pattern's light: pattern 1 holds 64, which shows as 128
    // red and 88 green.
    EXPECT_TRUE(frames[1].at(0, 0) == (Rgb{128, 88, 0}));
    // Sequence 4 was never written, and a sequence without steps gives an empty list.
    EXPECT_TRUE(view::renderSequence(s.b, 0, 4).empty());
}

// The same board goes through three states in turn, and each step builds on the one before. The
// text handed back through `what` has to match the frames that are returned.
TEST(ViewerRender, PlaneShowsItsRunningSequenceElseItsSelectedPattern) {
    BoardState s(1, 1, false, 1);
    s.map(0, led(0, 0, 0));
    s.pattern(7, 0x8F00, {127});
    s.sequence(2, {4, 7, 10, 7, 10});
    std::string what;

    EXPECT_TRUE(view::renderPlane(s.b, 0, &what).empty());
    EXPECT_EQ(what, "plane 0: nothing selected, disabled");

    s.b.planes[0].selectedPattern = 7;
    s.b.planes[0].enabled = true;
    std::vector<Frame> frames = view::renderPlane(s.b, 0, &what);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].pattern, 7);
    EXPECT_EQ(what, "plane 0: pattern 7, enabled");

    // Pattern 7 is still selected at this point, so the two frames and the new text show that a
    // running sequence comes before the selected pattern.
    s.b.planes[0].sequenceRunning = true;
    s.b.planes[0].sequence = 2;
    s.b.planes[0].sequenceOption = 255;
    EXPECT_EQ(view::renderPlane(s.b, 0, &what).size(), 2u);
    EXPECT_EQ(what, "plane 0: sequence 2, 2 steps, option 255, enabled");
}

// ---- Pictures ---------------------------------------------------------------

// A 2 x 2 panel: one red LED, one dark LED, one blue LED, one without LED.
Frame smallFrame(int durationByte = 0) {
    Frame f;
    f.rows = 2;
    f.cols = 2;
    // Lights and presence flags run row by row, so index 2 is row 1, column 0, the position
    // without LED.
    f.light = {{255, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 200}};
    f.present = {1, 1, 0, 1};
    f.durationByte = durationByte;
    // Keeps the delay in step with the duration byte, at 10 ms per unit, as in rendered frames.
    f.delayMs = durationByte * 10;
    return f;
}

// With 8-pixel LEDs and gaps of 2, each LED adds 10 pixels, and one more gap closes the far edge:
// 2 + 2 * 10 = 22. Counted from an LED's origin, offsets 0 to 7 belong to the LED and offset 8 is
// already the gap.
TEST(ViewerDraw, LedsAreRoundedSquaresOnTheBackground) {
    view::DrawStyle style;
    view::Image img = view::drawFrame(smallFrame(), style);
    EXPECT_EQ(img.width, 2 + 2 * 10);
    EXPECT_EQ(img.height, 2 + 2 * 10);
    int o0 = view::ledOrigin(0, style), o1 = view::ledOrigin(1, style);
    // clang-format off
    struct Case {
        int x, y;
        Rgb colour;
    } cases[] = {
        {o0 + 4, o0 + 4, {255, 0, 0}}, {o0 + 7, o0 + 1, {255, 0, 0}},
        {o0, o0, style.background},     // rounded corner
        {o0 + 8, o0 + 4, style.background},  // gap between LEDs
        {o1 + 4, o0 + 4, style.offLed}, {o0 + 4, o1 + 4, style.background},
        {o1 + 4, o1 + 4, {0, 0, 200}},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_TRUE(img.pixel(c.x, c.y) == c.colour) << c.x << "," << c.y;
}

TEST(ViewerGif, FramesComeBackWithTheirDelaysAndExactColours) {
    std::vector<Frame> frames = {smallFrame(20), smallFrame(5), smallFrame(0)};
    // Makes the middle frame differ from its neighbours, so frames that are repeated or out of
    // order would be noticed.
    frames[1].light[0] = {0, 96, 0};
    const support::TempDir tmp("dazzon-viewer");
    std::string path = tmp.file("sequence.gif");
    std::string error;
    // The few colours of these frames fit in a GIF palette of 256, which is why the pixels can be
    // compared for equality further down.
    ASSERT_TRUE(view::writeGif(path, frames, view::DrawStyle(), &error)) << error;

    GifFile read(path);
    ASSERT_NE(read.gif, nullptr);
    ASSERT_EQ(read.gif->ImageCount, 3);
    EXPECT_TRUE(read.loops());
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        GraphicsControlBlock gcb;
        ASSERT_EQ(DGifSavedExtensionToGCB(read.gif, i, &gcb), GIF_OK);
        // GIF delays are in hundredths of a second, the same 10 ms unit as the duration byte, so
        // the byte must arrive unchanged, 0 included.
        EXPECT_EQ(gcb.DelayTime, frames[size_t(i)].durationByte);
        view::Image drawn = view::drawFrame(frames[size_t(i)]);
        // Each stored image must have the full size of the drawn picture, not just the part that
        // changed since the frame before.
        EXPECT_EQ(read.gif->SavedImages[i].ImageDesc.Width, drawn.width);
        EXPECT_EQ(read.gif->SavedImages[i].ImageDesc.Height, drawn.height);
        EXPECT_EQ(read.rgb(i), drawn.rgb);
    }
}

TEST(ViewerGif, MoreThan256ColoursAreReducedEvenly) {
    Frame f;
    f.rows = 1;
    f.cols = 600;
    for (int i = 0; i < f.cols; i++) {
        // Red together with green is different for each i, as green moves from 0 to 100 to 200
        // when red wraps at 256. That makes 600 distinct LED colours, far more than one GIF
        // palette can hold.
        f.light.push_back(Rgb{uint8_t(i % 256), uint8_t(i / 256 * 100), uint8_t(255 - i % 200)});
        f.present.push_back(1);
    }
    const support::TempDir tmp("dazzon-viewer");
    std::string path = tmp.file("many.gif");
    ASSERT_TRUE(view::writeGif(path, {f}));
    GifFile read(path);
    ASSERT_NE(read.gif, nullptr);
    std::vector<uint8_t> got = read.rgb(0), want = view::drawFrame(f).rgb;
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    // The bytes are promoted to int before the subtraction, so a difference may be negative until
    // std::abs.
    for (size_t i = 0; i < got.size(); i++) worst = std::max(worst, std::abs(got[i] - want[i]));
    // An error of 0 would mean that no colours were merged and the reduction was not exercised.
    // The upper bound holds for the worst single channel of all pixels, so no group of colours may
    // be sacrificed for the rest.
    EXPECT_GT(worst, 0);
    EXPECT_LE(worst, 8);
}

// Covers three causes: an empty frame list, a path that cannot be created, whose message must name
// the path, and drawn images that differ in width.
TEST(ViewerGif, NothingToWriteIsAnError) {
    std::string error;
    EXPECT_FALSE(view::writeGif("/tmp/never-written.gif", {}, view::DrawStyle(), &error));
    EXPECT_EQ(error, "no frames to write");
    EXPECT_FALSE(
        view::writeGif("/nonexistent-dir/x.gif", {smallFrame()}, view::DrawStyle(), &error));
    EXPECT_NE(error.find("/nonexistent-dir/x.gif"), std::string::npos);
    const std::vector<view::Image> sizes = {view::blankImage(4, 4, kBlack),
                                            view::blankImage(5, 4, kBlack)};
    EXPECT_FALSE(view::writeGif("/tmp/never-written.gif", sizes, {1, 1}, &error));
    EXPECT_EQ(error, "frames of different sizes");
}

// This form of writeGif takes finished images and a separate list of delays in hundredths of a
// second. Two delays for three images leave the last one with 0.
TEST(ViewerGif, DrawnImagesTakeTheirDelaysInOrderAndZeroPastTheList) {
    std::vector<view::Image> images = {view::drawFrame(smallFrame()), view::drawFrame(smallFrame()),
                                       view::drawFrame(smallFrame())};
    images[1].set(0, 0, Rgb{1, 2, 3});
    images[1].set(-1, 99, Rgb{1, 2, 3});  // outside: left out
    const support::TempDir tmp("dazzon-viewer");
    std::string path = tmp.file("images.gif");
    std::string error;
    ASSERT_TRUE(view::writeGif(path, images, {7, 30}, &error)) << error;
    GifFile read(path);
    ASSERT_NE(read.gif, nullptr);
    ASSERT_EQ(read.gif->ImageCount, 3);
    const int delays[] = {7, 30, 0};
    for (int i = 0; i < 3; i++) {
        GraphicsControlBlock gcb;
        ASSERT_EQ(DGifSavedExtensionToGCB(read.gif, i, &gcb), GIF_OK);
        EXPECT_EQ(gcb.DelayTime, delays[i]) << i;
        EXPECT_EQ(read.rgb(i), images[size_t(i)].rgb) << i;
    }
}

// The written file is decoded again and compared with what drawFrame gives for the same frame, so
// the drawing itself is not tested here.
TEST(ViewerPng, PictureComesBackPixelForPixel) {
    Frame f = smallFrame();
    const support::TempDir tmp("dazzon-viewer");
    std::string path = tmp.file("frame.png");
    std::string error;
    ASSERT_TRUE(view::writePng(path, f, view::DrawStyle(), &error)) << error;

    PngFile png;
    ASSERT_TRUE(readPng(path, &png));
    view::Image drawn = view::drawFrame(f);
    EXPECT_EQ(png.width, drawn.width);
    EXPECT_EQ(png.height, drawn.height);
    EXPECT_EQ(png.rgb, drawn.rgb);
}

// Catches the printed text in a memory stream. `text` and `size` are reliable only after a flush
// or close, so fclose has to come before the string is built. The stream's buffer belongs to the
// caller and is freed once copied.
std::string ansi(const Frame& f) {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    view::printAnsi(out, f);
    std::fclose(out);
    std::string s(text, size);
    std::free(text);
    return s;
}

// Each character is an upper half block, whose foreground colour paints the upper LED and whose
// background colour paints the lower one. Three rows therefore need two lines.
TEST(ViewerAnsi, TwoLedsPerCharacterCellColoursSentOnChange) {
    // Rows 0 and 1 share a line; the odd last row has the background below.
    Frame f;
    f.rows = 3;
    f.cols = 2;
    f.light = {{255, 0, 0}, {255, 0, 0}, {0, 0, 0}, {0, 9, 0}, {0, 0, 0}, {0, 0, 0}};
    f.present = {1, 1, 1, 1, 0, 1};
    // The UTF-8 bytes of U+2580, the upper half block.
    const std::string half = "\xe2\x96\x80";
    // In the first line the second character keeps the red foreground, so only its new background
    // is sent. A line ends with a reset, which means the next line has to send both colours again.
    // Dark LEDs appear as 32;32;32, and positions without LED or below the last row as 0;0;0.
    EXPECT_EQ(ansi(f), "\x1b[38;2;255;0;0m\x1b[48;2;32;32;32m" + half + "\x1b[48;2;0;9;0m" + half +
                           "\x1b[0m\n"
                           "\x1b[38;2;0;0;0m\x1b[48;2;0;0;0m" +
                           half + "\x1b[38;2;32;32;32m" + half + "\x1b[0m\n");
}

// Same capture as in ansi(): the stream is closed before its buffer is read, and the buffer is
// freed after the copy.
std::string plain(const Frame& f) {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    view::printPlain(out, f);
    std::fclose(out);
    std::string s(text, size);
    std::free(text);
    return s;
}

// The values sit close to the limits. In one colour, 63 still gives '-' and 64 gives '+'. In RGB,
// a channel counts when it reaches about half of the strongest: 127 beside 255 does not, so the
// LED reads 'R', while 130 beside 255 does and makes 'C'. A strongest channel of 127 or less gives
// a small letter. Without an LED the result is a blank, whatever the colour.
TEST(ViewerPlain, EachLedIsACharacterByBrightnessOrColour) {
    struct Case {
        bool present, rgb;
        unsigned r, g, b;
        char want;
    } cases[] = {
        {false, false, 255, 176, 0, ' '}, {true, false, 0, 0, 0, '.'},
        {true, false, 2, 1, 0, '-'},      {true, false, 63, 43, 0, '-'},
        {true, false, 64, 44, 0, '+'},    {true, false, 128, 88, 0, '*'},
        {true, false, 255, 176, 0, '#'},  {true, true, 0, 0, 0, '.'},
        {true, true, 255, 0, 0, 'R'},     {true, true, 96, 0, 0, 'r'},
        {true, true, 0, 255, 0, 'G'},     {true, true, 0, 0, 127, 'b'},
        {true, true, 255, 200, 0, 'Y'},   {true, true, 200, 0, 255, 'M'},
        {true, true, 0, 130, 255, 'C'},   {true, true, 255, 255, 255, 'W'},
        {true, true, 255, 127, 0, 'R'},   {true, true, 100, 100, 100, 'w'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view::plainLed(c.present, c.rgb, c.r, c.g, c.b), c.want)
            << c.present << c.rgb << " " << c.r << "," << c.g << "," << c.b;
    }
}

// The second line starts with two spaces: the blank for the position without LED and the separator
// after it. Its LED is pure blue at 200 and still gives '#', so brightness is not taken from red
// alone. With rgb set, the same light is named by colour.
TEST(ViewerPlain, ALinePerRowWithoutTrailingBlanks) {
    Frame f = smallFrame();
    EXPECT_EQ(plain(f), "# .\n  #\n");
    f.rgb = true;
    EXPECT_EQ(plain(f), "R .\n  B\n");
}

// ---- Output files -------------------------------------------------------------

bool writeText(int fd, const std::string& text) {
    return write(fd, text.data(), text.size()) == ssize_t(text.size());
}

class ViewerOutputFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp_.ok()); }
    // Must be declared before dir_, because members are initialised in order of declaration and
    // dir_ takes its value from tmp_.
    const support::TempDir tmp_{"dazzon-output"};
    const std::string dir_ = tmp_.path();
};

// The callback writes part of its data and then reports failure. The old content must survive, so
// the partial data may not go straight into the named file.
TEST_F(ViewerOutputFile, FailedWriteKeepsTheFileAndLeavesNothingBehind) {
    const std::string file = dir_ + "/p.png";
    ASSERT_TRUE(support::writeFile(file, "the user's"));
    std::string error;
    EXPECT_FALSE(view::writeOutputFile(
        file,
        [](int fd, std::string* why) {
            writeText(fd, "half a pic");
            *why = "boom";
            return false;
        },
        &error));
    EXPECT_EQ(error, "cannot write " + file + ": boom");
    EXPECT_EQ(support::readFile(file), "the user's");
    // Listing the directory also catches a leftover under some other name, which a check of p.png
    // alone would not show.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"p.png"});
}

TEST_F(ViewerOutputFile, CompleteWriteReplacesTheFileKeepingModeAndLinks) {
    const std::string file = dir_ + "/p.png", link = dir_ + "/link.png";
    ASSERT_TRUE(support::writeFile(file, "old"));
    // 0604 is neither the usual 0644 nor a private 0600, so the later check passes only if the old
    // file's mode was really carried over.
    ASSERT_EQ(chmod(file.c_str(), 0604), 0);
    ASSERT_EQ(symlink("p.png", link.c_str()), 0);
    std::string error;
    ASSERT_TRUE(view::writeOutputFile(
        link, [](int fd, std::string*) { return writeText(fd, "new"); }, &error))
        << error;
    EXPECT_EQ(support::readFile(file), "new");
    struct stat st;
    // lstat looks at the link itself, while the stat below follows links. Both are needed to see
    // that the link is still a link and that its target kept the mode.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    // A new file takes the usual mode.
    const mode_t mask = umask(022);
    ASSERT_TRUE(view::writeOutputFile(
        dir_ + "/new.png", [](int fd, std::string*) { return writeText(fd, "x"); }, &error));
    // The umask belongs to the whole process, so the earlier value is put back for whatever runs
    // next.
    umask(mask);
    ASSERT_EQ(stat((dir_ + "/new.png").c_str(), &st), 0);
    // 0666 without the bits of umask 022 leaves 0644.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// A link that names nothing yet is kept, and the file it names is made,
// through a chain of links too; a loop of links is an error.
TEST_F(ViewerOutputFile, DanglingLinksAreKeptAndTheirTargetMade) {
    ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0700), 0);
    // A relative target counts from the directory that holds the link, not from the working
    // directory of the test.
    ASSERT_EQ(symlink("sub/target.png", (dir_ + "/first.png").c_str()), 0);
    // second.png leads to first.png, so two links have to be followed to reach the target.
    ASSERT_EQ(symlink((dir_ + "/first.png").c_str(), (dir_ + "/second.png").c_str()), 0);
    std::string error;
    for (const char* name : {"/first.png", "/second.png"}) {
        ASSERT_TRUE(view::writeOutputFile(
            dir_ + name, [name](int fd, std::string*) { return writeText(fd, name); }, &error))
            << error;
        // Each round writes its own link name as content, so text left over from the first round
        // cannot pass for the second.
        EXPECT_EQ(support::readFile(dir_ + "/sub/target.png"), name);
    }
    struct stat st;
    for (const char* name : {"/first.png", "/second.png"}) {
        ASSERT_EQ(lstat((dir_ + name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
    }
    ASSERT_EQ(symlink("loop.png", (dir_ + "/loop.png").c_str()), 0);
    EXPECT_FALSE(view::writeOutputFile(
        dir_ + "/loop.png", [](int fd, std::string*) { return writeText(fd, "x"); }, &error));
    EXPECT_EQ(error, "cannot write " + dir_ + "/loop.png: Too many levels of symbolic links");
    // lstat is needed here because stat would itself fail on a link that leads back to itself.
    ASSERT_EQ(lstat((dir_ + "/loop.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Devices cannot be handled like ordinary files: a new file moved over the path would replace the
// device node. /dev/full fails each write with "no space", which also gives a predictable error to
// report.
TEST_F(ViewerOutputFile, DevicesAreWrittenInPlaceAndKept) {
    std::string error;
    EXPECT_TRUE(view::writeOutputFile(
        "/dev/null", [](int fd, std::string*) { return writeText(fd, "x"); }, &error));
    EXPECT_FALSE(view::writeOutputFile(
        "/dev/full",
        [](int fd, std::string* why) {
            // errno is read straight after the failed write, before another call can change it.
            if (writeText(fd, "x")) return true;
            *why = std::strerror(errno);
            return false;
        },
        &error));
    EXPECT_EQ(error, "cannot write /dev/full: No space left on device");
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // The callback would report success, so the failure has to come from writeOutputFile noticing
    // the directory.
    EXPECT_FALSE(view::writeOutputFile(
        dir_, [](int, std::string*) { return true; }, &error));
    EXPECT_EQ(error, "cannot write " + dir_ + ": Is a directory");
}

// libpng and giflib report a full device as such, and neither removes it.
TEST_F(ViewerOutputFile, PngAndGifOnAFullDevice) {
    const std::string link = dir_ + "/full";
    ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
    std::string error;
    EXPECT_FALSE(view::writePng(link, smallFrame(), view::DrawStyle(), &error));
    EXPECT_EQ(error, "cannot write " + link + ": No space left on device");
    EXPECT_FALSE(view::writeGif(link, std::vector<Frame>{smallFrame(), smallFrame()},
                                view::DrawStyle(), &error));
    EXPECT_EQ(error, "cannot write " + link + ": No space left on device");
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// ---- vboard-view as a process ---------------------------------------------------

class VboardView : public ViewerOutputFile {
protected:
    void SetUp() override {
        ViewerOutputFile::SetUp();
        // Plane 0 of a 2 x 2 single-colour panel shows pattern 0: one LED
        // at full brightness, one dark, one missing, one at a quarter.
        BoardState s(2, 2, false, 4);
        s.map(0, led(0, 0, 0));
        s.map(1, led(0, 0, 1));
        s.map(3, led(0, 1, 1));
        s.pattern(0, 0x8F00, {127, 0, 0, 20});
        // Pattern 0 has to be selected explicitly, since a plane that was left alone shows
        // nothing. `enabled` stays unset, which is why the expected output says "disabled".
        s.b.planes[0].selectedPattern = 0;
        // The program, given a directory, looks for the state of board 0 under this file name.
        ASSERT_TRUE(s.b.save(dir_ + "/board0.state"));
    }
    // Runs the program with the test directory as its first argument, followed by `args`. Inside
    // these tests a plain view(...) means this method, while view::DrawStyle still finds the
    // namespace, because a name before :: is looked up only among namespaces and types.
    support::ChildResult view(const std::vector<std::string>& args,
                              support::ChildSpec setup = support::ChildSpec()) {
        std::vector<std::string> all = {dir_};
        all.insert(all.end(), args.begin(), args.end());
        return support::runChild(VBOARD_VIEW_PATH, all, setup);
    }
};

TEST_F(VboardView, PlainTextUnlessColourIsWanted) {
    const support::ChildResult run = view({});
    ASSERT_EQ(run.status, 0) << run.err;
    // The last LED has brightness 20, which becomes 40 of 255 and so prints as '-'.
    EXPECT_EQ(run.out, "plane 0: pattern 0, disabled\npattern 0\n# .\n  -\n");
    using Out = support::ChildSpec::Output;
    // Colour is off for a pipe and on for a terminal unless an option decides. NO_COLOR in the
    // environment turns it off on a terminal as well.
    struct Case {
        Out out;
        const char* noColor;
        const char* option;
        bool colour;
    } cases[] = {
        {Out::kPipe, nullptr, "--color=always", true},
        {Out::kPipe, nullptr, "--color=auto", false},
        {Out::kTerminal, nullptr, nullptr, true},
        {Out::kTerminal, "1", nullptr, false},
        {Out::kTerminal, nullptr, "--color=never", false},
    };
    for (const Case& c : cases) {
        // Where a case does not set NO_COLOR, it is removed from the child's environment, so the
        // result does not depend on the shell that started the tests.
        support::ChildSpec setup;
        setup.output = c.out;
        if (c.noColor)
            setup.setEnv.push_back(std::string("NO_COLOR=") + c.noColor);
        else
            setup.unsetEnv.push_back("NO_COLOR");
        const support::ChildResult r =
            view(c.option ? std::vector<std::string>{c.option} : std::vector<std::string>{}, setup);
        EXPECT_EQ(r.status, 0) << r.err;
        // Colour output is recognised by the start of an escape sequence, which plain output does
        // not contain.
        EXPECT_EQ(r.out.find("\x1b[") != std::string::npos, c.colour)
            << (c.option ? c.option : "") << (c.out == Out::kTerminal ? " terminal" : " pipe");
    }
}

TEST_F(VboardView, LedSizeSetsThePictures) {
    for (int size : {2, 8, 16}) {
        const std::string png = dir_ + "/p.png", gif = dir_ + "/p.gif";
        const support::ChildResult run =
            view({"--led-size", std::to_string(size), "-n", "--png", png, "--gif", gif});
        ASSERT_EQ(run.status, 0) << run.err;
        view::DrawStyle style;
        style.ledSize = size;
        // The program narrows the gap for small LEDs: 1 pixel below a size of 6, otherwise 2. The
        // expected style has to follow the same rule.
        style.gap = size >= 6 ? 2 : 1;
        PngFile picture;
        ASSERT_TRUE(readPng(png, &picture));
        // The origin of a third LED, which this panel of two columns does not have, lies just past
        // the closing gap and so equals the picture's width.
        EXPECT_EQ(picture.width, view::ledOrigin(2, style)) << size;
        const GifFile animation(gif);
        ASSERT_NE(animation.gif, nullptr);
        EXPECT_EQ(animation.gif->SWidth, view::ledOrigin(2, style)) << size;
    }
}

// Usage errors end with status 2 and leave standard output empty. Messages use the long option
// name even when the short one was typed. In "-l -3" the -3 is the option's value, not another
// option, and "second" is one too many because view() has already passed the directory.
TEST_F(VboardView, CommandLine) {
    struct Case {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"--led-size", "1"}, "option '--led-size' takes a number from 2 to 64"},
        {{"--led-size", "100"}, "option '--led-size' takes a number from 2 to 64"},
        {{"-l", "-3"}, "option '--led-size' takes a number from 2 to 64"},
        {{"--plane", "3"}, "option '--plane' takes a number from 0 to 2"},
        {{"-b", "8"}, "option '--board' takes a number from 0 to 7"},
        {{"--step=128"}, "option '--step' takes a number from 1 to 127"},
        {{"-k", "0"}, "option '--step' takes a number from 1 to 127"},
        {{"--gif", ""}, "option '--gif' needs a file name, not an empty one"},
        {{"-o", ""}, "option '--png' needs a file name, not an empty one"},
        {{"--png="}, "option '--png' needs a file name, not an empty one"},
        {{"--color=maybe"}, "option '--color' takes auto, always or never"},
        {{"--png"}, "option '--png' needs a value"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"second"}, "only one board directory or state file"},
    };
    for (const Case& c : cases) {
        const support::ChildResult run = view(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "vboard-view: " + std::string(c.err) +
                               "\nTry 'vboard-view --help' for more information.\n");
        EXPECT_EQ(run.out, "");
    }
    // --help and -V run without a board directory, so they must be handled before one is looked
    // for.
    const support::ChildResult help =
        support::runChild(VBOARD_VIEW_PATH, {"--help"}, support::ChildSpec());
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"-b, --board N", "-P, --plane N", "-g, --gif PATH", "-o, --png PATH", "-k, --step K",
          "-l, --led-size N", "-n, --no-terminal", "--color[=WHEN]", "-h, --help", "-V, --version",
          "(from 2 to 64, default 8)", "(from 1 to 127, default 1)"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    const support::ChildResult version =
        support::runChild(VBOARD_VIEW_PATH, {"-V"}, support::ChildSpec());
    EXPECT_EQ(version.status, 0);
    // The first 26 characters end just after "1.", so the rest of the version number may change
    // without touching the test.
    EXPECT_EQ(version.out.substr(0, 26), "vboard-view (libdazzon) 1.");
}

// Steps count from 1, as in dazzon-preview: in the terminal, for --step and
// in what is said about them.
TEST_F(VboardView, StepsCountFromOne) {
    BoardState s(1, 2, false, 2);
    s.map(0, led(0, 0, 0));
    s.map(1, led(0, 0, 1));
    s.pattern(0, 0x8F00, {127, 0});
    s.pattern(1, 0x8F02, {0, 127});
    s.sequence(0, {4, 0, 20, 1, 5});
    s.b.planes[0].sequenceRunning = true;
    // Replaces the state that SetUp saved under the same name.
    ASSERT_TRUE(s.b.save(dir_ + "/board0.state"));
    const support::ChildResult run = view({});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "plane 0: sequence 0, 2 steps, option 0, disabled\n"
              "step 1: pattern 0, 200 ms\n# .\n"
              "step 2: pattern 1, 50 ms\n. #\n");
    const std::string png = dir_ + "/step.png";
    // -n leaves out the drawing of LEDs, but the line about the plane and the note about the
    // written file still go to standard output.
    const support::ChildResult second = view({"-n", "--png", png, "--step", "2"});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out,
              "plane 0: sequence 0, 2 steps, option 0, disabled\n"
              "PNG written to " +
                  png + " (step 2)\n");
    PngFile picture;
    ASSERT_TRUE(readPng(png, &picture));
    const std::vector<Frame> frames = view::renderSequence(s.b, 0, 0);
    ASSERT_EQ(frames.size(), 2u);
    view::DrawStyle style;
    style.ledSize = 8;
    style.gap = 2;
    // Step 2 on the command line is frames[1] here, as the list counts from 0. The style above
    // repeats the program's own default of 8-pixel LEDs with a gap of 2.
    EXPECT_EQ(picture.rgb, view::drawFrame(frames[1], style).rgb);
    // 3 is within the range the option accepts, so the refusal depends on the two steps this
    // sequence really has.
    const support::ChildResult third = view({"-n", "--png", png, "--step", "3"});
    EXPECT_EQ(third.status, 2);
    EXPECT_EQ(third.err, "vboard-view: --step 3: there are steps 1 to 2\n");
}

// A board directory no program has run in holds no state yet: said so.
TEST_F(VboardView, WhyThereIsNoState) {
    const std::string empty = dir_ + "/empty";
    ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
    ASSERT_TRUE(support::writeFile(dir_ + "/other.state", "not a state"));
    // The four cases are an empty directory, a directory that holds board 0 but not board 3, a
    // file that does not exist, and a file with other content.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{empty},
         empty +
             " holds no state of board 0: no program has run on it there yet "
             "(vboard-run " +
             empty + " -- PROGRAM)"},
        {{dir_, "-b", "3"},
         dir_ +
             " holds no state of board 3: no program has run on it there "
             "yet (vboard-run " +
             dir_ + " -- PROGRAM)"},
        {{dir_ + "/missing.state"},
         "cannot read a board state from " + dir_ + "/missing.state: No such file or directory"},
        {{dir_ + "/other.state"},
         dir_ + "/other.state is not a board state file (or one of "
                "another version)"},
    };
    for (const Case& c : cases) {
        // Calls runChild directly, because view() would put the test directory in front and the
        // path under test would be a second one.
        const support::ChildResult run =
            support::runChild(VBOARD_VIEW_PATH, c.args, support::ChildSpec());
        // A state that cannot be read gives status 1, unlike the 2 for a wrong command line.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "vboard-view: " + c.err + "\n");
    }
}

TEST_F(VboardView, OutputThatCannotBeWrittenIsAnError) {
    using Out = support::ChildSpec::Output;
    struct Case {
        Out out;
        const char* err;
    } cases[] = {
        {Out::kFile, "vboard-view: error writing standard output: No space left on device\n"},
        {Out::kClosed, "vboard-view: error writing standard output: Bad file descriptor\n"},
        {Out::kUnread, ""},
    };
    for (const Case& c : cases) {
        support::ChildSpec setup;
        setup.output = c.out;
        setup.outputFile = "/dev/full";
        const support::ChildResult run = view({}, setup);
        EXPECT_EQ(run.status, 2) << c.err;
        EXPECT_EQ(run.err, c.err);
    }
    // The picture does not take the closed standard output's place.
    support::ChildSpec closed;
    // open() hands out the lowest free descriptor. With standard output closed, the picture could
    // get number 1, and the program's text would then land inside the PNG.
    closed.output = Out::kClosed;
    const support::ChildResult run = view({"--png", dir_ + "/p.png"}, closed);
    // The run still counts as failed because its text could not be written, yet the picture must
    // be complete and readable.
    EXPECT_EQ(run.status, 2);
    PngFile png;
    EXPECT_TRUE(readPng(dir_ + "/p.png", &png));
}

// Tries both picture options on the device itself and on a link to it. A failed picture gives
// status 1, where a failed standard output gives 2.
TEST_F(VboardView, FailedPictureLeavesTheDeviceAndItsLink) {
    const std::string link = dir_ + "/full.gif";
    ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
    for (const char* option : {"--png", "--gif"}) {
        for (const std::string& target : {std::string("/dev/full"), link}) {
            const support::ChildResult run = view({"-n", option, target});
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err,
                      "vboard-view: cannot write " + target + ": No space left on device\n");
        }
    }
    // Checked after all four runs, so damage done by any one of them would show.
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// ---- Boards the library has loaded ------------------------------------------

class ViewerLoaded : public BoardTest {};

// The demonstration: a red, a green and a blue bar with dimmer tails move
// one RGB column to the right at each of 9 steps of 200 ms.
TEST_F(ViewerLoaded, DemonstrationFileShowsMovingBars) {
    Board& b = connect();
    ASSERT_EQ(dz.LoadPatternFile(DAZZON_SOURCE_DIR "/examples/rgbeval_patt.dat"), 1)
        << "error " << dz.GetLastError() << " at " << dz.errorLocation;
    std::vector<Frame> frames = view::renderSequence(b, 0, 0);
    ASSERT_EQ(frames.size(), 9u);
    for (int f = 0; f < 9; f++) {
        SCOPED_TRACE(testing::Message() << "step " << f);
        const Frame& fr = frames[size_t(f)];
        EXPECT_EQ(fr.pattern, f);
        EXPECT_EQ(fr.delayMs, 200);
        ASSERT_EQ(fr.rows, 16);
        ASSERT_EQ(fr.cols, 27);
        for (int row = 0; row < 16; row++) {
            for (int col = 0; col < 27; col++) {
                int barColumn = col / 3, channel = col % 3;
                // The three bars start three columns apart and wrap after nine. At step 0 the
                // heads are at bar columns 0, 3 and 6 for red, green and blue.
                int head = (f + 3 * channel) % 9;
                // (head + 8) % 9 is the column to the left of the head, wrapping from 0 to 8. At
                // step 0 the red tail is therefore at bar column 8, which is LED column 24.
                int level = barColumn == head ? 255 : barColumn == (head + 8) % 9 ? 96 : 0;
                uint8_t want[3] = {0, 0, 0};
                // An LED column has one channel, so the other two must stay 0.
                want[channel] = uint8_t(level);
                const Rgb& got = fr.at(row, col);
                // ASSERT stops at the first wrong LED, where EXPECT could print a message for each
                // of the 432 LEDs of a frame.
                ASSERT_TRUE(fr.hasLed(row, col));
                ASSERT_TRUE(got == (Rgb{want[0], want[1], want[2]}))
                    << "row " << row << ", column " << col << ": " << int(got.r) << ","
                    << int(got.g) << "," << int(got.b);
            }
        }
    }
}

// Left out, transpose is 1: the map the board gets has rows and columns
// exchanged, and the picture still comes out the way the file is written.
TEST_F(ViewerLoaded, DefaultTransposedRgbMapReadsAsWritten) {
    Board& b = connect();
    const support::TempDir tmp("dazzon-viewer");
    std::string path = tmp.file("default.dat");
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // "columns 3" counts single LEDs, so each row holds one RGB cell: red in the first row, green
    // in the second.
    std::fputs("displays 1\nrows 2\ncolumns 3\nrgbmode 1\np 0\n255 0 0  0 255 0\n", f);
    // Closing flushes the text to disk, which has to happen before the library opens the file.
    std::fclose(f);
    ASSERT_EQ(dz.LoadPatternFile(path.c_str()), 1) << "error " << dz.GetLastError();
    // Makes sure the default really took effect, as the picture alone would look the same without
    // the exchange.
    ASSERT_EQ(b.config.transpose, 1);
    expectLeds(view::renderPattern(b, 0, 0), {{0, 0, true, {255, 0, 0}},
                                              {0, 1, true, kBlack},
                                              {0, 2, true, kBlack},
                                              {1, 0, true, kBlack},
                                              {1, 1, true, {0, 255, 0}},
                                              {1, 2, true, kBlack}});
}

}  // namespace
