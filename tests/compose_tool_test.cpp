// SPDX-License-Identifier: MIT
// dazzon-compose run as a process: pictures drawn here, composed for
// displays of every kind, and the files it writes loaded onto the virtual
// board in this process, where each LED must show the picture's colour at
// its place; animations and scrolling text as sequences; every refusal
// with its message, its exit status and the output left as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "child_process.h"
#include "files.h"
#include "param_name.h"
#include "picture_writer.h"
#include "temp_dir.h"

namespace {

using support::ChildResult;
using support::GifImage;
using support::Rgba;
using support::TestPicture;

const std::string kSource = DAZZON_SOURCE_DIR;
// Objects at namespace scope are initialised from top to bottom within one file, and this
// initialiser reads kSource, so kSource has to stay above it.
const std::string kDemo = kSource + "/examples/rgbeval_patt.dat";

// Runs the tool as a child process and hands back its exit status, standard output and standard
// error. `dir` is the child's working directory: the refusal cases pass the temporary directory
// there, so that their bare file names resolve and appear unprefixed in the messages.
ChildResult compose(const std::vector<std::string>& args, const std::string& dir = "") {
    return support::runProgram(DAZZON_TOOL_PATH, args, dir);
}

// Runs the separate checker program on one file. Displays written by hand here and files made by
// the tool both go through it, and callers take status 0 as the verdict that a file is good.
ChildResult check(const std::string& file) {
    return support::runProgram(DAZZON_CHECK_PATH, {"--werror", file});
}

// The library and board 0 as after power-on, with the file loaded.
vboard::Board& loadOnBoard(TestDazzon& dz, const std::string& file) {
    // The library's state and the driver instance outlive a single test, so both are put back
    // first; otherwise a pattern or display size loaded by an earlier call could satisfy the
    // checks that follow. A caller must not go on using the board reference from one call after
    // making the next.
    resetLibraryState();
    vboard::Driver::instance().reset();
    vboard::Board& board = vboard::Driver::instance().add(0);
    // The board has to be added before Init, which searches for it, and Init has to succeed before
    // the file can be loaded. These are EXPECTs because GoogleTest's ASSERT macros return without
    // a value, which does not compile in a function that returns a reference.
    EXPECT_EQ(dz.Init(), 1);
    EXPECT_EQ(dz.LoadPatternFile(file.c_str()), 1) << "code " << dz.GetLastError();
    return board;
}

// The board byte an LED gets for a picture value, as the manual says:
// (v / 255) ^ 2.2 of 127.
double lightOf(uint8_t v) { return std::pow(v / 255.0, 2.2); }
// Rounds to the nearest of the 128 steps from 0 to 127. Picture value 255 gives light 1 and byte
// 127; value 128 gives (128 / 255) ^ 2.2, about 0.22, and so byte 28.
int byteFor(double light) { return int(std::lround(light * 127)); }

// A colour for each place, the same over the LEDs of one cell: cells of
// RGB displays are `group` LEDs side by side.
Rgba colourAt(int x, int y, int group) {
    static const Rgba kPalette[] = {{255, 0, 0, 255},     {0, 255, 0, 255},   {0, 0, 255, 255},
                                    {255, 255, 255, 255}, {0, 0, 0, 255},     {128, 64, 32, 255},
                                    {200, 200, 50, 255},  {30, 160, 220, 255}};
    // Neighbouring cells are 5 palette entries apart and neighbouring rows 3 apart, modulo 8.
    // Neither step is a multiple of 8, so a picture shifted by one cell or one row shows wrong
    // colours. For x = 4, y = 1 and group 3 the cell is 1, and (3 + 5) % 8 picks entry 0, red.
    return kPalette[std::size_t(y * 3 + (x / group) * 5) % 8];
}

// Gives the settings only and no map lines, which leaves the cells where the default map puts
// them. Tests that need a map of their own append its lines to this text, after the settings.
std::string defaultMapDisplay(int planes, int rows, int columns, bool rgb, int transpose) {
    return "displays " + std::to_string(planes) + "\nrows " + std::to_string(rows) + "\ncolumns " +
           std::to_string(columns) + "\nrgbmode " + (rgb ? "1" : "0") + "\ntranspose " +
           std::to_string(transpose) + "\n";
}

// A single-colour map of 4 x 5 LEDs whose cells jump about: cell c lights
// LED 7c mod 20 in reading order.
std::string scatteredDisplay() {
    std::string d = defaultMapDisplay(1, 4, 5, false, 0);
    for (int c = 0; c < 20; ++c) {
        // 7 and 20 share no factor, so the 20 cells reach 20 different LEDs and none is left out
        // or used twice. Cell 3 gets 21 % 20 = LED 1.
        const int led = c * 7 % 20;
        // A line names the cell, then plane, row and column; with 5 columns the row is led / 5 and
        // the column led % 5. Cell 2 lights LED 14 and is written as "m2 0 2 4".
        d += "m" + std::to_string(c) + " 0 " + std::to_string(led / 5) + " " +
             std::to_string(led % 5) + "\n";
    }
    return d;
}

// Two planes of 2 x 6 RGB LEDs (a configuration has rows x columns cells
// for all its planes): cell 4p + 2r + k lights the three LEDs from column
// 3k of row r on plane p.
std::string twoPlaneDisplay() {
    std::string d = defaultMapDisplay(2, 2, 6, true, 0);
    // An r line carries no cell number, so the order of the lines decides which cell each one
    // describes. Eight cells of three LEDs cover the 24 LEDs of both planes. Cell 5 is plane 1,
    // row 0, columns 3 to 5, written as "r 1 0 3 1 0 4 1 0 5".
    for (int c = 0; c < 8; ++c) {
        d += "r";
        for (int slot = 0; slot < 3; ++slot) {
            d += " " + std::to_string(c / 4) + " " + std::to_string(c % 4 / 2) + " " +
                 std::to_string(c % 2 * 3 + slot);
        }
        d += "\n";
    }
    return d;
}

// One display together with the way a picture is made for it. The size, group and plane have to
// agree with the display's text, because the test works out its expected colours from them and not
// from the file.
struct RoundTrip {
    // Becomes part of the test's name, so it must be unique in the list and hold only letters,
    // digits and underscores, as GoogleTest requires.
    std::string name;
    std::string display;  // the file's text, or empty for the demonstration file
    // Measured as seen and not as configured: the transposed case has 6 rows and 4 columns in its
    // file and is 4 wide and 6 high in both.
    int width, height;    // of the LEDs shown (planes stacked for "all")
    int group;            // LEDs of one cell side by side
    std::string plane;    // --plane
    // The sign chooses the direction. With 2, a display of 8 x 6 LEDs gets a picture of 16 x 12
    // pixels to be scaled down; with -2 it gets one of 4 x 3 pixels to be scaled up. The width and
    // height must then be even, or the division below would drop a column or row.
    int scale;            // picture pixels per LED; -2: one pixel for 2 x 2 LEDs
};

class ComposeRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// The picture, composed, loaded: every LED of the board shows the
// picture's colour at its place after scaling, gamma and halving.
TEST_P(ComposeRoundTrip, EachLedShowsThePictureAtItsPlace) {
    const RoundTrip& c = GetParam();
    const support::TempDir tmp("dazzon-compose-test");
    const std::string display = c.display.empty() ? kDemo : tmp.file("display.dat");
    // Only a display given as text is written. For the demonstration file the path points into the
    // source tree, which the test must leave as it is.
    if (!c.display.empty()) {
        ASSERT_TRUE(support::writeFile(display, c.display));
    }
    // The display is checked before the tool sees it, so a mistake in the text of a case is
    // reported as that and not as a failure of the tool.
    const ChildResult displayChecked = check(display);
    ASSERT_EQ(displayChecked.status, 0) << displayChecked.out;

    // Scaled up, a picture pixel covers shrink x shrink LEDs, which show
    // the colour of the first of them.
    const int k = c.scale > 0 ? c.scale : 1, shrink = c.scale < 0 ? -c.scale : 1;
    // Dividing and multiplying by shrink rounds down to the start of a block: with shrink 2, LED 5
    // takes the colour of LED 4. With shrink 1 the position is unchanged. The picture and the
    // expected bytes both come from this function, so they cannot drift apart.
    const auto ledColour = [&](int x, int y) {
        return colourAt(x / shrink * shrink, y / shrink * shrink, c.group);
    };
    TestPicture picture(c.width * k / shrink, c.height * k / shrink);
    // Each pixel is traced back to the LED it belongs to. With k = 2, pixels 6 and 7 both become
    // LED 3; with shrink 2, pixel 3 becomes LED 6. Every LED's block of pixels thus has one
    // colour, and averaging the block cannot change it.
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.at(x, y) = ledColour(x * shrink / k, y * shrink / k);
    ASSERT_TRUE(support::writePngFile(tmp.file("picture.png"), picture));

    const std::string out = tmp.file("out.dat");
    const ChildResult run = compose(
        {"--display", display, "--plane", c.plane, "--image", tmp.file("picture.png"), "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    // With -o naming a file, standard output has to stay empty.
    EXPECT_EQ(run.out, "");
    const ChildResult checked = check(out);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;

    TestDazzon dz;
    vboard::Board& board = loadOnBoard(dz, out);
    const vboard::Geometry g = board.geometry();
    const std::vector<uint8_t> pattern = board.pattern(0);
    int checkedLeds = 0;
    // Walks the bytes of the pattern in map order and asks the board which LED each one drives, so
    // the check needs no idea of its own about the map. The bound is the number of cells defined,
    // since a map may define fewer than rows x columns: the two-plane one has 8 cells of 3 slots,
    // 24 bytes.
    for (int i = 0; i < g.cellsDefined * g.slotsPerCell(); ++i) {
        vboard::MappedLed led;
        if (!board.ledOfMapWord(i, &led)) continue;
        int want = 0;
        // On a plane that was not asked for, the expected byte stays 0: the tool must leave it
        // dark. The comparison with "all" has to come first, because std::stoi throws on that
        // word.
        if (c.plane == "all" || led.plane == std::stoi(c.plane)) {
            // For "all" the planes are stacked from top to bottom in one picture: with 2 rows to a
            // plane, row 0 of plane 1 is picture row 2.
            const int y = (c.plane == "all" ? led.plane * g.rows : 0) + led.row;
            const Rgba p = ledColour(led.column, y);
            const uint8_t channels[3] = {p.r, p.g, p.b};
            // In an RGB display, slots 0, 1 and 2 of a cell take red, green and blue. A
            // single-colour display gets one brightness, weighted after gamma has turned the
            // values into light. The weights add up to 1, so white still gives 127, while pure red
            // gives 0.2126 x 127, rounded to 27.
            want = g.rgb ? byteFor(lightOf(channels[i % 3]))
                         : byteFor(0.2126 * lightOf(p.r) + 0.7152 * lightOf(p.g) +
                                   0.0722 * lightOf(p.b));
            ++checkedLeds;
        }
        // One step either way is allowed, since the tool's rounding along the way may differ from
        // the single rounding done here.
        EXPECT_NEAR(pattern[std::size_t(i)], want, 1)
            << "byte " << i << ", LED plane " << led.plane << " row " << led.row << " column "
            << led.column;
    }
    // Without this count, a map that reached only some of the LEDs would pass the loop above
    // unnoticed.
    EXPECT_EQ(checkedLeds, c.width * c.height);

    // Laid out for people: the pattern's source named just before it.
    const std::string text = support::readFile(out);
    EXPECT_NE(text.find("# pattern 0: " + tmp.file("picture.png") + "\np 0 0 1\n"),
              std::string::npos);
}

// The rows cover each kind of map at one pixel per LED and several of them scaled. Group is 3 for
// RGB displays, where three LEDs side by side form a cell, and 1 elsewhere. With "all", the two
// planes of 2 rows make a picture 4 high; with plane "1" the picture is 2 high and plane 0 must
// stay dark.
INSTANTIATE_TEST_SUITE_P(
    Displays, ComposeRoundTrip,
    ::testing::Values(
        RoundTrip{"single_colour", defaultMapDisplay(1, 6, 8, false, 0), 8, 6, 1, "0", 1},
        RoundTrip{"single_colour_scaled_down", defaultMapDisplay(1, 6, 8, false, 0), 8, 6, 1, "0",
                  2},
        RoundTrip{"single_colour_scaled_up", defaultMapDisplay(1, 6, 8, false, 0), 8, 6, 1, "0",
                  -2},
        RoundTrip{"rgb", defaultMapDisplay(1, 4, 9, true, 0), 9, 4, 3, "0", 1},
        RoundTrip{"rgb_scaled_down", defaultMapDisplay(1, 4, 9, true, 0), 9, 4, 3, "0", 2},
        RoundTrip{"transposed", defaultMapDisplay(1, 6, 4, false, 1), 4, 6, 1, "0", 1},
        RoundTrip{"rgb_map_down_the_columns", "", 27, 16, 3, "0", 2},
        RoundTrip{"scattered_map", scatteredDisplay(), 5, 4, 1, "0", 1},
        RoundTrip{"two_planes_all", twoPlaneDisplay(), 6, 4, 3, "all", 1},
        RoundTrip{"two_planes_second", twoPlaneDisplay(), 6, 2, 3, "1", 2}),
    support::CaseName());

// ---- Animations --------------------------------------------------------------

// Three frames of one colour each, on a plane of 6 x 8.
std::string threeFrameGif(const support::TempDir& tmp, const std::vector<int>& delays) {
    std::vector<GifImage> frames;
    for (int f = 0; f < 3; ++f) {
        // Each frame covers the whole 8 x 6 picture with one palette entry. Frame f uses entry f +
        // 1, so the frames are red, green and blue and the black entry 0 appears in none of them.
        frames.emplace_back(0, 0, 8, 6, uint8_t(f + 1));
        // GIF counts delays in hundredths of a second. The caller has to pass at least three of
        // them.
        frames.back().delayCs = delays[std::size_t(f)];
    }
    const std::string path = tmp.file("three.gif");
    // Four colours, because a GIF colour table holds a power of two of entries.
    EXPECT_TRUE(support::writeGifFile(
        path, 8, 6, {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}},
        frames));
    return path;
}

TEST(ComposeTool, AnAnimatedGifBecomesPatternsAndASequenceOfItsDelays) {
    const support::TempDir tmp("dazzon-compose-test");
    const std::string display = tmp.file("display.dat");
    ASSERT_TRUE(support::writeFile(display, defaultMapDisplay(1, 6, 8, true, 0)));
    // 0 is shown as 100 ms, as browsers show it.
    const std::string gif = threeFrameGif(tmp, {30, 0, 7});
    struct Run {
        std::vector<std::string> options;
        int sequence, first;
    };
    // The first run shows the defaults, sequence 0 and patterns from 0 on; the second moves both,
    // so its patterns are 10, 11 and 12. Both write the same output file, and the board is loaded
    // afresh in each round.
    for (const Run& r : {Run{{}, 0, 0}, Run{{"--sequence", "5", "--first-pattern", "10"}, 5, 10}}) {
        std::vector<std::string> args = {"--display", display, "--image",
                                         gif,         "-o",    tmp.file("out.dat")};
        args.insert(args.end(), r.options.begin(), r.options.end());
        const ChildResult run = compose(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(check(tmp.file("out.dat")).status, 0) << check(tmp.file("out.dat")).out;

        TestDazzon dz;
        vboard::Board& board = loadOnBoard(dz, tmp.file("out.dat"));
        const std::vector<vboard::SequenceStep> steps = board.sequenceSteps(uint8_t(r.sequence));
        ASSERT_EQ(steps.size(), 3u);
        // A step's duration is counted in units of 10 ms, the same as GIF's hundredths of a
        // second, so delays 30 and 7 pass through unchanged and the delay of 0 becomes 10.
        const int bytes[3] = {30, 10, 7};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(steps[std::size_t(k)].pattern, r.first + k);
            EXPECT_EQ(steps[std::size_t(k)].duration, bytes[k]);
            // Frame k lights slot k of every cell, fully.
            const std::vector<uint8_t> p = board.pattern(uint8_t(r.first + k));
            for (std::size_t i = 0; i < p.size(); ++i)
                EXPECT_EQ(p[i], i % 3 == std::size_t(k) ? 127 : 0)
                    << "frame " << k << " byte " << i;
        }
        const std::string text = support::readFile(tmp.file("out.dat"));
        // The comment in the file counts frames from 1 while patterns count from the first one
        // chosen: in the second run, pattern 11 is "frame 2 of 3".
        EXPECT_NE(
            text.find("# pattern " + std::to_string(r.first + 1) + ": " + gif + ", frame 2 of 3\n"),
            std::string::npos);
    }
}

// ---- Text --------------------------------------------------------------------

// Each pattern's columns as text, one character per LED: '#' lit, '.' dark.
std::vector<std::string> columnsOf(const vboard::Board& board, int pattern, int rows, int columns) {
    // The outer index is the column and the inner one the row, so that a scroll test can compare a
    // whole column as one string.
    std::vector<std::string> out(std::size_t(columns), std::string(std::size_t(rows), '.'));
    const std::vector<uint8_t> p = board.pattern(uint8_t(pattern));
    // Takes one map word per LED, which holds for a single-colour display of one plane; an RGB
    // display or a second plane would need another bound.
    for (int i = 0; i < rows * columns; ++i) {
        vboard::MappedLed led;
        // Any brightness above 0 counts as lit, so the dim edges of smoothed letters are drawn the
        // same as their full strokes.
        if (board.ledOfMapWord(i, &led) && p[std::size_t(i)] > 0)
            out[std::size_t(led.column)][std::size_t(led.row)] = '#';
    }
    return out;
}

TEST(ComposeTool, ScrolledTextMovesByItsStep) {
    const support::TempDir tmp("dazzon-compose-test");
    const std::string display = tmp.file("display.dat");
    ASSERT_TRUE(support::writeFile(display, defaultMapDisplay(1, 8, 16, false, 0)));
    struct Run {
        std::vector<std::string> options;
        // Step is how many columns the text moves from one pattern to the next, and durationByte
        // how long each is shown, in units of 10 ms. At 30 pixels a second one pixel takes 33.3
        // ms, hence 1 column and a byte of 3.
        int step, durationByte;
    };
    // 200 pixels a second: 2 pixels each 10 ms step; every 2nd frame: 4 in 20 ms.
    for (const Run& r :
         {Run{{"--speed", "200"}, 2, 1}, Run{{"--speed", "200", "--every", "2"}, 4, 2},
          Run{{"--speed", "30"}, 1, 3}}) {
        std::vector<std::string> args = {"--display", display, "--scroll", "left"};
        // The settings go in ahead of --text, because the tool applies settings to the inputs that
        // follow them.
        args.insert(args.end(), r.options.begin(), r.options.end());
        args.insert(args.end(), {"--text", "Hi!", "-o", tmp.file("out.dat")});
        const ChildResult run = compose(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(check(tmp.file("out.dat")).status, 0);

        TestDazzon dz;
        vboard::Board& board = loadOnBoard(dz, tmp.file("out.dat"));
        const std::vector<vboard::SequenceStep> steps = board.sequenceSteps(0);
        // The loop below compares each step with the next, so with none or one it would check
        // nothing and still pass.
        ASSERT_GT(steps.size(), 4u);
        const std::vector<std::string> blank(16, std::string(8, '.'));
        EXPECT_EQ(columnsOf(board, 0, 8, 16), blank);  // it starts outside the display
        bool lit = false;
        // Stops one short of the end because each round also reads pattern k + 1.
        for (std::size_t k = 0; k + 1 < steps.size(); ++k) {
            EXPECT_EQ(steps[k].pattern, int(k));
            // A tolerance of 1 is needed for speeds such as 30 pixels a second, whose 33.3 ms is
            // no whole number of 10 ms units.
            EXPECT_NEAR(steps[k].duration, r.durationByte, 1);
            const std::vector<std::string> now = columnsOf(board, int(k), 8, 16);
            const std::vector<std::string> next = columnsOf(board, int(k + 1), 8, 16);
            // Scrolling left by step means that column x now shows what column x + step showed
            // before. The last step columns have just come in from the right and have nothing to
            // be compared with: with step 4, only columns 0 to 11 are checked.
            for (int x = 0; x + r.step < 16; ++x)
                EXPECT_EQ(next[std::size_t(x)], now[std::size_t(x + r.step)])
                    << "frame " << k + 1 << " column " << x;
            // Dark patterns would pass every comparison above, so at least one pattern must show
            // something.
            lit = lit || now != blank;
        }
        EXPECT_TRUE(lit);
    }
}

// Seven rows of four columns, with the top row and the two bottom rows empty. Empty edges take
// part in the centring, so the expected rows show that the whole cell is placed and not only its
// lit part.
const std::vector<std::string> kGlyphA = {"....", ".##.", "#..#", "####", "#..#", "....", "...."};

std::string glyphFont() {
    // The font holds only A and the space, which leaves B as the missing glyph that the second
    // half of the test asks for.
    return support::bdfFont(4, 7, 1,
                            {{U'A', kGlyphA}, {U' ', std::vector<std::string>(7, "....")}});
}

TEST(ComposeTool, ABitmapFontDrawsItsGlyphsCentredAndAMissingGlyphIsRefused) {
    const support::TempDir tmp("dazzon-compose-test");
    const std::string display = tmp.file("display.dat"), font = tmp.file("a.bdf");
    ASSERT_TRUE(support::writeFile(display, defaultMapDisplay(1, 8, 16, false, 0)));
    ASSERT_TRUE(support::writeFile(font, glyphFont()));
    ChildResult run =
        compose({"--display", display, "--font", font, "--text", "A A", "-o", tmp.file("out.dat")});
    ASSERT_EQ(run.status, 0) << run.err;
    TestDazzon dz;
    vboard::Board& board = loadOnBoard(dz, tmp.file("out.dat"));
    // 12 x 7 pixels, centred: from column 2, row 0.
    const std::vector<std::string> columns = columnsOf(board, 0, 8, 16);
    for (int y = 0; y < 8; ++y) {
        std::string row;
        // columnsOf gives columns, so each row is gathered across them before it is compared.
        for (int x = 0; x < 16; ++x) row += columns[std::size_t(x)][std::size_t(y)];
        // The glyphs are 7 rows high on a display of 8, so row 7 lies below them and must be dark.
        const std::string glyph = y < 7 ? kGlyphA[std::size_t(y)] : "....";
        // Three cells of 4 columns make 12, leaving 4 of the 16 to share: 2 dark columns on each
        // side, with the 4 of the space in the middle.
        EXPECT_EQ(row, ".." + glyph + "...." + glyph + "..") << "row " << y;
    }

    // The good file has been loaded by now, so it can be replaced by a known text that the refused
    // run must not touch.
    ASSERT_TRUE(support::writeFile(tmp.file("out.dat"), "untouched\n"));
    run =
        compose({"--display", display, "--font", font, "--text", "AB", "-o", tmp.file("out.dat")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, font +
                           ": error: the font has no glyph for U+0042 'B' (character 2 of the "
                           "text)\n");
    EXPECT_EQ(support::readFile(tmp.file("out.dat")), "untouched\n");
}

// ---- Refusals ----------------------------------------------------------------

struct Refusal {
    std::string name;
    std::vector<std::string> args;  // $D: the display, $T/: the directory
    // In these cases 1 means that the files, the text or the display cannot be used as asked, and
    // 2 that the command line itself is wrong.
    int status;
    std::string message;  // a part of standard error
};

class ComposeRefusal : public ::testing::TestWithParam<Refusal> {};

// Pictures and displays that the cases name, made in the directory.
void makeFiles(const support::TempDir& tmp) {
    // Uses ASSERT, which GoogleTest allows only in functions returning void. The texts and sizes
    // below are tied to the messages in the list of refusals, so the two have to be changed
    // together.
    ASSERT_TRUE(support::writeFile(tmp.file("display.dat"), defaultMapDisplay(1, 6, 8, false, 0)));
    // 64 rows of 24 cells make patterns of 1536 bytes, large enough that the 70 frames below do
    // not fit the display's memory.
    ASSERT_TRUE(support::writeFile(tmp.file("big.dat"), defaultMapDisplay(1, 64, 24, false, 0)));
    // The unknown word stands at the start of the third line, which is the position 3:1 that its
    // refusal names.
    ASSERT_TRUE(support::writeFile(tmp.file("bad.dat"), "rows 8\ncolumns 8\nbogus 1\n"));
    ASSERT_TRUE(support::writeFile(tmp.file("empty.dat"), "# nothing here\n"));
    // Setting the rows again after a pattern configures the display a second time, which is the
    // count of 2 in the message.
    ASSERT_TRUE(support::writeFile(tmp.file("twice.dat"),
                                   "rows 2 columns 2 transpose 0\np 0\n1 2 3 4\nrows 1\n"));
    ASSERT_TRUE(support::writeFile(tmp.file("notes.txt"), "not a picture\n"));
    TestPicture p(8, 6, Rgba{10, 20, 30, 255});
    for (int x = 0; x < 8; ++x) p.at(x, x % 6) = Rgba{200, 0, 0, 255};
    ASSERT_TRUE(support::writePngFile(tmp.file("p.png"), p));
    std::string png = support::readFile(tmp.file("p.png"));
    // The first half still begins with the PNG signature, so the file is recognised as a PNG and
    // refused as damaged, not as something that is no picture.
    ASSERT_TRUE(support::writeFile(tmp.file("cut.png"), png.substr(0, png.size() / 2)));
    ASSERT_TRUE(support::writeJpegFile(tmp.file("p.jpg"), p));
    std::string jpeg = support::readFile(tmp.file("p.jpg"));
    // Only the last 40 bytes are missing: the headers are whole, and the damage shows only once
    // the picture data is decoded.
    ASSERT_TRUE(support::writeFile(tmp.file("cut.jpg"), jpeg.substr(0, jpeg.size() - 40)));
    // Each count is over one limit. 70 frames are more than the 61 patterns the big display holds
    // but fewer than the 127 steps of a sequence; 130 frames are more than those 127 steps.
    for (int n : {70, 130}) {
        std::vector<GifImage> frames;
        for (int f = 0; f < n; ++f) {
            // The frames alternate between black and white, so no two neighbours are alike.
            frames.emplace_back(0, 0, 1, 1, uint8_t(f % 2));
            frames.back().delayCs = 10;
        }
        ASSERT_TRUE(support::writeGifFile(tmp.file(std::to_string(n) + ".gif"), 1, 1,
                                          {{0, 0, 0, 255}, {255, 255, 255, 255}}, frames));
    }
    std::string gif = support::readFile(tmp.file("70.gif"));
    ASSERT_TRUE(support::writeFile(tmp.file("cut.gif"), gif.substr(0, gif.size() / 2)));
}

TEST_P(ComposeRefusal, SaysWhyAndLeavesTheOutputAlone) {
    const Refusal& c = GetParam();
    const support::TempDir tmp("dazzon-compose-test");
    makeFiles(tmp);
    const std::string out = tmp.file("out.dat");
    // The output exists beforehand with a known text, so a tool that emptied or replaced it before
    // finding the fault would be caught.
    ASSERT_TRUE(support::writeFile(out, "untouched\n"));
    std::vector<std::string> args;
    for (std::string a : c.args) {
        if (a.compare(0, 3, "$T/") == 0) a = tmp.file(a.substr(3));
        args.push_back(a);
    }
    // Added at the end for every case, the usage errors included, so that the output file is at
    // stake in each of them.
    args.insert(args.end(), {"-o", out});
    // Run inside the temporary directory, so "cut.png" in a case is found there and the expected
    // message can begin with that short name.
    const ChildResult run = compose(args, tmp.path());
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(support::readFile(out), "untouched\n");
    EXPECT_EQ(run.out, "");
}

// Some numbers come from the inputs. Patterns count from 0, so where 61 fit the highest first
// pattern is 60. In "caf\xE9" the first three bytes are plain ASCII and byte 4 opens a sequence
// that nothing completes. The sequence_kept_in_the_way case starts at pattern 9 to get past the
// clash over patterns, and gives two pictures so that a sequence is needed at all.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ComposeRefusal,
    ::testing::Values(
        Refusal{"too_many_steps",
                {"-d", "display.dat", "-i", "130.gif"},
                1,
                "dazzon-compose: error: sequence 0 would take 130 steps, but a sequence holds at "
                "most 127: make the animation or text shorter, keep every 2nd frame (--every 2), "
                "give fewer inputs, or shorter durations (a step lasts at most 2550 ms); nothing "
                "written\n"},
        Refusal{"too_many_patterns",
                {"-d", "big.dat", "-i", "70.gif"},
                1,
                "dazzon-compose: error: the inputs make 70 patterns from pattern 0 on, but this "
                "display holds 61 (patterns of 1536 bytes), so 61 fit from there: make the "
                "animation or text shorter, keep every 2nd frame (--every 2), or use a smaller "
                "display; nothing written\n"},
        Refusal{"first_pattern_beyond",
                {"-d", "big.dat", "--first-pattern", "61", "-i", "p.png"},
                1,
                "holds 61 (patterns of 1536 bytes): choose a --first-pattern below 61"},
        Refusal{"damaged_png",
                {"-d", "display.dat", "-i", "cut.png"},
                1,
                "cut.png: error: damaged PNG"},
        Refusal{"damaged_jpeg",
                {"-d", "display.dat", "-i", "cut.jpg"},
                1,
                "cut.jpg: error: damaged JPEG"},
        Refusal{"damaged_gif",
                {"-d", "display.dat", "-i", "cut.gif"},
                1,
                "cut.gif: error: damaged GIF"},
        Refusal{"not_a_picture",
                {"-d", "display.dat", "-i", "notes.txt"},
                1,
                "notes.txt: error: not a PNG, JPEG or GIF picture\n"},
        Refusal{"missing_picture",
                {"-d", "display.dat", "-i", "none.png"},
                1,
                "none.png: error: No such file or directory\n"},
        Refusal{
            "picture_directory", {"-d", "display.dat", "-i", "."}, 1, ".: error: is a directory\n"},
        Refusal{"missing_font",
                {"-d", "display.dat", "--font", "none.ttf", "-t", "Hi"},
                1,
                "none.ttf: error: No such file or directory\n"},
        Refusal{"not_a_font",
                {"-d", "display.dat", "--font", "notes.txt", "-t", "Hi"},
                1,
                "notes.txt: error: not a font that FreeType reads\n"},
        Refusal{"text_too_wide",
                {"-d", "display.dat", "-t", "far too wide"},
                1,
                "dazzon-compose: error: --text \"far too wide\": the text is"},
        // Faults of the text are the text's, not the default font's.
        Refusal{"text_empty",
                {"-d", "display.dat", "-t", ""},
                1,
                "dazzon-compose: error: --text \"\": the text is empty\n"},
        Refusal{"text_control_character",
                {"-d", "display.dat", "-t", "A\rB"},
                1,
                "dazzon-compose: error: --text \"A\\rB\": the text holds the control character "
                "U+000D (character 2 of the text); lines are broken with a line feed only\n"},
        Refusal{"text_not_utf8",
                {"-d", "display.dat", "-t", "caf\xE9"},
                1,
                "dazzon-compose: error: --text: the text is not valid UTF-8 at byte 4\n"},
        Refusal{
            "display_does_not_load", {"-d", "bad.dat", "-i", "p.png"}, 1, "bad.dat:3:1: error: "},
        Refusal{"display_missing",
                {"-d", "none.dat", "-i", "p.png"},
                1,
                "none.dat: error: No such file or directory (RC_FILE_OPEN 43)\n"},
        Refusal{"display_sets_nothing_up",
                {"-d", "empty.dat", "-i", "p.png"},
                1,
                "empty.dat: error: the file sets up no display"},
        Refusal{"display_configured_twice",
                {"-d", "twice.dat", "-i", "p.png"},
                1,
                "twice.dat: error: the file configures the display 2 times"},
        Refusal{"plane_not_configured",
                {"-d", "display.dat", "--plane", "1", "-i", "p.png"},
                1,
                "p.png: error: plane 1 is not configured (the display has 1 plane)\n"},
        Refusal{
            "content_kept_in_the_way",
            {"-d", DAZZON_SOURCE_DIR "/examples/rgbeval_patt.dat", "--keep-content", "-i", "p.png"},
            1,
            "pattern 0 is the display file's own (--keep-content): start at a free one with "
            "--first-pattern 9"},
        Refusal{"sequence_kept_in_the_way",
                {"-d", DAZZON_SOURCE_DIR "/examples/rgbeval_patt.dat", "--keep-content",
                 "--first-pattern", "9", "-i", "p.png", "-i", "p.png"},
                1,
                "sequence 0 is the display file's own (--keep-content): choose a free one with "
                "--sequence 1"},
        // Usage errors.
        Refusal{"no_display",
                {"-i", "p.png"},
                2,
                "dazzon-compose: no display given (--display FILE)\n"},
        Refusal{
            "no_input", {"-d", "display.dat"}, 2, "no input given (--image FILE or --text TEXT)"},
        Refusal{
            "setting_after_the_last_input",
            {"-d", "display.dat", "-i", "p.png", "--fit", "cover"},
            2,
            "'--fit' comes after the last input: settings apply to the inputs that follow them"},
        Refusal{"unknown_fit",
                {"-d", "display.dat", "--fit", "fill", "-i", "p.png"},
                2,
                "option '--fit' takes contain, cover, stretch or none"},
        Refusal{"unknown_colour",
                {"-d", "display.dat", "--color", "bright", "-t", "A"},
                2,
                "option '--color' takes #RRGGBB or one of black, white"},
        Refusal{"gamma_out_of_range",
                {"-d", "display.dat", "--gamma", "0", "-i", "p.png"},
                2,
                "option '--gamma' takes a number from 0.1 to 5"},
        Refusal{"plane_out_of_range",
                {"-d", "display.dat", "--plane", "3", "-i", "p.png"},
                2,
                "option '--plane' takes a number from 0 to 2 or all\n"},
        Refusal{"stray_argument",
                {"-d", "display.dat", "p.png"},
                2,
                "unexpected argument 'p.png': inputs are given with --image FILE or --text TEXT"},
        Refusal{"standard_input_twice",
                {"-d", "display.dat", "-i", "-", "-i", "-"},
                2,
                "standard input (-) can be read only once"},
        Refusal{"unknown_option",
                {"-d", "display.dat", "-c", "x", "-i", "p.png"},
                2,
                "unknown option '-c'\nTry 'dazzon-compose --help' for more information.\n"}),
    support::CaseName());

TEST(ComposeTool, WritesToStandardOutputAndReadsStandardInput) {
    const support::TempDir tmp("dazzon-compose-test");
    makeFiles(tmp);
    support::ChildSpec spec;
    spec.inputFile = tmp.file("p.png");
    const ChildResult run = support::runChild(
        DAZZON_TOOL_PATH, {"-d", tmp.file("display.dat"), "-i", "-", "-o", "-"}, spec);
    ASSERT_EQ(run.status, 0) << run.err;
    // 27 is the length of the text compared, so this asks whether the output begins with it.
    EXPECT_EQ(run.out.compare(0, 27, "# Made by dazzon-compose fo"), 0) << run.out;
    EXPECT_NE(run.out.find("# pattern 0: <stdin>\n"), std::string::npos);
    // The checker is given a file name, so the captured output is saved before it is checked.
    ASSERT_TRUE(support::writeFile(tmp.file("out.dat"), run.out));
    EXPECT_EQ(check(tmp.file("out.dat")).status, 0);
}

// A display file on standard input, a pipe or a file, makes what it makes
// by name; only the header's name of it differs.
TEST(ComposeTool, ReadsTheDisplayFromStandardInput) {
    const support::TempDir tmp("dazzon-compose-test");
    makeFiles(tmp);
    const std::string display = tmp.file("display.dat");
    ChildResult run = compose({"-d", display, "-i", tmp.file("p.png"), "-o", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string expected = run.out;
    // The words around the path are part of what is searched for, so only the header's mention of
    // the display is replaced.
    const std::string named = "display of " + display + ",";
    ASSERT_NE(expected.find(named), std::string::npos) << expected;
    expected.replace(expected.find(named), named.size(), "display of <stdin>,");
    support::ChildSpec pipe;
    pipe.input = support::ChildSpec::Input::kText;
    pipe.inputText = support::readFile(display);
    support::ChildSpec file;
    file.inputFile = display;
    // The display is read once from a pipe and once from a file. A pipe cannot be rewound or asked
    // for its size, so reading that relied on either would work only for the second.
    for (const support::ChildSpec& spec : {pipe, file}) {
        run = support::runChild(DAZZON_TOOL_PATH, {"-d", "-", "-i", tmp.file("p.png"), "-o", "-"},
                                spec);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected);
    }
}

TEST(ComposeTool, AnOutputThatCannotBeWrittenIsReported) {
    const support::TempDir tmp("dazzon-compose-test");
    makeFiles(tmp);
    // The directory "none" does not exist, so opening the output fails, whatever the tool has
    // composed.
    const std::string out = tmp.file("none/out.dat");
    ChildResult run = compose({"-d", tmp.file("display.dat"), "-i", tmp.file("p.png"), "-o", out});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "dazzon-compose: error: cannot write " + out + ": No such file or directory\n");
    support::ChildSpec full;
    full.output = support::ChildSpec::Output::kFile;
    // On Linux every write to /dev/full fails for want of space. Buffered output may meet that
    // error only when it is flushed, so the tool must notice it at the end as well. This failure
    // exits with 2, while the named file above gives 1.
    full.outputFile = "/dev/full";
    run = support::runChild(DAZZON_TOOL_PATH,
                            {"-d", tmp.file("display.dat"), "-i", tmp.file("p.png"), "-o", "-"},
                            full);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "dazzon-compose: error: cannot write standard output: No space left on device\n");
}

TEST(ComposeTool, HelpAndVersion) {
    ChildResult run = compose({"--help"});
    EXPECT_EQ(run.status, 0);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // how the text begins.
    EXPECT_EQ(
        run.out.rfind("Usage: dazzon-compose --display DISPLAY.dat [OPTION]... -o OUT.dat\n", 0),
        0u)
        << run.out;
    run = compose({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.compare(0, 26, "dazzon-compose (libdazzon)"), 0) << run.out;
}

// The composed demonstration file is what the command in README.md makes
// now: a picture and a scrolling text for the demonstration's display.
TEST(ComposeTool, TheDemonstrationFileIsWhatItsCommandMakes) {
    const std::string readme = support::readFile(kSource + "/README.md");
    // The four spaces are the indentation of a code block in Markdown, so a mention of the tool
    // within a sentence does not match.
    const std::string start = "    build/tools/dazzon-compose/dazzon-compose ";
    const std::size_t at = readme.find(start);
    ASSERT_NE(at, std::string::npos);
    // The command's words, its lines joined where they end with a backslash.
    std::string command = readme.substr(at + start.size());
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    for (std::size_t i = 0; i < command.size(); ++i) {
        const char ch = command[i];
        // Backslash and line end are both dropped: this skips the first and ++i the second. The
        // word in progress goes on, so it is the spaces around the break that part the words.
        if (ch == '\\' && i + 1 < command.size() && command[i + 1] == '\n') {
            ++i;
            continue;
        }
        // A quote switches quoting on or off and is itself left out, so a text with spaces becomes
        // one argument, as a shell would pass it.
        if (ch == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (ch == ' ' || ch == '\n')) {
            // Runs of spaces, such as the indentation of a continued line, leave the word empty
            // and must not become empty arguments.
            if (!word.empty()) words.push_back(word);
            word.clear();
            // The first line end outside quotes and without a backslash ends the command; the rest
            // of README.md is not read.
            if (ch == '\n') break;
            continue;
        }
        word += ch;
    }
    ASSERT_GE(words.size(), 2u);
    // The output name is exchanged below by its position, so the command has to end with -o and
    // that name.
    ASSERT_EQ(words[words.size() - 2], "-o");
    const std::string committed = kSource + "/" + words.back();
    const support::TempDir tmp("dazzon-compose-test");
    // The tool writes to the temporary directory, or the committed file would be overwritten and
    // then compared with itself.
    words.back() = tmp.file("made.dat");
    // The command's paths are relative to the top of the source tree, so it is run from there.
    const ChildResult run = compose(words, kSource);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(support::readFile(tmp.file("made.dat")), support::readFile(committed))
        << "run the command in README.md again to bring " << committed << " up to date";
    EXPECT_EQ(check(committed).status, 0);
}

}  // namespace
