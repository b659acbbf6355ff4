// SPDX-License-Identifier: MIT
#include "picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dzcompose {

PictureFormat sniffFormat(const uint8_t* data, std::size_t size) {
    const auto startsWith = [&](const char* magic, std::size_t n) {
        // The size is compared first, so data shorter than a signature is never read past its end,
        // and empty data matches nothing.
        return size >= n && std::memcmp(data, magic, n) == 0;
    };
    if (startsWith("\x89PNG\r\n\x1a\n", 8)) return PictureFormat::kPng;
    if (startsWith("\xff\xd8\xff", 3)) return PictureFormat::kJpeg;
    if (startsWith("GIF87a", 6) || startsWith("GIF89a", 6)) return PictureFormat::kGif;
    return PictureFormat::kUnknown;
}

const char* formatName(PictureFormat format) {
    // No default label, so that a compiler can warn when a new format lacks its case here.
    switch (format) {
    case PictureFormat::kPng: return "PNG";
    case PictureFormat::kJpeg: return "JPEG";
    case PictureFormat::kGif: return "GIF";
    case PictureFormat::kUnknown: break;
    }
    return "unknown";
}

DecodeResult decodePicture(const uint8_t* data, std::size_t size, const FrameSink& sink,
                           const PictureLimits& limits) {
    switch (sniffFormat(data, size)) {
    case PictureFormat::kPng: return decodePng(data, size, sink, limits);
    case PictureFormat::kJpeg: return decodeJpeg(data, size, sink, limits);
    case PictureFormat::kGif: return decodeGif(data, size, sink, limits);
    case PictureFormat::kUnknown: break;
    }
    DecodeResult r;
    // Empty data also ends up as kUnknown; it is told apart here because it calls for a different
    // message.
    r.error = size == 0 ? "the file is empty" : "not a PNG, JPEG or GIF picture";
    return r;
}

bool frameSizeAllowed(long width, long height, const PictureLimits& limits, std::string* why) {
    if (width <= 0 || height <= 0) {
        *why = "the picture has no pixels (" + std::to_string(width) + " x " +
               std::to_string(height) + ")";
        return false;
    }
    // The sides are tested before the product, which keeps it small: at most 16384 x 16384 with
    // the default limits. A frame of 16384 x 1024 has exactly the 16777216 pixels allowed and
    // passes; 5000 x 4000 is refused for its 20000000.
    if (width > limits.side || height > limits.side || width * height > limits.pixels) {
        *why = "the picture is too large (" + std::to_string(width) + " x " +
               std::to_string(height) + " pixels; at most " + std::to_string(limits.pixels) +
               " pixels are read)";
        return false;
    }
    return true;
}

bool readWholeFile(const std::string& path, std::size_t limit, std::vector<uint8_t>* bytes,
                   std::string* why) {
    const bool standardInput = path == "-";
    const int fd = standardInput ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    // The caller builds the reason before close runs, so close cannot change the errno it comes
    // from. Standard input was not opened here and is left open.
    const auto fail = [&](const std::string& reason) {
        if (!standardInput) close(fd);
        *why = reason;
        return false;
    };
    struct stat st;
    if (fstat(fd, &st) != 0) return fail(std::strerror(errno));
    // Opening a directory for reading succeeds, so it has to be caught here to get a plain reason.
    if (S_ISDIR(st.st_mode)) return fail("is a directory");
    bytes->clear();
    // One byte beyond the limit tells a file that is too large.
    std::vector<uint8_t> chunk(65536);
    // Reads up to the end and does not rely on st_size, which does not tell how much a pipe will
    // deliver.
    for (;;) {
        const ssize_t n = read(fd, chunk.data(), chunk.size());
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::strerror(errno));
        bytes->insert(bytes->end(), chunk.begin(), chunk.begin() + n);
        // Checked after each chunk, so at most one chunk of 65536 bytes is held beyond the limit.
        // A file of exactly the limit passes. The shift gives whole MiB: 67108864 >> 20 is 64.
        if (bytes->size() > limit)
            return fail("is larger than " + std::to_string(limit >> 20) + " MiB");
    }
    if (!standardInput) close(fd);
    return true;
}

}  // namespace dzcompose
