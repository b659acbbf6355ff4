// SPDX-License-Identifier: MIT
// dazzon-compose's pieces without the board: decoding (damage refused, GIF
// frames composed as browsers do), fitting and averaging in light, the
// values an LED gets, time rounded to the board's steps, text from fonts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "composition.h"
#include "display.h"
#include "files.h"
#include "fit.h"
#include "frames.h"
#include "light.h"
#include "picture.h"
#include "picture_writer.h"
#include "temp_dir.h"
#include "text.h"
#include "timeline.h"

namespace {

using namespace dzcompose;
using support::GifImage;
using support::Rgba;
using support::TestPicture;

// Each of these is opaque. The GIF tests build their own palettes from them, and a frame's pixels
// are positions in that palette, so the order given to the writer decides which colour an index
// means.
const Rgba kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255},
    kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

// Flattens the picture to four bytes a pixel, so that the fitting tests can hand it to fitPicture
// without going through a file or a decoder.
RgbaImage image(const TestPicture& p) {
    RgbaImage im;
    im.width = p.width;
    im.height = p.height;
    for (const Rgba& c : p.pixels) im.rgba.insert(im.rgba.end(), {c.r, c.g, c.b, c.a});
    return im;
}

// Copies by iterators rather than as a C string, so zero bytes inside a picture file survive.
std::vector<uint8_t> bytesOf(const std::string& path) {
    const std::string s = support::readFile(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Every frame a decoder hands on, copied.
struct Frames {
    // Images and delays grow together in the callback: entry i of both belongs to the same frame.
    std::vector<RgbaImage> images;
    std::vector<int> delays;
    DecodeResult result;
};

// The frame reaches the callback by reference, so its picture is copied to outlive the call.
// Frames are stored before the result is known, which is how the damage test can see whether a
// refused file still handed one on.
Frames decode(const std::vector<uint8_t>& bytes) {
    Frames f;
    f.result = decodePicture(bytes.data(), bytes.size(), [&](const PictureFrame& frame) {
        f.images.push_back(frame.image);
        f.delays.push_back(frame.delayCs);
        return true;
    });
    return f;
}

// Rows follow each other without padding. In a picture 3 wide, pixel (2, 1) starts at byte (1 * 3
// + 2) * 4 = 20. The caller keeps x and y inside the picture. The parts are widened before they
// are multiplied, so a large picture does not overflow int.
std::vector<uint8_t> pixel(const RgbaImage& im, int x, int y) {
    const uint8_t* p = &im.rgba[(std::size_t(y) * std::size_t(im.width) + std::size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// ---- Decoding ------------------------------------------------------------------

TEST(ComposeDecode, ReadsEachFormatByItsFirstBytes) {
    const support::TempDir tmp("dazzon-compose");
    // One pixel in the far corner differs, so swapped axes or a wrong row length would show at (2,
    // 1).
    TestPicture p(3, 2, kRed);
    p.at(2, 1) = kBlue;
    ASSERT_TRUE(support::writePngFile(tmp.file("p.png"), p));
    // JPEG is lossy and works in blocks of 8 x 8, so the picture is one flat colour over whole
    // blocks, and the checks below allow each channel to be off by 8.
    ASSERT_TRUE(support::writeJpegFile(tmp.file("p.jpg"), TestPicture(16, 8, kRed)));
    ASSERT_TRUE(support::writeGifFile(tmp.file("p.gif"), 3, 2, {kBlack, kGreen},
                                      {GifImage(0, 0, 3, 2, 1)}));
    const Frames png = decode(bytesOf(tmp.file("p.png")));
    // The assertion has to come before images[0]: after a failed decode the list may be empty.
    ASSERT_TRUE(png.result.ok) << png.result.error;
    EXPECT_EQ(pixel(png.images[0], 2, 1), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(png.images[0], 0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    const Frames jpeg = decode(bytesOf(tmp.file("p.jpg")));
    ASSERT_TRUE(jpeg.result.ok) << jpeg.result.error;
    const std::vector<uint8_t> j = pixel(jpeg.images[0], 5, 3);
    EXPECT_NEAR(j[0], 255, 8);
    EXPECT_NEAR(j[1], 0, 8);
    EXPECT_NEAR(j[2], 0, 8);
    const Frames gif = decode(bytesOf(tmp.file("p.gif")));
    ASSERT_TRUE(gif.result.ok) << gif.result.error;
    // A GIF with a single frame counts as a still picture.
    EXPECT_FALSE(gif.result.animated);
    EXPECT_EQ(pixel(gif.images[0], 1, 1), (std::vector<uint8_t>{0, 255, 0, 255}));
}

TEST(ComposeDecode, DamagedFilesAreRefusedWithAReason) {
    const support::TempDir tmp("dazzon-compose");
    TestPicture p(40, 30, kRed);
    // A blue diagonal on red. The remainder keeps the row below the height of 30: column 35 lands
    // in row 5.
    for (int x = 0; x < 40; ++x) p.at(x, x % 30) = kBlue;  // something to compress
    ASSERT_TRUE(support::writePngFile(tmp.file("p.png"), p));
    ASSERT_TRUE(support::writeJpegFile(tmp.file("p.jpg"), p));
    ASSERT_TRUE(support::writeGifFile(tmp.file("p.gif"), 40, 30, {kBlack, kRed},
                                      {GifImage(0, 0, 40, 30, 1)}));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // Keeps the first bytes of a file that was good when written; a keep of 0 stands for half of
    // it. With 8, the PNG keeps just its signature, so the format is recognised but nothing
    // follows.
    const auto cut = [&](const char* file, std::size_t keep) {
        std::vector<uint8_t> b = bytesOf(tmp.file(file));
        b.resize(keep ? keep : b.size() / 2);
        return b;
    };
    // The first 200 bytes stay, so the data still begins as a JPEG and has to fail as a damaged
    // one, not as an unknown format. The rest becomes a fixed pattern, the same on each run: byte
    // 200 is 1400 modulo 256, which is 120.
    std::vector<uint8_t> jpegGarbage = bytesOf(tmp.file("p.jpg"));
    for (std::size_t i = 200; i < jpegGarbage.size(); ++i) jpegGarbage[i] = uint8_t(i * 7);
    const Case cases[] = {
        {"empty", {}, "the file is empty"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "not a PNG, JPEG or GIF picture"},
        {"png cut", cut("p.png", 0), "PNG"},
        {"png signature only", cut("p.png", 8), "PNG"},
        {"jpeg cut", cut("p.jpg", 0), "damaged JPEG"},
        {"jpeg garbage", jpegGarbage, "damaged JPEG"},
        {"gif cut", cut("p.gif", 0), "damaged GIF"},
        {"gif header only", {'G', 'I', 'F', '8', '9', 'a'}, "GIF"},
    };
    for (const Case& c : cases) {
        const Frames f = decode(c.bytes);
        EXPECT_FALSE(f.result.ok) << c.name;
        // The reason needs to occur somewhere in the error, so the wording around it can change
        // without breaking the test.
        EXPECT_NE(f.result.error.find(c.reason), std::string::npos)
            << c.name << ": " << f.result.error;
        EXPECT_TRUE(f.images.empty()) << c.name;  // no partial picture goes on
    }
}

TEST(ComposeDecode, PicturesBeyondTheBoundsAreNotDecoded) {
    const support::TempDir tmp("dazzon-compose");
    // A screen of 20000 x 20000 pixels for a frame of one.
    ASSERT_TRUE(support::writeGifFile(tmp.file("big.gif"), 20000, 20000, {kBlack, kRed},
                                      {GifImage(0, 0, 1, 1, 1)}));
    // The file is tiny, but composing it would take 400 million pixels, 1.6 GB at four bytes each.
    // The limit therefore has to look at the screen's size, not at the frame's or the file's.
    const Frames f = decode(bytesOf(tmp.file("big.gif")));
    EXPECT_FALSE(f.result.ok);
    EXPECT_NE(f.result.error.find("too large (20000 x 20000"), std::string::npos) << f.result.error;
}

// Disposal and transparency as browsers compose them, on a screen of 4 x 1.
TEST(ComposeDecode, GifFramesAreComposedAsBrowsersShowThem) {
    const support::TempDir tmp("dazzon-compose");
    GifImage all(0, 0, 4, 1, 1);  // red
    // The red row stays in place as the ground on which the next frame is drawn.
    all.disposal = DISPOSE_DO_NOT;
    all.delayCs = 30;
    GifImage part(1, 0, 2, 1, 2);  // green, its second pixel transparent
    // Index 0 is black in this palette. A decoder that ignored transparency would paint column 2
    // black, which the row check below prints as B instead of R.
    part.indices[1] = 0;
    part.transparent = 0;
    // Once this frame has been shown, its rectangle, columns 1 and 2, becomes transparent, and
    // that includes the red that showed through it. The third frame is then drawn on R--R.
    part.disposal = DISPOSE_BACKGROUND;
    GifImage corner(3, 0, 1, 1, 3);  // blue, then put back
    // After its turn the screen goes back to what it was before the blue, R--R, not to a cleared
    // corner. The last frame then paints column 0 green, which gives G--R.
    corner.disposal = DISPOSE_PREVIOUS;
    GifImage first(0, 0, 1, 1, 2);
    ASSERT_TRUE(support::writeGifFile(tmp.file("a.gif"), 4, 1, {kBlack, kRed, kGreen, kBlue},
                                      {all, part, corner, first}));
    const Frames f = decode(bytesOf(tmp.file("a.gif")));
    ASSERT_TRUE(f.result.ok) << f.result.error;
    EXPECT_TRUE(f.result.animated);
    // The decoder passes delays on as the file has them, in hundredths of a second. The zeros are
    // left for gifDelayMs to interpret.
    EXPECT_EQ(f.delays, (std::vector<int>{30, 0, 0, 0}));
    // R: red, G: green, B: blue, -: transparent.
    const auto row = [](const RgbaImage& im) {
        std::string s;
        for (int x = 0; x < im.width; ++x) {
            const std::vector<uint8_t> p = pixel(im, x, 0);
            // Alpha is looked at first, since the colour of a transparent pixel means nothing. An
            // opaque pixel with neither red nor green counts as B, so black would read as blue.
            s += p[3] == 0 ? '-' : p[0] ? 'R' : p[1] ? 'G' : 'B';
        }
        return s;
    };
    ASSERT_EQ(f.images.size(), 4u);
    EXPECT_EQ(row(f.images[0]), "RRRR");
    EXPECT_EQ(row(f.images[1]), "RGRR");  // the transparent pixel leaves the red below
    EXPECT_EQ(row(f.images[2]), "R--B");  // the last frame's rectangle cleared
    EXPECT_EQ(row(f.images[3]), "G--R");  // the blue undone
}

TEST(ComposeDecode, InterlacedGifRowsLandInTheirPlaces) {
    const support::TempDir tmp("dazzon-compose");
    std::vector<Rgba> palette;
    // Each palette entry has its own red value, from 0 to 160, so a pixel's red tells which row it
    // was meant for.
    for (int i = 0; i < 9; ++i) palette.push_back(Rgba{uint8_t(i * 20), 0, 0, 255});
    GifImage im(0, 0, 1, 9, 0);
    // The passes give rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7.
    const int order[9] = {0, 8, 4, 2, 6, 1, 3, 5, 7};
    // The rows are stored in the order of the passes, each holding the colour of the row it
    // belongs to. The fourth stored row (i = 3) has index 2 and has to land in row 2 with red 40.
    // Left in file order, row 1 would show 160 instead of 20.
    for (int i = 0; i < 9; ++i) im.indices[std::size_t(i)] = uint8_t(order[i]);
    im.interlaced = true;
    ASSERT_TRUE(support::writeGifFile(tmp.file("i.gif"), 1, 9, palette, {im}));
    const Frames f = decode(bytesOf(tmp.file("i.gif")));
    ASSERT_TRUE(f.result.ok) << f.result.error;
    for (int y = 0; y < 9; ++y) EXPECT_EQ(pixel(f.images[0], 0, y)[0], y * 20) << y;
}

// ---- Fitting --------------------------------------------------------------------

TEST(ComposeFit, PlacesThePictureAsEachModeSays) {
    // The expected placement is width, height, left, top. A negative left or top means that the
    // picture starts outside the canvas and is cropped.
    struct Case {
        int pw, ph;
        Fit fit;
        Placement want;
    };
    // A canvas of 27 x 16.
    const Case cases[] = {
        {54, 32, Fit::kContain, {27, 16, 0, 0}}, {10, 10, Fit::kContain, {16, 16, 5, 0}},
        {10, 10, Fit::kCover, {27, 27, 0, -6}},  {3, 100, Fit::kStretch, {27, 16, 0, 0}},
        {5, 3, Fit::kNone, {5, 3, 11, 6}},       {40, 20, Fit::kNone, {40, 20, -7, -2}},
        {1000, 1, Fit::kContain, {27, 1, 0, 7}},
    };
    // Contain takes the smaller scale: 10 x 10 grows by 1.6 to 16 x 16, with left 5.5 rounded to
    // 5. Cover takes the larger, 2.7, giving 27 x 27 with top -5.5 rounded to -6, so halves go
    // down on both sides of zero. 1000 x 1 would shrink to a height of 0.027 and is kept at 1
    // pixel.
    for (const Case& c : cases) {
        const Placement p = placePicture(c.pw, c.ph, 27, 16, c.fit);
        EXPECT_EQ(p.width, c.want.width) << c.pw << "x" << c.ph;
        EXPECT_EQ(p.height, c.want.height) << c.pw << "x" << c.ph;
        EXPECT_EQ(p.left, c.want.left) << c.pw << "x" << c.ph;
        EXPECT_EQ(p.top, c.want.top) << c.pw << "x" << c.ph;
    }
}

TEST(ComposeFit, ScalingDownAveragesLightAndScalingUpTakesTheNearest) {
    const float black[3] = {0, 0, 0};
    const GammaTable gamma(2.2);
    // Black and white columns, halved across: each canvas pixel is half
    // white in light, not the light of the picture value 128.
    TestPicture stripes(4, 2, kBlack);
    stripes.fill(1, 0, 1, 2, kWhite);
    stripes.fill(3, 0, 1, 2, kWhite);
    // Each canvas pixel covers a block of 2 x 2 with one black and one white column, so its light
    // is (0 + 1) / 2 = 0.5. Averaging the picture values first and applying the gamma of 2.2
    // afterwards would give about 0.22.
    const LightImage down = fitPicture(image(stripes), 2, 1, Fit::kStretch, black, gamma);
    for (int x = 0; x < 2; ++x) EXPECT_NEAR(down.at(x, 0)[0], 0.5f, 1e-5) << x;

    TestPicture two(2, 1, kRed);
    two.at(1, 0) = kBlue;
    // Each picture pixel becomes a block of 2 x 2. Columns 1 and 2 lie on either side of the edge,
    // where interpolation would mix red and blue. Nothing is averaged, so the values can be
    // compared exactly.
    const LightImage up = fitPicture(image(two), 4, 2, Fit::kStretch, black, gamma);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(up.at(0, y)[0], 1.f);
        EXPECT_EQ(up.at(1, y)[0], 1.f);
        EXPECT_EQ(up.at(2, y)[2], 1.f);
        EXPECT_EQ(up.at(3, y)[0], 0.f);  // hard edges stay hard
    }
}

TEST(ComposeFit, TransparencyAndUncoveredPlacesShowTheBackground) {
    const float green[3] = {0, 1, 0};
    const GammaTable gamma(1.0);
    TestPicture p(2, 1, kRed);
    // The hidden blue is there to show that the colour of a transparent pixel does not leak into
    // the result.
    p.at(1, 0) = Rgba{0, 0, 255, 0};  // fully transparent blue
    // Unscaled and centred, the picture covers columns 1 and 2 of 4. Columns 0 and 3 are
    // background because nothing covers them, column 2 because its pixel is transparent.
    const LightImage out = fitPicture(image(p), 4, 1, Fit::kNone, green, gamma);
    EXPECT_EQ(std::vector<float>(out.at(0, 0), out.at(0, 0) + 3), (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(std::vector<float>(out.at(1, 0), out.at(1, 0) + 3), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(std::vector<float>(out.at(2, 0), out.at(2, 0) + 3), (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(std::vector<float>(out.at(3, 0), out.at(3, 0) + 3), (std::vector<float>{0, 1, 0}));
}

// ---- What an LED gets ----------------------------------------------------------

TEST(ComposeLight, FileValuesComeOutRightAfterTheLoaderHalvesThem) {
    // Every board value from 0 to 127 has to survive the halving. Plain doubling would do that
    // too, but would give 254 for full brightness, where the next check wants 255; zero has to
    // stay 0.
    for (int b = 0; b <= 127; ++b) EXPECT_EQ(fileValue(b) >> 1, b);
    EXPECT_EQ(fileValue(boardByte(1.0)), 255);
    EXPECT_EQ(fileValue(boardByte(0.0)), 0);
    EXPECT_EQ(boardByte(0.5), 64);  // 63.5 rounds up
    // Light outside 0 to 1 is clamped to the ends of the board's range, so it cannot wrap round to
    // a wrong brightness.
    EXPECT_EQ(boardByte(1.7), 127);
    EXPECT_EQ(boardByte(-0.1), 0);
}

// The # is optional and hex digits may be in either case, but names have to match in lower case,
// so "Red" is refused.
TEST(ComposeLight, ColoursByHexOrName) {
    struct Case {
        const char* text;
        bool ok;
        Colour want;
    };
    const Case cases[] = {
        {"#ff8000", true, {255, 128, 0}},
        {"FF8000", true, {255, 128, 0}},
        {"amber", true, {255, 176, 0}},
        {"white", true, {255, 255, 255}},
        {"#12345", false, {}},
        {"#gg0000", false, {}},
        {"Red", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        Colour got;
        ASSERT_EQ(parseColour(c.text, &got), c.ok) << c.text;
        // Refused texts have no colour to compare; their want is only a filler.
        if (!c.ok) continue;
        EXPECT_EQ(got.r, c.want.r) << c.text;
        EXPECT_EQ(got.g, c.want.g) << c.text;
        EXPECT_EQ(got.b, c.want.b) << c.text;
    }
}

// Two RGB cells on a plane of 1 x 4: cell 0 with a red LED at column 0 and
// a green one at column 1, cell 1 with one LED (its red slot) at column 3.
Display twoCells() {
    // An RGB cell owns three consecutive slots, red, green and blue, so slot = cell * 3 + colour
    // and two cells need six entries. A Led gives plane, row and column. The empty ones fill
    // unmapped slots, and no slot points at column 2.
    Display d;
    d.planes = 1;
    d.rows = 1;
    d.columns = 4;
    d.rgb = true;
    d.cells = 2;
    d.mapped = {true, true, false, true, false, false};
    d.leds = {Led{0, 0, 0}, Led{0, 0, 1}, Led{}, Led{0, 0, 3}, Led{}, Led{}};
    return d;
}

TEST(ComposeLight, EachCellShowsItsPlacesAveragedEachLedItsOwnColour) {
    const Display d = twoCells();
    Canvas canvas;
    std::string why;
    ASSERT_TRUE(canvasFor(d, 0, &canvas, &why)) << why;
    EXPECT_EQ(canvas.width, 4);
    EXPECT_EQ(canvas.height, 1);
    LightImage light(4, 1);
    // Columns 0 and 1 average to 0.5 in each colour, which is board value 64. Cell 1 has red 0.25
    // * 127 = 31.75, so 32. Column 2 is white but has no LED, so it must not affect any value.
    const float places[4][3] = {{1, 0, 0}, {0, 1, 1}, {1, 1, 1}, {0.25f, 1, 1}};
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c) light.at(x, 0)[c] = places[x][c];
    // Cell 0: the average (0.5, 0.5, 0.5); its two LEDs take red and green.
    // Cell 1: red of its place; the unmapped slots stay 0.
    EXPECT_EQ(patternValues(d, canvas, light, 1.0),
              (std::vector<uint8_t>{uint8_t(fileValue(64)), uint8_t(fileValue(64)), 0,
                                    uint8_t(fileValue(32)), 0, 0}));
    // At half brightness.
    EXPECT_EQ(patternValues(d, canvas, light, 0.5)[3], fileValue(16));

    // Without RGB a cell has one slot, so the same plane gives four cells, each with one LED.
    // Colour is reduced to luminance: pure red counts 0.2126, so 27 of 127, and white gives the
    // full 255.
    Display mono = d;
    mono.rgb = false;
    mono.cells = 4;
    mono.mapped = {true, true, true, true};
    mono.leds = {Led{0, 0, 0}, Led{0, 0, 1}, Led{0, 0, 2}, Led{0, 0, 3}};
    const std::vector<uint8_t> v = patternValues(mono, canvas, light, 1.0);
    EXPECT_EQ(v[0], fileValue(boardByte(0.2126)));  // the luminance of red
    EXPECT_EQ(v[2], 255);
}

// Planes count from 0. Of two planes, plane 1 exists but has no LED, while plane 2 is beyond the
// display; the two cases get different messages.
TEST(ComposeLight, APlaneWithoutLedsHasNoCanvas) {
    Display d = twoCells();
    d.planes = 2;
    Canvas canvas;
    std::string why;
    EXPECT_FALSE(canvasFor(d, 1, &canvas, &why));
    EXPECT_EQ(why, "the LED map reaches no LED on plane 1");
    EXPECT_FALSE(canvasFor(d, 2, &canvas, &why));
    EXPECT_EQ(why, "plane 2 is not configured (the display has 2 planes)");
}

// ---- Time ----------------------------------------------------------------------

TEST(ComposeTime, GifDelaysAsBrowsersShowThem) {
    // Delays of 0 and 1 hundredths become 100 ms, as browsers do it. From 2 on the delay is taken
    // literally, ten milliseconds a unit.
    EXPECT_EQ(gifDelayMs(0), 100);
    EXPECT_EQ(gifDelayMs(1), 100);
    EXPECT_EQ(gifDelayMs(2), 20);
    EXPECT_EQ(gifDelayMs(7), 70);
}

TEST(ComposeTime, StepsEndNearestToTheirTimeAndLongOnesSplit) {
    // Keeps just the durations, in units of 10 ms. Rounding is applied to the time at which each
    // frame ends, not to its length: ends at 33.3, 66.7 and 100 ms become 3, 7 and 10 units, so
    // the steps are 3, 4 and 3 and the error does not add up.
    const auto bytes = [](const std::vector<TimedFrame>& frames) {
        std::vector<int> b;
        for (const BoardStep& s : boardSteps(frames)) b.push_back(s.durationByte);
        return b;
    };
    // 33.3 ms frames: 30, 40, 30 ms, so that three end at 100 ms.
    EXPECT_EQ(bytes({{0, 100 / 3.0}, {1, 100 / 3.0}, {2, 100 / 3.0}}), (std::vector<int>{3, 4, 3}));
    // A duration has to fit one byte. 6000 ms is 600 units, so the frame is repeated as 255 + 255
    // + 90.
    EXPECT_EQ(bytes({{0, 6000}}), (std::vector<int>{255, 255, 90}));
    // 3 ms would round to no time at all, so a frame gets at least one unit.
    EXPECT_EQ(bytes({{0, 3}, {1, 3}}), (std::vector<int>{1, 1}));  // every frame is shown
    // 3000 ms is 300 units and splits into 255 and 45. Both parts keep pattern 7, so the second
    // input frame, index 1, is found at step 2.
    const std::vector<BoardStep> split = boardSteps({{7, 3000}, {8, 10}});
    ASSERT_EQ(split.size(), 3u);
    EXPECT_EQ(split[1].pattern, 7);
    EXPECT_EQ(split[2].frame, 1);
}

TEST(ComposeTime, EveryKthFrameStandsForTheFramesItReplaces) {
    std::vector<MadeFrame> frames(5);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i].ms = 10;
        frames[i].source = std::to_string(i + 1);
    }
    // Frames 1, 3 and 5 remain, and each takes over the time of the dropped frame after it. Frame
    // 5 has none after it and keeps its 10 ms, so the total stays 50 ms.
    keepEvery(2, &frames);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].source, "3");
    EXPECT_EQ(frames[0].ms, 20);
    EXPECT_EQ(frames[2].ms, 10);
}

// ---- Text ----------------------------------------------------------------------

const std::vector<std::string> kGlyphA = {"....", ".##.", "#..#", "####", "#..#", "....", "...."};

// The font holds only A and a blank space, both 4 wide and 7 high, so any other character is a
// missing glyph.
std::vector<uint8_t> testFont() {
    const std::string bdf =
        support::bdfFont(4, 7, 1, {{U'A', kGlyphA}, {U' ', std::vector<std::string>(7, "....")}});
    return std::vector<uint8_t>(bdf.begin(), bdf.end());
}

TEST(ComposeText, BitmapFontsDrawTheirGlyphsPixelForPixel) {
    Font font;
    std::string why;
    ASSERT_TRUE(font.open(testFont(), &why)) << why;
    // Size 0 leaves the choice to the font, given the height available. This bitmap font has a
    // single size, so the line stays 7 high although 16 would fit.
    ASSERT_TRUE(font.setSize(0, 16, &why)) << why;
    EXPECT_EQ(font.lineHeight(), 7);
    TextBitmap text;
    std::u32string characters;
    ASSERT_TRUE(decodeUtf8("A A", &characters, &why)) << why;
    ASSERT_TRUE(font.render(characters, &text, &why)) << why;
    // Three characters, each 4 wide; the space takes up its width like any glyph.
    EXPECT_EQ(text.width, 12);
    EXPECT_EQ(text.height, 7);
    for (int y = 0; y < 7; ++y) {
        std::string row;
        // Coverage is stored row by row, text.width values to a row, and anything above 0 counts
        // as drawn.
        for (int x = 0; x < 12; ++x) row += text.coverage[std::size_t(y * 12 + x)] ? '#' : '.';
        EXPECT_EQ(row, kGlyphA[std::size_t(y)] + "...." + kGlyphA[std::size_t(y)]) << y;
    }
    // Lines go one under the other, each centred on the widest.
    ASSERT_TRUE(decodeUtf8("A\nA A", &characters, &why)) << why;
    ASSERT_TRUE(font.render(characters, &text, &why)) << why;
    EXPECT_EQ(text.width, 12);
    EXPECT_EQ(text.height, 14);
    // The single A is 4 wide on a line of 12, so (12 - 4) / 2 = 4 empty columns stand on each
    // side. The loop reads the upper line, rows 0 to 6 of 14.
    for (int y = 0; y < 7; ++y) {
        std::string row;
        for (int x = 0; x < 12; ++x) row += text.coverage[std::size_t(y * 12 + x)] ? '#' : '.';
        EXPECT_EQ(row, "...." + kGlyphA[std::size_t(y)] + "....") << y;
    }
}

TEST(ComposeText, MissingGlyphsAndBadTextAreNamed) {
    Font font;
    std::string why;
    ASSERT_TRUE(font.open(testFont(), &why)) << why;
    ASSERT_TRUE(font.setSize(7, 7, &why)) << why;
    struct Case {
        const char* utf8;
        const char* reason;
    };
    // Positions count characters from 1, not bytes: the two bytes of U+00E9 are together character
    // 2.
    const Case cases[] = {
        {"AB", "the font has no glyph for U+0042 'B' (character 2 of the text)"},
        {"A\xC3\xA9", "the font has no glyph for U+00E9 '\xC3\xA9' (character 2 of the text)"},
        {"A\tA", "the text holds the control character U+0009 (character 2 of the text)"},
        {"", "the text is empty"},
    };
    for (const Case& c : cases) {
        std::u32string characters;
        // Decoding accepts each of these texts, even the tab and the empty one. It is render that
        // refuses them, because only there is it known what can be drawn.
        ASSERT_TRUE(decodeUtf8(c.utf8, &characters, &why)) << why;
        TextBitmap text;
        EXPECT_FALSE(font.render(characters, &text, &why)) << c.utf8;
        // Compares just the beginning, so a message may go on after the expected reason.
        EXPECT_EQ(why.substr(0, std::string(c.reason).size()), c.reason);
    }
    std::u32string characters;
    // Here the position counts bytes from 1. For a bad sequence it is the byte where the sequence
    // starts, so each of the texts below reports byte 1 even where a later byte makes it invalid.
    EXPECT_FALSE(decodeUtf8("ok\xFF", &characters, &why));
    EXPECT_EQ(why, "the text is not valid UTF-8 at byte 3");
    for (const char* bad : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        // cut short, overlong, a surrogate, beyond U+10FFFF
        EXPECT_FALSE(decodeUtf8(bad, &characters, &why)) << bad;
        EXPECT_EQ(why, "the text is not valid UTF-8 at byte 1");
    }
}

// A bitmap font of another set than Unicode draws ASCII through its own
// codes, which there are ASCII's, and names the set for anything else.
TEST(ComposeText, AFontOfAnotherSetDrawsOnlyAscii) {
    const std::vector<std::string> euro = {".##.", "#...", "###.", "#...", "###.", ".##.", "...."};
    // The second glyph is filed under the font's own code 0xA4, which in ISO8859-15 is the euro
    // sign.
    const std::string latin9 =
        support::bdfFont(4, 7, 1, {{U'A', kGlyphA}, {0xA4, euro}}, "ISO8859", "15");
    Font font;
    std::string why;
    ASSERT_TRUE(font.open(std::vector<uint8_t>(latin9.begin(), latin9.end()), &why)) << why;
    ASSERT_TRUE(font.setSize(7, 7, &why)) << why;
    std::u32string characters = U"AA";
    TextBitmap text;
    ASSERT_TRUE(font.render(characters, &text, &why)) << why;
    EXPECT_EQ(text.width, 8);
    // Column 1 alone is enough to recognise the A here: it is set in rows 1 and 3 and empty in the
    // others.
    for (int y = 0; y < 7; ++y)
        EXPECT_EQ(text.coverage[std::size_t(y * 8 + 1)] != 0, kGlyphA[std::size_t(y)][1] == '#')
            << y;
    // U+00A4 is not the font's code 0xA4 (the euro sign), nor is U+20AC.
    for (const char32_t c : {char32_t(0xA4), char32_t(0x20AC)}) {
        characters = std::u32string(U"A") + c;
        EXPECT_FALSE(font.render(characters, &text, &why));
        EXPECT_EQ(why,
                  "the font's characters are not Unicode (ISO8859-15): only ASCII can be "
                  "drawn with it, not " +
                      characterName(c) + " (character 2 of the text); use its ISO10646-1 version");
    }
    const std::string kanji = support::bdfFont(4, 7, 1, {{0x2330, kGlyphA}}, "JISX0208.1983", "0");
    // Opening another font in the same object replaces the first, and the size has to be set
    // again. This set has no ASCII codes, so even A is refused, and the message speaks of the
    // whole font instead of one character.
    ASSERT_TRUE(font.open(std::vector<uint8_t>(kanji.begin(), kanji.end()), &why)) << why;
    ASSERT_TRUE(font.setSize(7, 7, &why)) << why;
    EXPECT_FALSE(font.render(U"A", &text, &why));
    EXPECT_EQ(why,
              "the font's characters are not Unicode (JISX0208.1983-0): no text can be drawn "
              "with it; use its ISO10646-1 version");
}

TEST(ComposeText, TheDefaultSizeFitsTheDisplaysHeight) {
    Font font;
    std::string why;
    std::vector<uint8_t> bytes;
    // Reads the real default font from its path, so the test needs that font to be installed on
    // the machine it runs on.
    ASSERT_TRUE(readWholeFile(kDefaultFont, kMaxFileBytes, &bytes, &why)) << why;
    ASSERT_TRUE(font.open(bytes, &why)) << why;
    for (int height : {8, 16, 32}) {
        ASSERT_TRUE(font.setSize(0, height, &why)) << why;
        // The chosen size has to use the height well, not merely fit: at 16 rows the line may be
        // 14 to 16 high.
        EXPECT_LE(font.lineHeight(), height);
        EXPECT_GE(font.lineHeight(), height - 2);
    }
    Font notAFont;
    EXPECT_FALSE(notAFont.open(std::vector<uint8_t>{1, 2, 3}, &why));
    EXPECT_EQ(why, "not a font that FreeType reads");
}

TEST(ComposeText, ScrollingStartsOutsideAndEndsOnceTheTextHasLeft) {
    // Only the size is filled in: textFrames gives positions for the text and is tested here
    // without any pixels.
    TextBitmap text;
    text.width = 4;
    text.height = 2;
    std::vector<std::pair<int, int>> origins;
    std::string why;
    // Scrolling left, x starts at the display's width, 10, and falls by 2. At -2 half of the text
    // is still visible; at -4 it would be gone, so that frame is left out. The other axis is
    // centred: (6 - 2) / 2 = 2.
    ASSERT_TRUE(textFrames(text, 10, 6, Scroll::kLeft, 2, &origins, &why));
    EXPECT_EQ(origins, (std::vector<std::pair<int, int>>{
                           {10, 2}, {8, 2}, {6, 2}, {4, 2}, {2, 2}, {0, 2}, {-2, 2}}));
    // Upwards the start is the display's height, 6. The next origin after 0 would be -3, where a
    // text 2 high is already outside.
    ASSERT_TRUE(textFrames(text, 10, 6, Scroll::kUp, 3, &origins, &why));
    EXPECT_EQ(origins, (std::vector<std::pair<int, int>>{{3, 6}, {3, 3}, {3, 0}}));
    ASSERT_TRUE(textFrames(text, 10, 6, Scroll::kNone, 1, &origins, &why));
    EXPECT_EQ(origins, (std::vector<std::pair<int, int>>{{3, 2}}));
    text.width = 11;
    EXPECT_FALSE(textFrames(text, 10, 6, Scroll::kNone, 1, &origins, &why));
    EXPECT_EQ(why,
              "the text is 11 x 2 pixels and the display 10 x 6: it does not fit; take a "
              "smaller --font-size or let it scroll (--scroll left or up)");
    // Scrolling helps only along its own direction. A text 11 wide still does not fit a width of
    // 10 when it moves up, but it can pass from right to left, because its height of 2 fits.
    EXPECT_FALSE(textFrames(text, 10, 6, Scroll::kUp, 1, &origins, &why));
    EXPECT_TRUE(textFrames(text, 10, 6, Scroll::kLeft, 1, &origins, &why));
}

// ---- The file's text -------------------------------------------------------------

TEST(ComposeText, PatternsAreLaidOutOneDisplayRowALine) {
    Display d;
    d.planes = 1;
    d.rows = 2;
    d.columns = 3;
    d.cells = 6;
    // Cells run row by row: cell 4 sits at row 1, column 1. The text below is expected to break
    // its lines at the same places.
    for (int c = 0; c < 6; ++c) {
        d.mapped.push_back(true);
        d.leds.push_back(Led{0, c / 3, c % 3});
    }
    Composition c;
    c.displayText = "rows 2 columns 3";
    c.inputNames = {"a.gif, 2 frames"};
    c.patterns = {{4, 0, "a.gif, frame 1 of 2", {255, 0, 0, 3, 5, 7}},
                  {5, 0, "a.gif, frame 2 of 2", {0, 0, 0, 0, 0, 255}}};
    c.hasSequence = true;
    c.sequence = 2;
    // A step is a pattern, its duration in units of 10 ms and the index of its frame. 10 and 255
    // units are written as 100 and 2550 ms, together the 2.65 s of the heading.
    c.steps = {{4, 10, 0}, {5, 255, 1}};
    // The whole text is compared, so spaces and blank lines count too. Values are padded to three
    // places to keep the columns aligned.
    EXPECT_EQ(compositionText(c, d),
              "rows 2 columns 3\n"
              "\n"
              "sequences\n"
              "# Sequence 2: 2 steps, 2.65 s, then it starts again.\n"
              "# Each step is a pattern and how long it shows, in ms (the board counts 10 ms "
              "steps).\n"
              "s 2\n"
              "  # a.gif, 2 frames\n"
              "    4 100     5 2550\n"
              "\n"
              "patterns\n"
              "# Each pattern holds the values of the logical cells in order, one row of the "
              "display a line.\n"
              "\n"
              "# pattern 4: a.gif, frame 1 of 2\n"
              "p 4 0 1\n"
              "255   0   0\n"
              "  3   5   7\n"
              "\n"
              "# pattern 5: a.gif, frame 2 of 2\n"
              "p 5 0 1\n"
              "  0   0   0\n"
              "  0   0 255\n"
              "\n");
    // Names end up in comment lines. A raw line break in one would end the comment and leave the
    // rest to be read as data, so control characters are written as escapes.
    EXPECT_EQ(commentSafe("a\nb\x01"), "a\\nb\\x01");
}

}  // namespace
