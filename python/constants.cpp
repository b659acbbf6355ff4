// SPDX-License-Identifier: MIT
#include "constants.h"

#include <cstring>

#include "constant_tables.h"

namespace py = pybind11;

namespace dazzon_py {
namespace {

// Kept for the life of the process, as the error type is.
PyObject* retCodeType = nullptr;
// Null until defineConstants() has run, so speedObject() must not be called before that.
PyObject* speedType = nullptr;

py::object makeEnum(py::module_& m, const EnumTable& table) {
    py::list members;
    for (const NamedValue& v : table.members) members.append(py::make_tuple(v.name, v.value));
    // The functional form of IntEnum takes (name, value) pairs. Module and qualname are given
    // because Python could not work them out from a C++ caller, and pickling needs them.
    py::object type = py::module_::import("enum").attr("IntEnum")(
        table.className, members, py::arg("module") = "dazzon",
        py::arg("qualname") = table.className);
    type.attr("__doc__") = enumDoc(table);
    m.attr(table.className) = type;
    if (table.atTopLevel) {
        for (const NamedValue& v : table.members) {
            m.attr(v.name.c_str()) = type.attr(v.name.c_str());
        }
    }
    return type;
}

}  // namespace

void defineConstants(py::module_& m) {
    retCodeType = makeEnum(m, retCodeTable()).release().ptr();
    makeEnum(m, ledMapTypeTable());
    speedType = makeEnum(m, speedTable()).release().ptr();
}

py::object codeObject(int32_t code) {
    // Calling the enum with a value it lacks raises ValueError, so codes without a name are sorted
    // out first and stay plain ints.
    if (std::strcmp(Dazzon::ErrorName(code), "RC_UNKNOWN") == 0) return py::int_(code);
    return py::reinterpret_borrow<py::object>(retCodeType)(code);
}

// The speed must be one of the values in speedTable(), or the enum call raises ValueError.
py::object speedObject(USBBoardSpeed speed) {
    return py::reinterpret_borrow<py::object>(speedType)(int(speed));
}

}  // namespace dazzon_py
