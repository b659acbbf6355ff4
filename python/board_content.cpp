// SPDX-License-Identifier: MIT
// dazzon.Board's patterns, sequences, seven-segment digits and pattern files.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "board_binding.h"
#include "constants.h"
#include "item_buffers.h"

namespace py = pybind11;

namespace dazzon_py {
namespace {

// Adds the pattern, sequence, digit and pattern file methods to the Python Board class. Each
// binding first turns its Python arguments into plain C++ values while it holds the GIL, then
// makes its library call under the library lock with the GIL released, and raises any error once
// the GIL is back. Cell writes go through writeCells, digit strings through writeDigits and file
// loads through readPatternFile, each of which takes the library method to run as a parameter. The
// display description and the failure record belong to the library as a whole, so they are read in
// the same lock hold as the call they concern.
const std::size_t kMostSequenceBytes = 255;
// The digit writers take their character count as an unsigned char, so a longer text is cut to
// this before the cast; 300 characters would otherwise turn into 44.
const std::size_t kMostDigitChars = 255;

// Text for the digit writers: str as Latin-1 (the library takes bytes), or
// bytes as they are.
std::string digitText(py::handle text, const char* what) {
    // The bytes object still belongs to the caller, so it is borrowed. The copy into the string
    // goes by length, which keeps NUL bytes inside it.
    if (PyBytes_Check(text.ptr())) return py::reinterpret_borrow<py::bytes>(text);
    if (!PyUnicode_Check(text.ptr())) {
        throw py::type_error(std::string(what) + " must be str or bytes");
    }
    // Latin-1 gives exactly one byte per character, so byte counts and character counts agree for
    // a str. UTF-8 would give two bytes for a character such as U+00E9.
    PyObject* encoded = PyUnicode_AsLatin1String(text.ptr());
    if (encoded == nullptr) {
        // The encoder left its own exception pending. It is dropped here so that the ValueError
        // below, which names the argument, is the one the caller sees.
        PyErr_Clear();
        throw py::value_error(std::string(what) +
                              " has a character outside Latin-1; digits show 0-9, A-F, a-f, '.' "
                              "and ' '");
    }
    // The encoder returned a new reference, so it is stolen; borrowing it would leak one object
    // per call.
    return py::reinterpret_steal<py::bytes>(encoded);
}

// The cells that values cover from firstCell on, in cells of the colour
// mode: one byte per cell, three in RGB mode. Pure C++: it runs with the GIL
// released, and its complaint is raised afterwards.
struct CellSpan {
    // Inclusive, and meaningful only while complaint is empty.
    uint32_t lastCell = 0;
    std::string complaint;    // empty when the values make whole cells
    bool shapeFault = false;  // TypeError rather than ValueError
};

// values must hold at least one byte, because the last cell is found by subtracting 1; writeCells
// turns empty input away first. With first_cell 10, six bytes reach cell 15 at one byte per cell,
// and cell 11 in RGB mode (10 + 6 / 3 - 1).
CellSpan cellSpanOf(const ItemBuffer& values, uint32_t firstCell, bool rgb) {
    CellSpan span;
    const std::size_t perCell = rgb ? 3 : 1;
    const auto& shape = values.shape();
    // Only an array of two or more dimensions says how its bytes are grouped, so only there can
    // the shape be wrong. A 2 by 6 array holds 12 bytes, which would pass the count test below as
    // four cells, yet its rows are not colour triples. Flat values are judged by their count
    // alone.
    if (rgb && shape.size() >= 2 && shape.back() != 3) {
        span.complaint = "values of shape " + shapeText(shape) +
                         " in RGB mode: the last dimension must be 3 (red, green, blue)";
        span.shapeFault = true;
    } else if (values.count() % perCell != 0) {
        span.complaint = "values holds " + std::to_string(values.count()) +
                         " bytes, not a whole number of RGB cells (3 bytes each)";
    }
    // The sum is made in 64 bits so that it can pass the 32-bit limit and be noticed. Two one-byte
    // cells from 4294967295 on end at 4294967296, which a plain cast would turn into cell 0; held
    // at UINT32_MAX, the end never falls below the first cell. After a complaint the result here
    // means nothing.
    const uint64_t last = uint64_t(firstCell) + values.count() / perCell - 1;
    span.lastCell = last > UINT32_MAX ? UINT32_MAX : uint32_t(last);
    return span;
}

// The pattern writers' shared shape: the colour mode is read under the same
// lock hold as the write, so that no configuration comes in between.
template <class Write>
void writeCells(Board& board, uint32_t firstCell, py::handle source, Write write) {
    // Must outlive the library call, since bytes points into the memory it gives access to.
    ItemBuffer values(source, 1, "values");
    // Without values there is no last cell; the library would name the
    // cell range instead of the empty buffer.
    if (values.count() == 0) {
        throw py::value_error("values is empty: give at least one cell's values");
    }
    const auto* bytes = static_cast<const unsigned char*>(values.data());
    // Declared outside the lambda because its complaint is needed after the lock is released, when
    // Python exceptions can be raised again.
    CellSpan span;
    Outcome outcome = callLibrary([&]() -> Outcome {
        Dazzon& d = board.object();
        // The colour mode decides how many cells the values cover, so it can't be worked out
        // before the lock is held. libraryDescription also requires that lock.
        span = cellSpanOf(values, firstCell, libraryDescription(d).rgbMode == 1);
        // Reports success only to leave the lambda without a library code. Nothing has been
        // written, and the complaint is raised below before the outcome is looked at.
        if (!span.complaint.empty()) return Outcome{true, {RC_OK, 0}};
        if (write(d, span.lastCell, bytes)) return Outcome{true, {RC_OK, 0}};
        // The code is fetched before the lock is let go, as another thread's call could replace
        // it.
        return Outcome{false, {int32_t(d.GetLastError()), d.errorLocation}};
    });
    // A shape fault also fills complaint, so it has to be tested first or it would surface as a
    // ValueError.
    if (span.shapeFault) throw py::type_error(span.complaint);
    if (!span.complaint.empty()) throw py::value_error(span.complaint);
    check(outcome);
}

// Counts bytes after encoding: any single Latin-1 character in a str passes, while an empty text
// or a two-byte bytes object is refused. Whether the character has a seven-segment form is left to
// the library.
char oneCharacter(py::handle character) {
    const std::string c = digitText(character, "char");
    if (c.size() != 1) throw py::value_error("char must be one character");
    return c[0];
}

// The converters record no code of their own when a character has no form;
// the digit writers' code for it says what happened.
[[noreturn]] void raiseNoDigitForm() { raiseFailure(RC_BAD_DIGIT_CHAR); }

using DigitWriter = unsigned char (Dazzon::*)(unsigned char, unsigned char, unsigned char,
                                              const unsigned char*, unsigned char);

// Shared by the writing and the updating digit methods, which have the same signature. Every
// argument is converted before attempt is entered, because conversion touches Python objects and
// the library call runs without the GIL.
void writeDigits(Board& board, DigitWriter writer, const IntArg& patternArg,
                 const IntArg& firstDigitArg, py::handle text, const IntArg& brightnessArg) {
    const auto pattern = byteArg(patternArg, "pattern");
    const auto firstDigit = byteArg(firstDigitArg, "first_digit");
    const auto brightness = byteArg(brightnessArg, "brightness");
    // Owns the characters for the whole call; the pointer passed to the library leads into this
    // string.
    const std::string chars = digitText(text, "text");
    const auto count =
        static_cast<unsigned char>(chars.size() > kMostDigitChars ? kMostDigitChars : chars.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(chars.data());
    check(attempt(board, [&](Dazzon& d) {
        // writer is a pointer to a member function, so the caller's choice of method is applied to
        // the board's object here, inside the lock.
        return (d.*writer)(pattern, firstDigit, count, bytes, brightness);
    }));
}

// The name the library opens (os.fsencode of a str, bytes or os.PathLike)
// and the forms errors carry: .filename as os.fspath gives it, and for
// messages the bytes as UTF-8 with any others escaped, so that a name that
// is not UTF-8 still reaches the message.
struct FileArgument {
    // The exact bytes of the name, used for every system and library call; the forms in name serve
    // only for errors.
    std::string bytes;
    PatternFileName name;
};

// Needs the GIL, so it runs before the library lock is taken. An argument that is not a str, bytes
// or os.PathLike fails in os.fspath with Python's own TypeError.
FileArgument fileArgument(py::handle path) {
    py::module_ os = py::module_::import("os");
    FileArgument file;
    file.name.given = os.attr("fspath")(path);
    // Encodes the result of fspath rather than path itself, so a path object's own conversion runs
    // once and the error's filename and the opened file come from the same answer.
    file.bytes = os.attr("fsencode")(file.name.given).cast<std::string>();
    // The name is passed on as a C string, which ends at the first NUL: "a\0b" would open "a", a
    // different file from the one asked for.
    if (file.bytes.find('\0') != std::string::npos) {
        throw py::value_error("embedded null byte in path");
    }
    PyObject* shown =
        PyUnicode_DecodeUTF8(file.bytes.data(), Py_ssize_t(file.bytes.size()), "backslashreplace");
    if (shown == nullptr) throw py::error_already_set();
    // A name holding the byte 0xff is shown with the four characters \xff in its place, so this
    // text is valid UTF-8 whatever the name holds.
    file.name.shown = py::reinterpret_steal<py::str>(shown).cast<std::string>();
    return file;
}

// What kind of file a path that is neither a regular file nor a FIFO
// names, or nullptr. With the library lock held, the loader would read a
// device such as /dev/zero for ever or wait on a terminal, and it takes a
// directory for an empty file.
const char* unreadableKind(const struct stat& st) {
    // Judges what stat found, which is the target when the name is a symbolic link, so a link to a
    // directory is refused like the directory. The texts returned are literals and stay valid
    // after the lock is released.
    if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)) return nullptr;
    if (S_ISDIR(st.st_mode)) return "a directory";
    if (S_ISCHR(st.st_mode)) return "a character device";
    if (S_ISBLK(st.st_mode)) return "a block device";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "not a file";
}

// Carries everything out of the locked section as plain C++ values, so that messages and
// exceptions can be built once the GIL is held again.
struct LoadResult {
    bool ok = true;
    PatternFileFailure failure{RC_OK, 0, -1};
    // When set, the reader was not run and failure still has its initial values; ok also stays
    // true until readPatternFile changes it.
    const char* refusedKind = nullptr;
    int openErrno = 0;  // why the file could not be opened, when known
};

using PatternFileReader = unsigned char (Dazzon::*)(const char*);

// Runs one of the library's pattern file readers on path; both fail alike.
void readPatternFile(Board& board, py::handle path, PatternFileReader reader) {
    // Kept alive to the end of the function: name points into its bytes, and the error at the end
    // uses its name forms.
    const FileArgument file = fileArgument(path);
    const char* name = file.bytes.c_str();
    LoadResult result = callLibrary([&]() -> LoadResult {
        LoadResult r;
        struct stat st;
        // A failed stat is not an error yet. The reader still runs and records its own failure,
        // and stat's errno only helps to explain it.
        const bool found = stat(name, &st) == 0;
        // The kind has to be known before the reader opens the file, since a read that never ends
        // would keep the library lock and block every other board call.
        if (found && (r.refusedKind = unreadableKind(st)) != nullptr) return r;
        // Saved at once, because the calls that follow may overwrite errno.
        const int statErrno = found ? 0 : errno;
        BoundDazzon& d = board.object();
        if ((d.*reader)(name)) return r;
        r.ok = false;
        // Read in the same lock hold as the load, since the record describes the last load of the
        // whole process and another thread's load would replace it.
        d.GetPatternFileFailure(&r.failure);
        if (r.failure.code == RC_FILE_OPEN) {
            // Finds the system's reason after the fact. A missing file already failed in stat,
            // which gives ENOENT; a file that exists but may not be read passes stat and fails in
            // access, which gives EACCES. If both succeed the reason is unknown and stays 0.
            r.openErrno = statErrno != 0 ? statErrno : access(name, R_OK) != 0 ? errno : 0;
        }
        return r;
    });
    std::string reason;
    if (result.refusedKind != nullptr) {
        // The text completes the message, as in "a directory, not a regular file or a FIFO".
        // openErrno stays 0 here, because no system call failed.
        reason = std::string(result.refusedKind) + ", not a regular file or a FIFO";
        result.ok = false;
        result.failure = PatternFileFailure{RC_FILE_OPEN, 0, -1};
    } else if (result.openErrno != 0) {
        // Calls into Python and so has to wait until the lock is released and the GIL is back.
        reason = py::str(py::module_::import("os").attr("strerror")(result.openErrno));
    }
    if (!result.ok) raisePatternFileFailure(result.failure, file.name, reason, result.openErrno);
}

// The Python class has no constructor and its properties are read-only, so instances come only
// from the library's record and stay as they were read.
void definePatternFileFailure(py::module_& m) {
    py::class_<PatternFileFailure>(m, "PatternFileFailure",
                                   "Where the last pattern file load of the process stopped, as\n"
                                   "Board.pattern_file_failure() read it.")
        .def_property_readonly(
            "code", [](const PatternFileFailure& f) { return codeObject(f.code); },
            "the code the load left; RC_OK after a load that succeeded")
        .def_readonly("line", &PatternFileFailure::line,
                      "the line of the statement at fault (for a configuration refused as it\n"
                      "was sent, the statement it was sent before); 0 when the file could not\n"
                      "be opened or read")
        .def_readonly("cell", &PatternFileFailure::cell,
                      "the logical cell at fault (an LED map fault, or the map's last cell\n"
                      "when its upload or the configuration command failed); -1 for none")
        .def("__repr__", [](const PatternFileFailure& f) {
            // Uses the library's name for the code, while the code property gives the Python
            // object from codeObject.
            return "PatternFileFailure(code=" + std::string(Dazzon::ErrorName(f.code)) +
                   ", line=" + std::to_string(f.line) + ", cell=" + std::to_string(f.cell) + ")";
        });
}

}  // namespace

void defineBoardContent(py::module_& m, py::class_<Board>& board) {
    // Registered before the methods, so that the signature pybind11 writes for
    // pattern_file_failure can show the Python class name instead of the C++ one.
    definePatternFileFailure(m);
    board
        .def(
            "write_pattern",
            [](Board& b, const IntArg& patternArg, const IntArg& firstCellArg, py::handle values,
               bool startFromZero) {
                // byteArg and checked run before writeCells, so a bad number is reported ahead of
                // any fault in values.
                const auto pattern = byteArg(patternArg, "pattern");
                const auto firstCell = checked<uint32_t>(firstCellArg, "first_cell");
                writeCells(b, firstCell, values,
                           [&](Dazzon& d, uint32_t lastCell, const unsigned char* bytes) {
                               // The arguments are captured by reference, which holds because
                               // writeCells runs this lambda before it returns. lastCell comes
                               // from writeCells, as it depends on the colour mode read under the
                               // lock.
                               return d.WritePattern(pattern, firstCell, lastCell, bytes,
                                                     startFromZero);
                           });
            },
            py::arg("pattern"), py::arg("first_cell"), py::arg("values"),
            py::arg("start_from_zero") = false,
            "Sets cells of a pattern from first_cell on to values: one byte per cell,\n"
            "three (red, green, blue) in RGB mode, so the last cell follows from\n"
            "len(values). Values are halved on the board (0-255 become 0-127).\n"
            "values is a buffer of bytes (bytes, bytearray, memoryview, array('B'), a\n"
            "uint8 NumPy array, read in place when C-contiguous) or a sequence of\n"
            "ints; in RGB mode an array of two or more dimensions must end in 3.\n"
            "start_from_zero blanks the rest of the record instead of reading it from\n"
            "the board. Rewrites the whole record. Raises DazzonError:\n"
            "RC_PATTERN_NUMBER, RC_OUT_OF_RANGE (cells), memory and transport codes.")
        .def(
            "update_pattern",
            [](Board& b, const IntArg& patternArg, const IntArg& firstCellArg, py::handle values) {
                const auto pattern = byteArg(patternArg, "pattern");
                const auto firstCell = checked<uint32_t>(firstCellArg, "first_cell");
                writeCells(b, firstCell, values,
                           [&](Dazzon& d, uint32_t lastCell, const unsigned char* bytes) {
                               // Goes through the same checks and cell arithmetic as
                               // write_pattern; only the library method differs.
                               return d.UpdatePattern(pattern, firstCell, lastCell, bytes);
                           });
            },
            py::arg("pattern"), py::arg("first_cell"), py::arg("values"),
            "As write_pattern with the record kept, but sends only the cells'\n"
            "bytes: one lookup read and a write of those cells, no record read (one\n"
            "cell: 2 commands). Same values, halving and codes; a failing command\n"
            "ends it and pieces already written stay written.")
        .def(
            "clear_pattern",
            [](Board& b, const IntArg& patternArg) {
                const auto pattern = byteArg(patternArg, "pattern");
                check(attempt(b, [&](Dazzon& d) { return d.ClearPattern(pattern); }));
            },
            py::arg("pattern"),
            "Zeroes a whole pattern record. A bad pattern number: RC_OUT_OF_RANGE.")
        .def(
            "write_sequence",
            [](Board& b, const IntArg& sequenceArg, py::handle data) {
                const auto sequence = byteArg(sequenceArg, "sequence");
                // Empty data is not refused here, unlike in writeCells: it reaches the library as
                // length 0. Without the cap below, 258 bytes would arrive as length 2 and pass for
                // a one-step sequence.
                ItemBuffer steps(data, 1, "data");
                // Beyond 255 the byte count would wrap; 255 is refused as
                // too long, which it is.
                const auto length = static_cast<unsigned char>(
                    steps.count() > kMostSequenceBytes ? kMostSequenceBytes : steps.count());
                const auto* bytes = static_cast<const unsigned char*>(steps.data());
                check(attempt(
                    b, [&](Dazzon& d) { return d.WriteSequenceData(sequence, bytes, length); }));
            },
            py::arg("sequence"), py::arg("data"),
            "Writes sequence 0-15: data holds 2 to 254 step bytes, pattern number then\n"
            "duration byte per step (a buffer of bytes or a sequence of ints). Raises\n"
            "DazzonError: RC_OUT_OF_RANGE, RC_SEQUENCE_LENGTH, RC_PATTERN_NUMBER,\n"
            "RC_SEQUENCE_WRITE.")
        .def(
            "write_digit",
            [](Board& b, const IntArg& patternArg, const IntArg& digitArg, py::handle character,
               const IntArg& brightnessArg) {
                const auto pattern = byteArg(patternArg, "pattern");
                const auto digit = byteArg(digitArg, "digit");
                const auto brightness = byteArg(brightnessArg, "brightness");
                // Encoding the character needs the GIL, so it is done before attempt releases it.
                const char c = oneCharacter(character);
                check(attempt(
                    b, [&](Dazzon& d) { return d.WriteDigit(pattern, digit, c, brightness); }));
            },
            py::arg("pattern"), py::arg("digit"), py::arg("char"), py::arg("brightness") = 255,
            "Writes one seven-segment character (0-9, A-F, a-f, '.', ' ') into a digit\n"
            "of a pattern at the given brightness (not halved). '.' takes a digit of\n"
            "its own. Raises DazzonError: RC_OUT_OF_RANGE (pattern 255, digit),\n"
            "RC_PATTERN_LOOKUP, RC_BAD_DIGIT_CHAR, memory codes.")
        .def(
            "write_digits",
            [](Board& b, const IntArg& pattern, const IntArg& firstDigit, py::handle text,
               const IntArg& brightness) {
                writeDigits(b, &Dazzon::WriteDigitString, pattern, firstDigit, text, brightness);
            },
            py::arg("pattern"), py::arg("first_digit"), py::arg("text"),
            py::arg("brightness") = 255,
            "Writes text (str or bytes) into consecutive digits from first_digit on,\n"
            "stopping at a NUL or the last digit; one record read and one write for\n"
            "the whole text. A character without a seven-segment form writes nothing\n"
            "(RC_BAD_DIGIT_CHAR). Other codes as write_digit.")
        .def(
            "update_digits",
            [](Board& b, const IntArg& pattern, const IntArg& firstDigit, py::handle text,
               const IntArg& brightness) {
                // Same argument handling as write_digits, including the cut at 255 characters.
                writeDigits(b, &Dazzon::UpdateDigitString, pattern, firstDigit, text, brightness);
            },
            py::arg("pattern"), py::arg("first_digit"), py::arg("text"),
            py::arg("brightness") = 255,
            "As write_digits, but sends only the digits' bytes (one lookup and one\n"
            "write; in RGB mode a read and a write of the span they cover): a clock\n"
            "that changes a few digits a second costs a few commands. Same codes; a\n"
            "failing command ends it and pieces already written stay written.")
        .def(
            "convert_char_to_7seg",
            [](Board& b, py::handle character, const IntArg& brightnessArg) {
                const auto brightness = byteArg(brightnessArg, "brightness");
                const char c = oneCharacter(character);
                unsigned char cells[8] = {};
                // Uses callLibrary directly instead of attempt: the converter sets no error code,
                // so GetLastError would return one left by an earlier call.
                const bool ok = callLibrary(
                    [&] { return b.object().ConvertCharTo7SegData(c, cells, brightness) == 1; });
                if (!ok) raiseNoDigitForm();
                // The size is given because an unlit segment is a zero byte, which would end the
                // result early if the array were taken as a C string.
                return py::bytes(reinterpret_cast<const char*>(cells), sizeof cells);
            },
            py::arg("char"), py::arg("brightness") = 255,
            "The 8 cell values (segments a-g, then the point) of a seven-segment\n"
            "character as bytes: brightness where lit, else 0. No board traffic.\n"
            "A character without a form raises DazzonError with RC_BAD_DIGIT_CHAR\n"
            "(the library itself records no code here).")
        .def(
            "convert_hex_char_to_index",
            [](Board& b, py::handle character) {
                const char c = oneCharacter(character);
                unsigned char index = 0;
                const bool ok =
                    callLibrary([&] { return b.object().ConvertHexCharToIndex(c, &index) == 1; });
                // index is still 0 after a failure, which is also the index of the digit 0, so the
                // result has to be tested before it is returned.
                if (!ok) raiseNoDigitForm();
                return int(index);
            },
            py::arg("char"),
            "The seven-segment table index of a character: 0-15 for the hexadecimal\n"
            "digits, 16 for '.', 17 for ' '. Otherwise DazzonError (RC_BAD_DIGIT_CHAR)\n"
            "as convert_char_to_7seg.")
        .def(
            "load_pattern_file",
            [](Board& b, py::handle path, bool fast) {
                // fast changes only which reader runs; path conversion, the refusal of directories
                // and devices, and error reports are the same for both.
                readPatternFile(b, path,
                                fast ? &Dazzon::LoadPatternFileFast : &Dazzon::LoadPatternFile);
            },
            py::arg("path"), py::arg("fast") = false,
            "Reads a pattern text file (a str, bytes or os.PathLike name; a regular\n"
            "file or a FIFO) and sends what it describes: configuration, LED map,\n"
            "sequences, patterns. Stops at the first failure; what was sent stays\n"
            "sent. fast=True loads with LoadPatternFileFast: the same result and\n"
            "board memory in far fewer commands (only the bytes that change); after\n"
            "a failure part-way the board holds a prefix of the file, not always the\n"
            "bytes the default loader leaves. Raises DazzonError with .filename (the\n"
            "path as given) and a message that reads \"FILE:LINE: NAME (code):\n"
            "sentence\" with .line, or after an\n"
            "LED map fault, or a memory, transport or board failure while the\n"
            "configuration was sent, names the logical cell instead (\"(logical cell\n"
            "N)\", .cell); .location is the one or the other. A file that cannot be\n"
            "opened gives RC_FILE_OPEN with the reason; so does a directory or a\n"
            "device, which is refused before the library reads it, and .errno says\n"
            "why where the system did. Names that are not UTF-8 are shown with their\n"
            "other bytes escaped (\\xff). A FIFO is read until its writer closes\n"
            "it, with no bound: Ctrl-C is seen only once the read ends.")
        .def(
            "load_display_description",
            [](Board& b, py::handle path) {
                // Reads the whole file under the library lock like the loaders, so a FIFO here
                // also holds up other boards' calls until its writer closes it.
                readPatternFile(b, path, &Dazzon::LoadDisplayDescription);
            },
            py::arg("path"),
            "Takes the display description from a pattern file without sending\n"
            "anything, so that a fresh process can write digits or patterns to a board\n"
            "that an earlier process configured with that file. No connection needed;\n"
            "the values display_description() gives end as load_pattern_file would\n"
            "have left them. The file is read and checked as load_pattern_file reads\n"
            "it, and fails as it does (the same DazzonError, file and line or cell);\n"
            "what only a board can refuse (its status bytes, transport codes) is not\n"
            "found here.")
        .def(
            "pattern_file_failure",
            [](Board& b) {
                // Returns a recorded failure as an object and raises nothing for it. The record is
                // copied out under the lock and turned into a Python object afterwards, so a later
                // load doesn't change an object already returned.
                return callLibrary([&] {
                    PatternFileFailure f{};
                    b.object().GetPatternFileFailure(&f);
                    return f;
                });
            },
            "Where the last load_pattern_file or load_display_description of the\n"
            "process stopped, as a dazzon.PatternFileFailure: its code, the line of\n"
            "the statement at fault and the logical cell when one is at fault. No\n"
            "board traffic.");
}

}  // namespace dazzon_py
