// SPDX-License-Identifier: MIT
#include "errors.h"

#include <pybind11/eval.h>

#include "dazzon.h"

namespace py = pybind11;

namespace dazzon_py {
namespace {

// Kept for the life of the process; never released at shutdown.
PyObject* errorType = nullptr;

const char kErrorClass[] = R"(
class DazzonError(Exception):
    """A libdazzon operation failed.

    Attributes:
        code: the library's code (a _RetCode value), or the board's own
            status byte as a signed 8-bit value; 0 when connecting found
            no board.
        name: the code's name as Dazzon::ErrorName gives it ("RC_BAD_ROWS",
            "RC_UNKNOWN" for a board status byte).
        location: the board object's errorLocation after the call: the line
            of the failing statement of a pattern file, or the logical cell
            at fault after an LED map error; otherwise what it last held.
        filename: the pattern file, for a failure of load_pattern_file,
            else None.
        line: the pattern file line of the failure, when the location is a
            line, else None.
    """

    def __init__(self, message, code=0, name="RC_OK", location=0, filename=None, line=None):
        super().__init__(message)
        self.code = code
        self.name = name
        self.location = location
        self.filename = filename
        self.line = line
)";

// The codes the LED map builder leaves, with errorLocation naming the cell.
bool isMapBuildCode(int32_t code) {
    switch (code) {
    case RC_BAD_MAP_TYPE:
    case RC_MAP_TRUNCATED:
    case RC_CELL_REDEFINED:
    case RC_CELL_RANGE:
    case RC_PLANE_RANGE:
    case RC_ROW_RANGE:
    case RC_COLUMN_RANGE:
    case RC_NOT_RGB_MODE: return true;
    default: return false;
    }
}

[[noreturn]] void raise(const std::string& message, const Failure& f, py::object filename,
                        py::object line) {
    py::object type = py::reinterpret_borrow<py::object>(errorType);
    py::object error = type(message, f.code, Dazzon::ErrorName(f.code), f.location, filename, line);
    PyErr_SetObject(errorType, error.ptr());
    throw py::error_already_set();
}

std::string cellNote(const Failure& f) {
    return " (logical cell " + std::to_string(f.location) + ")";
}

}  // namespace

std::string describeCode(int32_t code) {
    return std::string(Dazzon::ErrorName(code)) + " (" + std::to_string(code) +
           "): " + Dazzon::ErrorText(code);
}

void raiseFailure(const Failure& f) { raise(describeCode(f.code), f, py::none(), py::none()); }

void raiseMapFailure(const Failure& f, bool mapGiven) {
    // An empty map is refused before any cell is looked at.
    std::string message = describeCode(f.code);
    if (mapGiven && isMapBuildCode(f.code)) message += cellNote(f);
    raise(message, f, py::none(), py::none());
}

void raisePatternFileFailure(const Failure& f, const std::string& file) {
    const std::string words = describeCode(f.code);
    if (f.code == RC_FILE_OPEN) raise(file + ": " + words, f, py::str(file), py::none());
    // The loader refuses "r" and "b" in single colour itself, with a line;
    // the builder's codes name a cell of the map being sent.
    if (isMapBuildCode(f.code) && f.code != RC_NOT_RGB_MODE) {
        raise(file + ": " + words + cellNote(f), f, py::str(file), py::none());
    }
    raise(file + ":" + std::to_string(f.location) + ": " + words, f, py::str(file),
          py::int_(f.location));
}

void raiseConnectFailure(const Failure& f, const std::string& wanted) {
    if (f.code == RC_OK) raise("no " + wanted + " was found", f, py::none(), py::none());
    raise("connecting to " + wanted + ": " + describeCode(f.code), f, py::none(), py::none());
}

void defineErrors(py::module_& m) {
    py::dict scope;
    scope["__builtins__"] = py::module_::import("builtins");
    scope["__name__"] = "dazzon";
    py::exec(kErrorClass, scope);
    py::object type = scope["DazzonError"];
    type.attr("__module__") = "dazzon";
    errorType = type.release().ptr();
    m.attr("DazzonError") = py::handle(errorType);

    m.def(
        "error_name", [](int code) { return std::string(Dazzon::ErrorName(code)); },
        py::arg("code"),
        "The name of a library code: \"RC_BAD_ROWS\" for 53, \"RC_OK\" for 0,\n"
        "\"RC_UNKNOWN\" for a value no code has (a board's own status byte).");
    m.def(
        "error_text", [](int code) { return std::string(Dazzon::ErrorText(code)); },
        py::arg("code"),
        "One sentence on what a library code means; for a value no code has, one\n"
        "that says it is the board's own status byte.");
}

}  // namespace dazzon_py
