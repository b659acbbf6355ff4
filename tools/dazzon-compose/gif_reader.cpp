// SPDX-License-Identifier: MIT
// GIF through giflib's record-by-record reading, so that only one frame's
// rows are held at a time: each frame is composed onto the canvas as a
// browser does (the previous frame's disposal first, transparent pixels
// leave what is below) and the whole canvas goes to the sink.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "picture.h"

namespace dzcompose {
namespace {

// The GIF bytes and how far giflib has read them. The bytes are borrowed, not owned, and at never
// passes size.
struct MemoryInput {
    const uint8_t* data;
    std::size_t size;
    std::size_t at;
};

// giflib's read callback. Near the end it hands over fewer bytes than wanted, down to 0, and
// giflib takes the short count as a failed read.
int readInput(GifFileType* gif, GifByteType* to, int wanted) {
    MemoryInput* in = static_cast<MemoryInput*>(gif->UserData);
    const std::size_t n = std::min(std::size_t(wanted), in->size - in->at);
    std::memcpy(to, in->data + in->at, n);
    in->at += n;
    return int(n);
}

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

// Holds what has to survive from one record to the next: the canvas, the pending control block and
// how the last frame is to be disposed of. An instance serves a single pass over one GIF.
class Composer {
public:
    Composer(GifFileType* gif, const PictureLimits& limits) : gif_(gif), limits_(limits) {}
    bool run(const FrameSink& sink, DecodeResult* result);
    const std::string& error() const { return error_; }

private:
    // Returns false so that callers can record the reason and leave in one statement.
    bool fail(const std::string& why) {
        error_ = why;
        return false;
    }
    bool failGif(const char* what) {
        // giflib gives a null string for codes it does not know, and a std::string cannot be built
        // from null.
        const char* reason = GifErrorString(gif_->Error);
        return fail(std::string(what) + ": " + (reason ? reason : "giflib error"));
    }
    bool readExtension();
    bool readImage(const FrameSink& sink, int number);
    bool startCanvas(const GifImageDesc& d);
    void dispose();
    bool drawRows(const GifImageDesc& d, const ColorMapObject& colours);

    GifFileType* gif_;
    // Held by reference, so the limits must outlive the composer.
    const PictureLimits& limits_;
    std::string error_;
    RgbaImage canvas_;
    std::vector<uint8_t> saved_;  // the canvas a DISPOSE_PREVIOUS frame returns to
    // Filled by an extension, used by the next image and then reset.
    GraphicsControlBlock control_ = freshControl();
    // Disposal is put off until the next image starts, so the mode and area of the last frame are
    // kept here and in lastRect_. The sink thus sees each frame before it is cleared.
    int lastDisposal_ = DISPOSAL_UNSPECIFIED;
    Rect lastRect_;
    std::vector<GifPixelType> row_;

    static GraphicsControlBlock freshControl() {
        GraphicsControlBlock c;
        c.DisposalMode = DISPOSAL_UNSPECIFIED;
        c.UserInputFlag = false;
        c.DelayTime = 0;
        // This value equals no colour index, so a frame without a control block has no transparent
        // pixels.
        c.TransparentColor = NO_TRANSPARENT_COLOR;
        return c;
    }
};

bool Composer::readExtension() {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif_, &code, &block) != GIF_OK) return failGif("damaged GIF");
    // A graphics control block belongs to the image that follows it.
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
        DGifExtensionToGCB(block[0], block + 1, &control_);
    // Every remaining sub-block has to be read, up to the null that ends the extension, or the
    // next record would be looked for in the middle of this one.
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif_, &block) != GIF_OK) return failGif("damaged GIF");
    }
    return true;
}

bool Composer::startCanvas(const GifImageDesc& d) {
    // A screen of no size is taken from the first frame, as browsers do.
    long width = gif_->SWidth, height = gif_->SHeight;
    if (width <= 0 || height <= 0) {
        width = long(d.Left) + d.Width;
        height = long(d.Top) + d.Height;
    }
    // The size is checked before the canvas is allocated, since it comes straight from the file.
    if (!frameSizeAllowed(width, height, limits_, &error_)) return false;
    canvas_.width = int(width);
    canvas_.height = int(height);
    // Zero in all four channels makes the canvas start fully transparent, so the background shows
    // wherever no frame draws.
    canvas_.rgba.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    return true;
}

void Composer::dispose() {
    if (lastDisposal_ == DISPOSE_BACKGROUND) {
        // Browsers clear to transparent, not to the screen's background colour.
        for (int y = lastRect_.top; y < lastRect_.bottom; ++y) {
            uint8_t* p = &canvas_.rgba[(std::size_t(y) * canvas_.width + lastRect_.left) * 4];
            std::fill(p, p + std::size_t(lastRect_.right - lastRect_.left) * 4, uint8_t(0));
        }
    } else if (lastDisposal_ == DISPOSE_PREVIOUS && !saved_.empty()) {
        canvas_.rgba = saved_;
    }
}

bool Composer::drawRows(const GifImageDesc& d, const ColorMapObject& colours) {
    // Interlaced rows come in four passes: every 8th from 0, every 8th from
    // 4, every 4th from 2, every 2nd from 1.
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    row_.assign(std::size_t(d.Width), 0);
    for (int pass = 0; pass < passes; ++pass) {
        const int start = d.Interlace ? kStart[pass] : 0;
        const int step = d.Interlace ? kStep[pass] : 1;
        // For a height of 10 the interlaced passes give rows 0 and 8, then 4, then 2 and 6, then
        // 1, 3, 5, 7 and 9.
        for (int r = start; r < d.Height; r += step) {
            // The line is read before its position is tested: rows come one after another in the
            // stream, so even those below the canvas must be consumed.
            if (DGifGetLine(gif_, row_.data(), d.Width) != GIF_OK) return failGif("damaged GIF");
            const long y = long(d.Top) + r;
            if (y >= canvas_.height) continue;
            for (int i = 0; i < d.Width; ++i) {
                const long x = long(d.Left) + i;
                const int index = row_[std::size_t(i)];
                // Skipped pixels keep what is already on the canvas. An index beyond the colour
                // table is treated like a transparent one.
                if (x >= canvas_.width || index == control_.TransparentColor ||
                    index >= colours.ColorCount)
                    continue;
                const GifColorType& c = colours.Colors[index];
                uint8_t* p = &canvas_.rgba[(std::size_t(y) * canvas_.width + std::size_t(x)) * 4];
                p[0] = c.Red;
                p[1] = c.Green;
                p[2] = c.Blue;
                p[3] = 255;
            }
        }
    }
    return true;
}

bool Composer::readImage(const FrameSink& sink, int number) {
    if (DGifGetImageDesc(gif_) != GIF_OK) return failGif("damaged GIF");
    const GifImageDesc& d = gif_->Image;
    // number counts from 1, so exactly limits_.frames frames are accepted.
    if (number > limits_.frames)
        return fail("the animation has more than " + std::to_string(limits_.frames) + " frames");
    // A frame's own colour table takes precedence over the one shared by the whole file.
    const ColorMapObject* colours = d.ColorMap ? d.ColorMap : gif_->SColorMap;
    if (colours == nullptr)
        return fail("damaged GIF: frame " + std::to_string(number) + " has no colour table");
    if (!frameSizeAllowed(d.Width, d.Height, limits_, &error_)) return false;
    // Only the first image finds the canvas empty; later ones draw onto what is there.
    if (canvas_.rgba.empty() && !startCanvas(d)) return false;
    // Bounds the total work rather than one frame: the 100th frame on a 64 x 64 canvas counts as
    // 409,600 pixels.
    if (long(number) * canvas_.width * canvas_.height > limits_.composedPixels) {
        return fail("the animation is too large to compose (" + std::to_string(number) +
                    " frames of " + std::to_string(canvas_.width) + " x " +
                    std::to_string(canvas_.height) + " pixels)");
    }
    // The order matters: undo the previous frame, save the result if this frame asks to be undone,
    // then draw. Saving before disposal would bring back pixels that should be gone.
    dispose();
    if (control_.DisposalMode == DISPOSE_PREVIOUS) saved_ = canvas_.rgba;
    if (!drawRows(d, *colours)) return false;
    // A sink that returns false stops the decoding.
    if (!sink(PictureFrame{canvas_, control_.DelayTime, number})) return false;
    lastDisposal_ = control_.DisposalMode;
    // Clipped to the canvas because dispose() indexes with these values: a frame at left 60 and 10
    // wide on a canvas of 64 ends at 64.
    lastRect_.left = std::min(d.Left, canvas_.width);
    lastRect_.top = std::min(d.Top, canvas_.height);
    lastRect_.right = int(std::min(long(d.Left) + d.Width, long(canvas_.width)));
    lastRect_.bottom = int(std::min(long(d.Top) + d.Height, long(canvas_.height)));
    // Without the reset, a following image that has no control block would inherit this one's
    // delay, disposal and transparency.
    control_ = freshControl();
    return true;
}

// Goes through the records until the terminator; a file that ends without one fails as damaged.
bool Composer::run(const FrameSink& sink, DecodeResult* result) {
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif_, &type) != GIF_OK) return failGif("damaged GIF");
        switch (type) {
        case EXTENSION_RECORD_TYPE:
            if (!readExtension()) return false;
            break;
        case IMAGE_DESC_RECORD_TYPE:
            if (!readImage(sink, result->frames + 1)) return false;
            // Counted only after the sink has accepted the frame, so on failure the total is the
            // number of frames delivered.
            ++result->frames;
            break;
        case TERMINATE_RECORD_TYPE:
            if (result->frames == 0) return fail("the GIF holds no picture");
            return true;
        default: return fail("damaged GIF: an unknown record");
        }
    }
}

}  // namespace

DecodeResult decodeGif(const uint8_t* data, std::size_t size, const FrameSink& sink,
                       const PictureLimits& limits) {
    DecodeResult result;
    MemoryInput input{data, size, 0};
    int error = 0;
    // giflib keeps the pointer to input and hands it back to readInput as UserData, so input has
    // to live until the file is closed.
    GifFileType* gif = DGifOpen(&input, readInput, &error);
    if (gif == nullptr) {
        const char* reason = GifErrorString(error);
        result.error = std::string("not a readable GIF: ") + (reason ? reason : "giflib error");
        return result;
    }
    Composer composer(gif, limits);
    // The run must finish before DGifCloseFile frees gif, which the composer uses throughout and
    // also asks for error codes.
    result.ok = composer.run(sink, &result);
    result.animated = result.frames > 1;
    if (!result.ok) result.error = composer.error();
    DGifCloseFile(gif, &error);
    return result;
}

}  // namespace dzcompose
