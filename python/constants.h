// SPDX-License-Identifier: MIT
// dazzon.RetCode, dazzon.LedMapType and dazzon.Speed: IntEnums made from
// the tables of constant_tables.h.
#ifndef DAZZON_PYTHON_CONSTANTS_H
#define DAZZON_PYTHON_CONSTANTS_H

#include <cstdint>

#include <pybind11/pybind11.h>

#include "dazzon.h"

namespace dazzon_py {

void defineConstants(pybind11::module_& m);

// A failure's code as DazzonError carries it: a RetCode member for the
// library's codes, a plain int for a board status byte.
pybind11::object codeObject(int32_t code);
pybind11::object speedObject(USBBoardSpeed speed);

}  // namespace dazzon_py

#endif
