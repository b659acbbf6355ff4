// SPDX-License-Identifier: MIT
// Integer arguments of any size, range-checked against the library's
// parameter type in the method itself, so that 256 for a byte is a
// ValueError naming the argument rather than pybind11's "incompatible
// function arguments". Anything that is not an integer stays a TypeError.
#ifndef DAZZON_PYTHON_INT_ARGS_H
#define DAZZON_PYTHON_INT_ARGS_H

#include <cstdint>
#include <limits>

#include <pybind11/pybind11.h>

namespace dazzon_py {

// An int (or anything with __index__ but a float) as the caller gave it.
struct IntArg {
    pybind11::object number;
};

// The value when it fits [lowest, highest]; else ValueError "NAME = V is
// not in range(lowest, highest + 1)".
long long checkedInt(const IntArg& arg, const char* name, long long lowest, long long highest);

template <class T>
T checked(const IntArg& arg, const char* name) {
    static_assert(sizeof(T) < sizeof(long long), "the range's end must fit a long long");
    return T(checkedInt(arg, name, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

inline unsigned char byteArg(const IntArg& arg, const char* name) {
    return checked<unsigned char>(arg, name);
}

}  // namespace dazzon_py

namespace pybind11 {
namespace detail {

template <>
struct type_caster<dazzon_py::IntArg> {
    PYBIND11_TYPE_CASTER(dazzon_py::IntArg, const_name("int"));

    bool load(handle source, bool) {
        // Floats have no __index__; bool is an int, as everywhere in Python.
        if (!source || !PyIndex_Check(source.ptr())) return false;
        PyObject* index = PyNumber_Index(source.ptr());
        if (index == nullptr) {
            PyErr_Clear();
            return false;
        }
        value.number = reinterpret_steal<object>(index);
        return true;
    }

    static handle cast(const dazzon_py::IntArg& arg, return_value_policy, handle) {
        return arg.number.inc_ref();
    }
};

}  // namespace detail
}  // namespace pybind11

#endif
