// SPDX-License-Identifier: MIT
// What dazzon reads besides its arguments: pattern files for the library's
// loader, which seeks in what it reads (standard input and other streams
// are first copied to a deleted temporary file, up to a bound), and raw
// bytes for patterns and board memory. "-" is standard input throughout.
#ifndef DAZZON_TOOL_INPUTS_H
#define DAZZON_TOOL_INPUTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "dazzon.h"

namespace dzcli {

// Larger than any real pattern file; stops an endless stream.
constexpr uint64_t kPatternFileLimit = uint64_t{64} << 20;

// "<stdin>" for "-", else the name as given.
std::string inputLabel(const std::string& name);

// A pattern file opened for the loader: a regular file where it is, any
// other input copied whole (at most `limit` bytes) to a deleted temporary
// file. `path` names the open descriptor for LoadPatternFile.
class LoaderInput {
public:
    LoaderInput(const std::string& name, uint64_t limit = kPatternFileLimit);
    ~LoaderInput();
    LoaderInput(const LoaderInput&) = delete;
    LoaderInput& operator=(const LoaderInput&) = delete;

    bool ok() const { return fd_ >= 0; }
    // The deleted copy's descriptor, or -1 for a regular file read in place.
    int copy() const { return copied_ ? fd_ : -1; }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }  // why it cannot be read
    // The file itself did not open or read (the loader's RC_FILE_OPEN), as
    // against a bound of the tool's or a temporary copy it could not make.
    bool unreadable() const { return unreadable_; }

private:
    int fd_ = -1;
    bool copied_ = false;
    bool unreadable_ = false;
    std::string path_;
    std::string error_;
};

// All bytes of a file or of standard input, at most `limit`; false with the
// reason when it cannot be read or holds more.
bool readBytes(const std::string& name, std::size_t limit, std::vector<unsigned char>* bytes,
               std::string* error);

// Where a failed load stopped, from the library's account of it: a line of
// the file, or a logical cell of the LED map (at fault, or the map's last
// while the configuration was sent), or neither (the file could not be read).
struct LoadFailure {
    int32_t code = 0;
    int32_t line = 0;   // 0: none
    int32_t cell = -1;  // -1: none
    bool sending = false;
};
LoadFailure placeLoadFailure(const PatternFileFailure& failure);

// The failure as dazzon-check reports one: "FILE:LINE: error: sentence
// (NAME code)", or with the cell after the sentence.
std::string loadFailureText(const std::string& label, const LoadFailure& failure);

// "FILE: error: reason" for a file that cannot be read at all.
std::string inputFailureText(const std::string& label, const std::string& reason);

}  // namespace dzcli

#endif
