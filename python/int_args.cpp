// SPDX-License-Identifier: MIT
#include "int_args.h"

#include <string>

namespace py = pybind11;

namespace dazzon_py {

long long checkedInt(const IntArg& arg, const char* name, long long lowest, long long highest) {
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(arg.number.ptr(), &overflow);
    // -1 is both a legal value and the error return, so only a pending exception marks failure.
    if (value == -1 && PyErr_Occurred()) throw py::error_already_set();
    // On overflow the call returns -1 with no exception set; without the overflow test, 2**70
    // would pass as -1 wherever lowest is negative.
    if (overflow == 0 && value >= lowest && value <= highest) return value;
    throw py::value_error(std::string(name) + " = " + py::str(arg.number).cast<std::string>() +
                          " is not in range(" + std::to_string(lowest) + ", " +
                          std::to_string(highest + 1) + ")");
}

}  // namespace dazzon_py
