// SPDX-License-Identifier: MIT
#include "errors.h"

#include <pybind11/eval.h>

#include "constants.h"
#include "dazzon.h"
#include "int_args.h"

namespace py = pybind11;

namespace dazzon_py {
namespace {

// Kept for the life of the process; never released at shutdown.
PyObject* errorType = nullptr;

const char kErrorClass[] = R"(
class DazzonError(Exception):
    """A libdazzon operation failed.

    Attributes:
        code: the library's code as a dazzon.RetCode (an int), or the
            board's own status byte as a plain int from -128 to 127;
            RC_OK (0) when connecting found no board.
        name: the code's name as Dazzon::ErrorName gives it ("RC_BAD_ROWS",
            "RC_UNKNOWN" for a board status byte).
        location: where the failing call says the fault is (the board
            object's errorLocation): the line or the logical cell of a
            pattern file failure, the logical cell of an LED map fault;
            None when the call names no place.
        filename: the pattern file as given to load_pattern_file (str or
            bytes, as os.fspath gives it), else None.
        line: the pattern file line of the failure, when the location is a
            line, else None.
        cell: the logical cell at fault, when the location is a cell, else
            None.
        errno: the operating system's error number behind the failure, where
            there is one (errno.EACCES for a device node the user may not
            open, errno.ENOENT for a pattern file that is not there), else
            None.
    """

    def __init__(self, message, code=0, name="RC_OK", location=None, filename=None, line=None,
                 cell=None, errno=None):
        super().__init__(message)
        self.code = code
        self.name = name
        self.location = location
        self.filename = filename
        self.line = line
        self.cell = cell
        self.errno = errno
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

// The codes of the loader's own checks, of the configuration's checks
// before its map is built and of the record writers' argument checks: a
// load that fails with one leaves the line in errorLocation.
bool keepsTheLine(int32_t code) {
    switch (code) {
    case RC_OUT_OF_RANGE:
    case RC_SEQUENCE_LENGTH:
    case RC_SEQUENCE_WRITE:
    case RC_UNKNOWN_KEYWORD:
    case RC_BAD_NUMBER:
    case RC_FILE_VALUE_RANGE:
    case RC_FILE_VALUE_COUNT:
    case RC_PATTERN_LENGTH:
    case RC_PATTERN_NUMBER:
    case RC_BAD_PLANES:
    case RC_BAD_ROWS:
    case RC_BAD_COLUMNS:
    case RC_TOO_MANY_CELLS:
    case RC_BAD_REFRESH:
    case RC_BAD_RGB_MODE: return true;
    default: return false;
    }
}

enum class FilePlace { line, mapCell, sendingCell };

FilePlace placeInFile(const Failure& f, int32_t cellsDefined) {
    // The loader refuses "r" and "b" in single colour at their line; the
    // builder meets such an entry only in a map gathered in RGB mode and
    // sent in single colour, and a refused map leaves no cells defined.
    if (f.code == RC_NOT_RGB_MODE) return cellsDefined == 0 ? FilePlace::mapCell : FilePlace::line;
    if (isMapBuildCode(f.code)) return FilePlace::mapCell;
    if (keepsTheLine(f.code)) return FilePlace::line;
    // A memory, transport or board code: either a record write (the line)
    // or the configuration's map upload or command, after which
    // errorLocation holds the map's last cell: the cells defined less one.
    return f.location == cellsDefined - 1 ? FilePlace::sendingCell : FilePlace::line;
}

struct Raised {
    std::string message;
    int32_t code;
    py::object location = py::none();
    py::object filename = py::none();
    py::object line = py::none();
    py::object cell = py::none();
    py::object errnoValue = py::none();
};

[[noreturn]] void raise(const Raised& r) {
    py::object type = py::reinterpret_borrow<py::object>(errorType);
    py::object error = type(r.message, codeObject(r.code), Dazzon::ErrorName(r.code), r.location,
                            r.filename, r.line, r.cell, r.errnoValue);
    PyErr_SetObject(errorType, error.ptr());
    throw py::error_already_set();
}

std::string cellNote(int32_t cell) { return " (logical cell " + std::to_string(cell) + ")"; }

py::object errnoObject(int number) {
    if (number == 0) return py::none();
    return py::int_(number);
}

}  // namespace

std::string describeCode(int32_t code) {
    return std::string(Dazzon::ErrorName(code)) + " (" + std::to_string(code) +
           "): " + Dazzon::ErrorText(code);
}

void raiseFailure(int32_t code) { raise(Raised{describeCode(code), code}); }

void raiseMapFailure(const Failure& f, bool mapGiven) {
    Raised r{describeCode(f.code), f.code};
    // An empty map is refused before any cell is looked at.
    if (mapGiven && isMapBuildCode(f.code)) {
        r.message += cellNote(f.location);
        r.location = r.cell = py::int_(f.location);
    }
    raise(r);
}

void raisePatternFileFailure(const Failure& f, int32_t cellsDefined, const PatternFileName& file,
                             const std::string& reason, int openErrno) {
    Raised r{file.shown + ": " + describeCode(f.code), f.code};
    r.filename = file.given;
    if (f.code == RC_FILE_OPEN) {
        // errorLocation is not written when the file cannot be opened.
        if (!reason.empty()) r.message += ": " + reason;
        r.errnoValue = errnoObject(openErrno);
        raise(r);
    }
    r.location = py::int_(f.location);
    switch (placeInFile(f, cellsDefined)) {
    case FilePlace::line:
        r.message = file.shown + ":" + std::to_string(f.location) + ": " + describeCode(f.code);
        r.line = r.location;
        break;
    case FilePlace::sendingCell: r.message += " while the configuration was sent"; [[fallthrough]];
    case FilePlace::mapCell:
        r.message += cellNote(f.location);
        r.cell = r.location;
        break;
    }
    raise(r);
}

void raiseConnectFailure(int32_t code, const std::string& wanted, const std::string& why,
                         int openErrno) {
    Raised r{"", code};
    if (code != RC_OK) {
        r.message = "connecting to " + wanted + ": " + describeCode(code);
        if (!why.empty()) r.message += "; " + why;
    } else if (why.empty()) {
        r.message = "no " + wanted + " was found";
    } else {
        r.message = "no usable " + wanted + " was found: " + why;
    }
    r.errnoValue = errnoObject(openErrno);
    raise(r);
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
        "error_name",
        [](const IntArg& code) {
            return std::string(Dazzon::ErrorName(checked<int>(code, "code")));
        },
        py::arg("code"),
        "The name of a library code: \"RC_BAD_ROWS\" for 53, \"RC_OK\" for 0,\n"
        "\"RC_UNKNOWN\" for a value no code has (a board's own status byte).");
    m.def(
        "error_text",
        [](const IntArg& code) {
            return std::string(Dazzon::ErrorText(checked<int>(code, "code")));
        },
        py::arg("code"),
        "One sentence on what a library code means; for a value no code has, one\n"
        "that says it is the board's own status byte.");
}

}  // namespace dazzon_py
