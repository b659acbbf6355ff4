// SPDX-License-Identifier: MIT
// Caller data for the library: anything with the buffer protocol is read in
// place when its items have the size the library wants and lie contiguous in
// C order; other layouts, and plain sequences of ints, are copied.
#ifndef DAZZON_PYTHON_ITEM_BUFFERS_H
#define DAZZON_PYTHON_ITEM_BUFFERS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include <pybind11/pybind11.h>

namespace dazzon_py {

// Holds the caller's buffer (or a copy) until destroyed, which must happen
// with the GIL held. Wrong item size, non-integer items, a 0-dimensional
// buffer or an object that is neither buffer nor sequence: TypeError. A
// sequence item out of range: ValueError.
class ItemBuffer {
public:
    // itemSize 1 (bytes: any 1-byte format) or 2 (16-bit integer words);
    // `what` names the argument in messages.
    ItemBuffer(pybind11::handle source, std::size_t itemSize, const char* what);
    ItemBuffer(const ItemBuffer&) = delete;
    ItemBuffer& operator=(const ItemBuffer&) = delete;

    const void* data() const { return data_; }
    std::size_t count() const { return count_; }
    // The source's shape (a sequence is one-dimensional).
    const std::vector<std::ptrdiff_t>& shape() const { return shape_; }
    // True when the caller's memory is read directly.
    bool inPlace() const { return view_.held && copy_.empty(); }

private:
    void fromBuffer(pybind11::handle source, std::size_t itemSize, const char* what);
    void fromSequence(pybind11::handle source, std::size_t itemSize, const char* what);

    // A member of its own, so that a constructor that throws still lets go.
    struct HeldView {
        Py_buffer buffer{};
        bool held = false;
        HeldView() = default;
        HeldView(const HeldView&) = delete;
        HeldView& operator=(const HeldView&) = delete;
        ~HeldView() {
            if (held) PyBuffer_Release(&buffer);
        }
    };
    HeldView view_;
    std::vector<unsigned char> copy_;
    const void* data_ = nullptr;
    std::size_t count_ = 0;
    std::vector<std::ptrdiff_t> shape_;
};

// The bytes of a buffer as a shape text, "(16, 27)", for messages.
std::string shapeText(const std::vector<std::ptrdiff_t>& shape);

}  // namespace dazzon_py

#endif
