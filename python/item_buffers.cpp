// SPDX-License-Identifier: MIT
#include "item_buffers.h"

#include <cstring>
#include <string>

namespace py = pybind11;

namespace dazzon_py {
namespace {

// A zero-length run still needs a pointer the library accepts.
const unsigned char kNoItems[2] = {0, 0};

std::string typeName(py::handle object) {
    return py::str(py::type::handle_of(object).attr("__qualname__")).cast<std::string>();
}

// Byte order of a struct format: '<', '>', '!', '=', '@' or none.
bool bigEndianFormat(const char* format) {
    return format != nullptr && (format[0] == '>' || format[0] == '!');
}

// The item code with the byte order mark stripped.
std::string itemCode(const char* format) {
    // The buffer protocol lets an exporter leave the format null, which means plain unsigned
    // bytes.
    if (format == nullptr) return "B";
    std::string f(format);
    // Only one leading mark is removed: "<H" becomes "H", while ">2H" becomes "2H", which
    // fromBuffer refuses because it compares whole codes.
    if (!f.empty() && std::strchr("<>!=@", f[0]) != nullptr) f.erase(0, 1);
    return f;
}

}  // namespace

std::string shapeText(const std::vector<std::ptrdiff_t>& shape) {
    std::string text = "(";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i) text += ", ";
        text += std::to_string(shape[i]);
    }
    // A single dimension gets Python's trailing comma, so 27 items read "(27,)".
    if (shape.size() == 1) text += ",";
    return text + ")";
}

ItemBuffer::ItemBuffer(py::handle source, std::size_t itemSize, const char* what) {
    // Buffers are tried first because bytes and array.array are sequences too, and would otherwise
    // be copied item by item. A str is also a sequence; excluding it gives the general TypeError,
    // and keeps an empty str from passing as no items.
    if (PyObject_CheckBuffer(source.ptr())) {
        fromBuffer(source, itemSize, what);
    } else if (PySequence_Check(source.ptr()) && !PyUnicode_Check(source.ptr())) {
        fromSequence(source, itemSize, what);
    } else {
        throw py::type_error(std::string(what) +
                             " must be a buffer (bytes, bytearray, memoryview, array.array, "
                             "a NumPy array) or a sequence of ints, not " +
                             typeName(source));
    }
    // Replaces whatever pointer either path left, since an empty view may carry a null one.
    if (count_ == 0) data_ = kNoItems;
}

void ItemBuffer::fromBuffer(py::handle source, std::size_t itemSize, const char* what) {
    Py_buffer& view = view_.buffer;
    // These flags ask for format, shape and strides and accept read-only memory, so a strided view
    // arrives here and can be copied below.
    if (PyObject_GetBuffer(source.ptr(), &view, PyBUF_RECORDS_RO) != 0) {
        throw py::error_already_set();
    }
    // Set before the checks below, so that when one of them throws, the destructor of view_
    // releases the buffer.
    view_.held = true;
    const std::string code = itemCode(view.format);
    const std::string words = itemSize == 1 ? "bytes (item size 1)" : "16-bit words (item size 2)";
    if (std::size_t(view.itemsize) != itemSize) {
        throw py::type_error(std::string(what) + " must hold " + words + ", not items of size " +
                             std::to_string(view.itemsize) + " (format '" + code + "')");
    }
    // The size alone would let through a half-precision float ("e"), which also takes two bytes.
    if (itemSize == 2 && code != "h" && code != "H") {
        throw py::type_error(std::string(what) + " must hold " + words +
                             " of integers, not format '" + code + "'");
    }
    if (view.ndim == 0) {
        throw py::type_error(std::string(what) +
                             " must have at least one dimension, not be a single item");
    }
    for (int d = 0; d < view.ndim; ++d) shape_.push_back(view.shape[d]);
    // view.len counts bytes over all dimensions: 16-bit words of shape (16, 27) give 864 / 2 = 432
    // items.
    count_ = std::size_t(view.len) / itemSize;
    const bool swap = itemSize == 2 && bigEndianFormat(view.format);
    // Words must also lie on even addresses for the library to read them.
    const bool aligned = reinterpret_cast<std::uintptr_t>(view.buf) % itemSize == 0;
    // Returning here leaves copy_ empty, which is how inPlace() knows the caller's memory is in
    // use.
    if (!swap && aligned && PyBuffer_IsContiguous(&view, 'C')) {
        data_ = view.buf;
        return;
    }
    // The spare byte keeps copy_ non-empty even for a zero-length view, so its pointer is usable
    // and inPlace() stays false.
    copy_.resize(std::size_t(view.len) + 1);
    if (PyBuffer_ToContiguous(copy_.data(), &view, view.len, 'C') != 0) {
        throw py::error_already_set();
    }
    if (swap) {
        // Works on the copy, never on the caller's memory: the bytes 12 34 become 34 12. The bound
        // leaves the spare byte alone.
        for (std::size_t i = 0; i + 1 < std::size_t(view.len); i += 2) {
            std::swap(copy_[i], copy_[i + 1]);
        }
    }
    data_ = copy_.data();
}

void ItemBuffer::fromSequence(py::handle source, std::size_t itemSize, const char* what) {
    py::sequence items = py::reinterpret_borrow<py::sequence>(source);
    const std::size_t n = py::len(items);
    const long long most = itemSize == 1 ? 0xFF : 0xFFFF;
    copy_.resize(n * itemSize + 1);
    for (std::size_t i = 0; i < n; ++i) {
        py::object item = items[i];
        if (!PyIndex_Check(item.ptr())) {
            throw py::type_error(std::string(what) + "[" + std::to_string(i) +
                                 "] must be an int, not " + typeName(item));
        }
        // PyNumber_Index returns a new reference, so it is stolen, not borrowed. It is null when
        // the item's own __index__ raised, and that exception goes on to the caller.
        py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(item.ptr()));
        if (!index) throw py::error_already_set();
        int overflow = 0;
        const long long value = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
        if (value == -1 && PyErr_Occurred()) throw py::error_already_set();
        // Overflow is tested separately because a huge int comes back as -1 or as no usable value.
        // With words, 65535 passes and 65536 is refused.
        if (overflow != 0 || value < 0 || value > most) {
            throw py::value_error(std::string(what) + "[" + std::to_string(i) +
                                  "] = " + py::str(item).cast<std::string>() +
                                  " is not in range(0, " + std::to_string(most + 1) + ")");
        }
        if (itemSize == 1) {
            copy_[i] = static_cast<unsigned char>(value);
        } else {
            const uint16_t word = uint16_t(value);
            // copy_ is a byte array, so the word goes in by memcpy, in the host's byte order; item
            // 3 fills bytes 6 and 7.
            std::memcpy(&copy_[2 * i], &word, 2);
        }
    }
    shape_.push_back(std::ptrdiff_t(n));
    count_ = n;
    data_ = copy_.data();
}

}  // namespace dazzon_py
