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

// Run as Python source by defineErrors(). The order of the parameters of __init__ must match the
// call in raise(), which passes all of them by position.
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
    // Decides for both raiseMapFailure() and raisePatternFileFailure() how the location is to be
    // understood. A new map builder code must be added here, or its cell is not reported for an
    // LED map and a pattern file message blames the sending of the configuration.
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

// Every field after the code starts as None, so each raising function sets only what it knows.
// Making these objects needs the GIL.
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
    // The finished instance is set as Python's current error, with its attributes in place.
    // error_already_set then picks up that pending error, so it must be thrown after this call.
    PyErr_SetObject(errorType, error.ptr());
    throw py::error_already_set();
}

std::string cellNote(int32_t cell) { return " (logical cell " + std::to_string(cell) + ")"; }

py::object errnoObject(int number) {
    if (number == 0) return py::none();
    return py::int_(number);
}

}  // namespace

// Code 53 gives "RC_BAD_ROWS (53): " followed by the library's sentence on it.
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
        // The cell is given twice, as the general location and as the cell, while line stays None.
        r.location = r.cell = py::int_(f.location);
    }
    raise(r);
}

void raisePatternFileFailure(const PatternFileFailure& f, const PatternFileName& file,
                             const std::string& reason, int openErrno) {
    // This first form of the message, file and code, is kept for open and cell failures. A line
    // failure replaces it below.
    Raised r{file.shown + ": " + describeCode(f.code), f.code};
    r.filename = file.given;
    if (f.code == RC_FILE_OPEN) {
        // errorLocation is not written when the file cannot be opened.
        if (!reason.empty()) r.message += ": " + reason;
        // The errno is attached only for a file that did not open; 0 becomes None.
        r.errnoValue = errnoObject(openErrno);
        raise(r);
    }
    if (f.cell < 0) {
        r.message = file.shown + ":" + std::to_string(f.line) + ": " + describeCode(f.code);
        r.location = r.line = py::int_(f.line);
        raise(r);
    }
    // Not one of the builder's own codes: the map's upload or the
    // configuration command was refused, after the map's last cell.
    if (!isMapBuildCode(f.code)) r.message += " while the configuration was sent";
    r.message += cellNote(f.cell);
    r.location = r.cell = py::int_(f.cell);
    raise(r);
}

void raiseConnectFailure(int32_t code, const std::string& wanted, const std::string& why,
                         int openErrno) {
    // The message has three forms. A code other than RC_OK is described, with the reasons after it
    // if there are any; RC_OK without reasons means that nothing was found; RC_OK with reasons
    // means that boards are there but could not be taken.
    Raised r{"", code};
    if (code != RC_OK) {
        r.message = "connecting to " + wanted + ": " + describeCode(code);
        if (!why.empty()) r.message += "; " + why;
    } else if (why.empty()) {
        // For board number 3 this reads "no Dazzon Board number 3 was found".
        r.message = "no " + wanted + " was found";
    } else {
        r.message = "no usable " + wanted + " was found: " + why;
    }
    r.errnoValue = errnoObject(openErrno);
    raise(r);
}

void defineErrors(py::module_& m) {
    py::dict scope;
    // The class body needs names such as Exception and super, which Python finds through
    // __builtins__ in this otherwise empty scope. The scope also keeps helper names out of the
    // module.
    scope["__builtins__"] = py::module_::import("builtins");
    scope["__name__"] = "dazzon";
    py::exec(kErrorClass, scope);
    py::object type = scope["DazzonError"];
    type.attr("__module__") = "dazzon";
    // release() gives up ownership without lowering the count, so the type outlives this function.
    // It leaves the local variable empty, which is why the module attribute is set from errorType.
    errorType = type.release().ptr();
    m.attr("DazzonError") = py::handle(errorType);

    m.def(
        "error_name",
        [](const IntArg& code) {
            // A Python integer is converted to a C int before the lookup, and the name is copied
            // into a string for Python.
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
