// SPDX-License-Identifier: MIT
// dazzon.DazzonError and the words of the library's codes.
#ifndef DAZZON_PYTHON_ERRORS_H
#define DAZZON_PYTHON_ERRORS_H

#include <cstdint>
#include <string>

#include <pybind11/pybind11.h>

#include "dazzon.h"

namespace dazzon_py {

// What a failed call left in its object.
struct Failure {
    int32_t code;
    int32_t location;  // the object's errorLocation
};

// A pattern file's name twice: as the caller gave it (os.fspath: str or
// bytes), which becomes .filename, and as messages show it.
struct PatternFileName {
    pybind11::object given;
    std::string shown;
};

// Defines DazzonError, error_name and error_text in the module.
void defineErrors(pybind11::module_& m);

// "RC_BAD_ROWS (53): the number of rows is not from 1 to 64".
std::string describeCode(int32_t code);

// Raises DazzonError for a failure that names no place: .location None.
[[noreturn]] void raiseFailure(int32_t code);
// The same, for a failure of a call that built an LED map: the message and
// .location name the logical cell at fault when the code is one of the map
// builder's.
[[noreturn]] void raiseMapFailure(const Failure& f, bool mapGiven);
// The same for a pattern file, from the library's account of where the load
// stopped: "FILE:LINE: ...", or the cell when one is at fault (an LED map
// fault, or a failure while the configuration was sent), or the file alone
// when it cannot be opened (reason, if not empty, says why; openErrno, if
// not 0, becomes .errno).
[[noreturn]] void raisePatternFileFailure(const PatternFileFailure& f, const PatternFileName& file,
                                          const std::string& reason, int openErrno);
// A connection that found no board leaves code 0 (or, with a switch
// address, whatever the last board's query left): says so in words, then
// why (if not empty) the boards that are there were not taken; openErrno,
// if not 0, is the errno of a device node that did not open.
[[noreturn]] void raiseConnectFailure(int32_t code, const std::string& wanted,
                                      const std::string& why, int openErrno);

}  // namespace dazzon_py

#endif
