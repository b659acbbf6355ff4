// SPDX-License-Identifier: MIT
// JPEG through libjpeg-turbo. libjpeg reports a fatal error by calling back
// and never returning, so the decoding runs in one function of plain data
// that setjmp guards; nothing there has a destructor for the longjmp to
// skip. Warnings about corrupt data (a truncated file among them) count as
// errors: libjpeg would fill the rest with grey and carry on.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "picture.h"

namespace dzcompose {
namespace {

// TurboJPEG's own bound on the scans of a progressive file: each scan
// passes over the whole picture, so a file of many tiny scans would take
// long to decode.
constexpr int kMaxScans = 500;

struct Session {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

Session* sessionOf(j_common_ptr cinfo) { return static_cast<Session*>(cinfo->client_data); }

[[noreturn]] void stop(j_common_ptr cinfo) {
    Session* s = sessionOf(cinfo);
    (*cinfo->err->format_message)(cinfo, s->message);
    std::longjmp(s->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level) {
    if (level < 0) stop(cinfo);
}

void onProgress(j_common_ptr cinfo) {
    Session* s = sessionOf(cinfo);
    if (s->info.input_scan_number <= kMaxScans) return;
    std::snprintf(s->message, sizeof s->message, "more than %d scans", kMaxScans);
    std::longjmp(s->jump, 1);
}

// Adobe's CMYK JPEGs store the inks inverted; the others as they are.
void cmykToRgba(uint8_t* pixel, bool inverted) {
    const int k = inverted ? pixel[3] : 255 - pixel[3];
    for (int i = 0; i < 3; ++i) {
        const int ink = inverted ? pixel[i] : 255 - pixel[i];
        pixel[i] = uint8_t((ink * k + 127) / 255);
    }
    pixel[3] = 255;
}

// 0 decoded, 1 refused by libjpeg (reason in s->message), 2 too large.
int readJpeg(Session* s, const uint8_t* data, std::size_t size, const PictureLimits* limits,
             RgbaImage* out) {
    if (setjmp(s->jump) != 0) {
        jpeg_destroy_decompress(&s->info);
        return 1;
    }
    jpeg_create_decompress(&s->info);
    s->info.progress = &s->progress;
    jpeg_mem_src(&s->info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&s->info, TRUE);
    out->width = int(s->info.image_width);
    out->height = int(s->info.image_height);
    if (long(out->width) * long(out->height) > limits->pixels || out->width > limits->side ||
        out->height > limits->side) {
        jpeg_destroy_decompress(&s->info);
        return 2;
    }
    const bool cmyk = s->info.jpeg_color_space == JCS_CMYK || s->info.jpeg_color_space == JCS_YCCK;
    s->info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&s->info);
    out->rgba.assign(std::size_t(out->width) * std::size_t(out->height) * 4, 0);
    while (s->info.output_scanline < s->info.output_height) {
        uint8_t* row = &out->rgba[std::size_t(s->info.output_scanline) * out->width * 4];
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&s->info, rows, 1);
        for (int x = 0; cmyk && x < out->width; ++x)
            cmykToRgba(row + 4 * x, s->info.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&s->info);
    jpeg_destroy_decompress(&s->info);
    return 0;
}

}  // namespace

DecodeResult decodeJpeg(const uint8_t* data, std::size_t size, const FrameSink& sink,
                        const PictureLimits& limits) {
    DecodeResult result;
    Session s{};
    s.info.err = jpeg_std_error(&s.errors);
    s.errors.error_exit = stop;
    s.errors.emit_message = onMessage;
    s.message[0] = '\0';
    s.info.client_data = &s;  // kept by jpeg_create_decompress
    s.progress.progress_monitor = onProgress;
    RgbaImage frame;
    switch (readJpeg(&s, data, size, &limits, &frame)) {
    case 0: break;
    case 1: result.error = std::string("damaged JPEG: ") + s.message; return result;
    default: frameSizeAllowed(frame.width, frame.height, limits, &result.error); return result;
    }
    result.frames = 1;
    result.ok = sink(PictureFrame{frame, 0, 1});
    return result;
}

}  // namespace dzcompose
