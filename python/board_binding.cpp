// SPDX-License-Identifier: MIT
#include "board_binding.h"

#include <cstring>
#include <string>

#include "constants.h"
#include "item_buffers.h"

namespace py = pybind11;

namespace dazzon_py {
namespace {

// Gives Python a board class by turning each method call into one call on the wrapped Dazzon
// object. Python arguments are converted to fixed-width C values first, so one that fails to
// convert stops the method before the library runs. The library call then goes through attempt(),
// and check() or raiseMapFailure() turns a failed Outcome into an exception; plain queries without
// a result code use callLibrary() instead. Output lands in zeroed local buffers and is copied or
// moved into Python objects. defineBoard ties it together: it registers the two record types, then
// the methods that return them.
const uint32_t kBoardMemoryBytes = 0x20000;
// Counted in 16-bit words, so the buffer that buildLedMap hands to the library is 1536 x 2 = 3072
// bytes. Python gets all of it, however few cells the source defines.
const int32_t kBoardMapWords = 1536;

// strnlen stops at the first NUL or at size, whichever comes first, so a buffer the library filled
// without a terminator is still read within bounds. A buffer that starts with NUL gives an empty
// string.
std::string textUpToNul(const unsigned char* text, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(text),
                       strnlen(reinterpret_cast<const char*>(text), size));
}

// Plane, row and column counts already narrowed to bytes, in the form both LED map calls pass on
// to the library.
struct Geometry {
    unsigned char planes, rows, columns;
};

// A braced initializer is evaluated left to right, so planes is converted first, then rows, then
// columns; with several bad arguments the first in that order raises. Only the fit in a byte is
// settled here: 65 rows pass, and the limit of 64 is left to the library.
Geometry geometry(const IntArg& planes, const IntArg& rows, const IntArg& columns) {
    return Geometry{byteArg(planes, "planes"), byteArg(rows, "rows"), byteArg(columns, "columns")};
}

// The member pointer picks which version query runs, so product_version and api_version share the
// buffer handling. The text is read only after check() has let the result through, so a failed
// query never returns a half-filled buffer.
std::string shortVersion(Board& board, unsigned char (Dazzon::*query)(unsigned char*)) {
    // Zeroed so that text shorter than the buffer is followed by a NUL even if the query writes
    // none. The last byte is never read back, which limits the result to 15 characters.
    unsigned char text[16] = {};
    check(attempt(board, [&](Dazzon& d) { return (d.*query)(text); }));
    return textUpToNul(text, sizeof text - 1);
}

// Returns a py::str built by latin1Text rather than a std::string, because pybind11 decodes a
// std::string as UTF-8. The text comes from the board, and a lone byte such as 0xB5 is valid
// Latin-1 but would make the UTF-8 conversion raise.
py::str firmwareVersion(Board& board) {
    unsigned char text[256] = {};
    check(attempt(board, [&](Dazzon& d) { return d.GetFirmwareVersion(text); }));
    const std::string raw = textUpToNul(text, sizeof text - 1);
    return latin1Text(raw.data(), raw.size());
}

// Lets the library write straight into the storage of a new bytes object, which saves a second
// buffer and a copy. Filling a bytes object in place is allowed only while no other code holds a
// reference to it, so it must not be handed out before the read is done.
py::bytes readSram(Board& board, const IntArg& addressArg, const IntArg& lengthArg) {
    const auto address = checked<uint32_t>(addressArg, "address");
    const auto length = checked<uint32_t>(lengthArg, "length");
    // Looks at the length alone, to bound the allocation below. A length of exactly 0x20000
    // passes, and so does address 0x1FFFF with length 2: whether address plus length fits is for
    // the library to decide.
    if (length > kBoardMemoryBytes) {
        // More than the board holds: the library refuses the range before it
        // would look at a buffer, so none is allocated for it.
        check(attempt(board, [&](Dazzon& d) { return d.ReadSRAM(address, nullptr, length); }));
        // Reached only if the library reported success for the oversized length. It guarantees
        // that this branch never falls through to the allocation.
        throw py::value_error("read_sram: length above the board memory");
    }
    // A null source asks Python for a bytes object of this size with uninitialised contents, to be
    // filled in below.
    PyObject* raw = PyBytes_FromStringAndSize(nullptr, Py_ssize_t(length));
    // On failure Python has already set its own exception, such as MemoryError; error_already_set
    // picks that up and carries it through the C++ frames.
    if (raw == nullptr) throw py::error_already_set();
    // Takes over the one reference the allocation returned. If check() throws below, the
    // destructor releases the object; borrowing instead would add a second reference and leak it.
    py::bytes result = py::reinterpret_steal<py::bytes>(raw);
    auto* buffer = reinterpret_cast<unsigned char*>(PyBytes_AS_STRING(raw));
    // The storage starts with whatever was in memory, so it is cleared before the call. Any byte
    // the library leaves untouched then reaches Python as 0.
    std::memset(buffer, 0, length);
    check(attempt(board, [&](Dazzon& d) { return d.ReadSRAM(address, buffer, length); }));
    return result;
}

// Passes the library a pointer into the ItemBuffer, so that object has to stay alive until the
// attempt has returned. The address range is not checked here; the library's result reports a bad
// one.
void writeSram(Board& board, const IntArg& addressArg, py::handle data) {
    const auto address = checked<uint32_t>(addressArg, "address");
    ItemBuffer bytes(data, 1, "data");
    // The library takes a 32-bit length. Without this test a count of 4294967297 would narrow to
    // 1, and the call would write one byte and report success.
    if (bytes.count() > UINT32_MAX) throw py::value_error("data is larger than 4 GiB");
    const auto* p = static_cast<const unsigned char*>(bytes.data());
    const auto n = uint32_t(bytes.count());
    check(attempt(board, [&](Dazzon& d) { return d.WriteSRAM(address, p, n); }));
}

// Converts everything, then makes a single library call that both builds and sends the
// configuration. Numeric limits are left to that call: a refresh of 6000 passes the conversions
// here and is judged by the library.
void setDisplayConfig(Board& board, const IntArg& planesArg, const IntArg& rowsArg,
                      const IntArg& columnsArg, const IntArg& refreshArg,
                      const IntArg& transposeArg, const IntArg& digitBaseArg,
                      const IntArg& numDigitsArg, bool rgb, py::handle ledMap) {
    const Geometry g = geometry(planesArg, rowsArg, columnsArg);
    const auto refresh = checked<int32_t>(refreshArg, "refresh");
    const auto transpose = byteArg(transposeArg, "transpose");
    // Wider than a byte because it is a logical cell number, and a display may have up to 1536
    // cells.
    const auto digitBase = checked<int32_t>(digitBaseArg, "digit_base");
    const auto numDigits = byteArg(numDigitsArg, "num_digits");
    // Declared outside the condition so that a converted map lives until the function returns; the
    // map pointer below points into it. It stays empty for None, which an ItemBuffer held by value
    // could not express.
    std::unique_ptr<ItemBuffer> words;
    if (!ledMap.is_none()) words.reset(new ItemBuffer(ledMap, 2, "led_map"));
    // The count is in 16-bit words, not bytes, and the library takes it as a signed 32-bit number.
    // A larger count could turn negative in the cast below.
    if (words && words->count() > INT32_MAX) throw py::value_error("led_map is too long");
    // None becomes length 0 with a null pointer. A single-colour source for two cells with one LED
    // each has 2 x 5 = 10 words, so length is 10.
    const int32_t length = words ? int32_t(words->count()) : 0;
    const auto* map = words ? static_cast<const uint16_t*>(words->data()) : nullptr;
    Outcome outcome = attempt(board, [&](Dazzon& d) {
        return d.SetDisplayConfig(g.planes, g.rows, g.columns, refresh, transpose, digitBase,
                                  numDigits, rgb ? 1 : 0, length, map);
    });
    // Used in place of check() because a map error has a logical cell to report. The flag is false
    // for None and for an empty source, where there was no map entry that could be at fault.
    if (!outcome.ok) raiseMapFailure(outcome.failure, length > 0);
}

// Runs the library's map builder into a local buffer and returns the result. Colour mode is not an
// argument, so the source is read in the mode the library currently holds. Unlike in
// setDisplayConfig, None gets no special treatment: it goes to ItemBuffer like any other object.
py::tuple buildLedMap(Board& board, const IntArg& planesArg, const IntArg& rowsArg,
                      const IntArg& columnsArg, py::handle ledMap, const IntArg& transposeArg) {
    const Geometry g = geometry(planesArg, rowsArg, columnsArg);
    const auto transpose = byteArg(transposeArg, "transpose");
    ItemBuffer words(ledMap, 2, "led_map");
    if (words.count() > INT32_MAX) throw py::value_error("led_map is too long");
    const auto length = int32_t(words.count());
    const auto* source = static_cast<const uint16_t*>(words.data());
    // Cleared first so that words the library does not set read as 0 in the returned array instead
    // of as stack contents.
    uint16_t boardMap[kBoardMapWords] = {};
    int32_t cellsDefined = 0;
    Outcome outcome = attempt(board, [&](Dazzon& d) {
        return d.BuildLedMap(g.planes, g.rows, g.columns, length, source, boardMap, &cellsDefined,
                             transpose);
    });
    if (!outcome.ok) raiseMapFailure(outcome.failure, length > 0);
    // sizeof gives the full 3072 bytes because boardMap is an array here; moved behind a pointer
    // parameter it would give the size of the pointer.
    py::bytes raw(reinterpret_cast<const char*>(boardMap), sizeof boardMap);
    // array('H') reads the bytes as 16-bit words in the machine's own byte order, the order they
    // were stored in, so the values survive unchanged. The result has 3072 / 2 = 1536 items and
    // owns its copy, so it outlives the local buffer.
    py::object map = py::module_::import("array").attr("array")("H", raw);
    return py::make_tuple(map, cellsDefined);
}

// Shared by the commands whose only argument is a plane; the member pointer selects which one is
// sent. The conversion only makes the plane a byte: plane 3 on a three-plane setup gets through
// and comes back from the library as an error.
void planeCommand(Board& board, unsigned char (Dazzon::*command)(unsigned char),
                  const IntArg& planeArg) {
    const auto plane = byteArg(planeArg, "plane");
    check(attempt(board, [&](Dazzon& d) { return (d.*command)(plane); }));
}

// The three-byte counterpart of planeCommand, for starting a sequence and for naming the next one.
// Sequence 16 fits in a byte, so the limit of 15 is enforced by the library's result, not here.
void sequenceCommand(Board& board,
                     unsigned char (Dazzon::*command)(unsigned char, unsigned char, unsigned char),
                     const IntArg& planeArg, const IntArg& sequenceArg, const IntArg& optionArg) {
    const auto plane = byteArg(planeArg, "plane");
    const auto sequence = byteArg(sequenceArg, "sequence");
    const auto option = byteArg(optionArg, "option");
    check(attempt(board, [&](Dazzon& d) { return (d.*command)(plane, sequence, option); }));
}

using Status = _DisplayStatusStruct;

// The board's ten status bytes in reply order.
unsigned char Status::*const kStatusBytes[10] = {
    &Status::statusByte0, &Status::statusByte1, &Status::statusByte2, &Status::statusByte3,
    &Status::statusByte4, &Status::statusByte5, &Status::statusByte6, &Status::statusByte7,
    &Status::statusByte8, &Status::statusByte9};

// Supplies both the attribute names and the labels in the repr, so the two cannot drift apart.
// Index 3 gives "status_byte3".
std::string statusByteName(int i) { return "status_byte" + std::to_string(i); }

std::string statusRepr(const Status& s) {
    std::string text = "DisplayStatus(";
    for (int i = 0; i < 10; ++i) {
        // The byte is promoted to int for to_string, so 65 prints as "65" and not as "A". The
        // trailing comma is fine because cells_defined always follows the last byte.
        text += statusByteName(i) + "=" + std::to_string(s.*kStatusBytes[i]) + ", ";
    }
    return text + "cells_defined=" + std::to_string(s.numLogicalCellsDefined) +
           ", patterns_that_fit=" + std::to_string(s.maxNumPatterns) + ")";
}

// Compares member by member, since a memcmp of the whole struct would also compare any padding,
// whose contents are not defined.
bool sameStatus(const Status& a, const Status& b) {
    for (auto byte : kStatusBytes) {
        if (a.*byte != b.*byte) return false;
    }
    return a.numLogicalCellsDefined == b.numLogicalCellsDefined &&
           a.maxNumPatterns == b.maxNumPatterns;
}

// No constructor is bound, so scripts can get a record from display_status() but cannot make one,
// and its fields are read-only. Defining __eq__ without __hash__ makes pybind11 mark the type
// unhashable, so records cannot serve as set members or dictionary keys.
void defineDisplayStatus(py::module_& m) {
    py::class_<Status> status(
        m, "DisplayStatus",
        "A display plane's status as display_status() read it: the board's ten\n"
        "status bytes, raw (the library gives them no meaning; the virtual board's\n"
        "are in vboard-run(1)), and two numbers of the library's own state that\n"
        "the record carries between them.");
    for (int i = 0; i < 10; ++i) {
        const std::string doc = "Byte " + std::to_string(i) +
                                " of the board's status reply, raw: what it means is the "
                                "board's.";
        // pybind11 keeps its own copies of the name and the doc text, so both temporary strings
        // may go away at the end of each pass.
        status.def_readonly(statusByteName(i).c_str(), kStatusBytes[i], doc.c_str());
    }
    const char cellsDoc[] =
        "The logical cells the current LED map defines (the library's own count,\n"
        "the bound of pattern cells), not a byte of the reply.";
    const char patternsDoc[] =
        "The number of patterns that fit in board memory (at most 255; the\n"
        "library's own count), not a byte of the reply.";
    status.def_readonly("cells_defined", &Status::numLogicalCellsDefined, cellsDoc)
        .def_readonly("patterns_that_fit", &Status::maxNumPatterns, patternsDoc)
        // The names of the header's fields, which scripts may use.
        .def_readonly("num_logical_cells_defined", &Status::numLogicalCellsDefined, cellsDoc)
        .def_readonly("max_num_patterns", &Status::maxNumPatterns, patternsDoc)
        .def_property_readonly(
            "status_bytes",
            [](const Status& s) {
                char bytes[10];
                // Gathers the bytes through the table because the struct has them as separate
                // members; the table's order is what makes this the reply order. The bytes object
                // is built with an explicit length, so a zero byte in the middle does not cut it
                // short.
                for (int i = 0; i < 10; ++i) bytes[i] = char(s.*kStatusBytes[i]);
                return py::bytes(bytes, sizeof bytes);
            },
            "The ten status bytes in reply order, as bytes.")
        .def("__eq__", &sameStatus, py::is_operator())
        .def("__repr__", &statusRepr);
}

// The display description's fields, named as the header names them in
// snake_case.
struct DescriptionField {
    // Serves as the Python attribute name and as the label in the repr.
    const char* name;
    // Widening to long long gives fields of different integer types one accessor signature, so
    // they fit in one table. The table's lambdas capture nothing, which is what lets them convert
    // to this plain function pointer.
    long long (*value)(const DisplayDescription&);
    const char* doc;
};

using Description = DisplayDescription;

// clang-format off
const DescriptionField kDescriptionFields[] = {
    {"planes", [](const Description& d) -> long long { return d.planes; },
     "Display planes: plane numbers below it."},
    {"rows", [](const Description& d) -> long long { return d.rows; }, "Rows per plane."},
    {"columns", [](const Description& d) -> long long { return d.columns; }, "Columns per plane."},
    {"rgb_mode", [](const Description& d) -> long long { return d.rgbMode; },
     "0 single colour, 1 RGB (3 bytes a cell)."},
    {"max_logical_cells", [](const Description& d) -> long long { return d.maxLogicalCells; },
     "Rows x columns: LED map cells below it."},
    {"num_logical_cells_defined",
     [](const Description& d) -> long long { return d.numLogicalCellsDefined; },
     "Cells the LED map defines: pattern cells below it."},
    {"pattern_size", [](const Description& d) -> long long { return d.patternSize; },
     "Bytes in one pattern record."},
    {"max_num_patterns", [](const Description& d) -> long long { return d.maxNumPatterns; },
     "Pattern numbers below it (at most 255)."},
    {"digit_base", [](const Description& d) -> long long { return d.digitBase; },
     "The logical cell where digit 0 begins."},
    {"num_digits", [](const Description& d) -> long long { return d.numDigits; },
     "Seven-segment digits: digit indices below it."},
    {"refresh_rate_scaled", [](const Description& d) -> long long { return d.refreshRateScaled; },
     "The refresh rate / 500 as sent (2-10)."},
    {"transpose", [](const Description& d) -> long long { return d.transpose; },
     "Bit 0 of transpose: rows and columns exchanged in the LED map."},
};
// clang-format on

void defineDisplayDescription(py::module_& m) {
    // The properties, equality and repr all walk kDescriptionFields, so a new row there extends
    // all three at once. As with DisplayStatus, no constructor is bound.
    py::class_<Description> description(
        m, "DisplayDescription",
        "The display description every content operation takes its limits from, as\n"
        "Board.display_description() read it: what the last configuration of the\n"
        "process (through any board object, or a pattern file) set, and before any\n"
        "the values at library load (3 planes of 16 x 16, single colour, 256 cells,\n"
        "256-byte patterns, 255 patterns, no digits, refresh 2, transpose 1).");
    for (const DescriptionField& field : kDescriptionFields) {
        // The getter outlives this loop, but field refers to an element of a namespace-scope
        // array, so the captured reference stays valid. Changing the loop variable to a copy would
        // leave the getters with a dangling reference.
        description.def_property_readonly(
            field.name, [&field](const Description& d) { return field.value(d); }, field.doc);
    }
    description
        .def(
            "__eq__",
            [](const Description& a, const Description& b) {
                for (const DescriptionField& field : kDescriptionFields) {
                    if (field.value(a) != field.value(b)) return false;
                }
                return true;
            },
            py::is_operator())
        .def("__repr__", [](const Description& d) {
            std::string text = "DisplayDescription(";
            for (const DescriptionField& field : kDescriptionFields) {
                // Comparing addresses singles out the first row, which gets no separator: the text
                // starts "DisplayDescription(planes=3, rows=16".
                if (&field != kDescriptionFields) text += ", ";
                text += std::string(field.name) + "=" + std::to_string(field.value(d));
            }
            return text + ")";
        });
}

}  // namespace

// Returns a snapshot by value, so a later configuration does not change a description already
// held. It does no error translation itself; display_description wraps it in callLibrary for that.
DisplayDescription libraryDescription(Dazzon& object) {
    // It fails only for a null pointer.
    DisplayDescription description{};
    // The result code can be dropped because the address of a local variable is never null.
    object.GetDisplayDescription(&description);
    return description;
}

// Adds the methods to a class object the caller has already created.
void defineBoard(py::module_& m, py::class_<Board>& board) {
    // Both record types are registered before the methods that return them, so that pybind11 can
    // put their Python names, not the C++ ones, into the generated signatures.
    defineDisplayStatus(m);

    defineDisplayDescription(m);

    board.def(py::init<>(), "An unconnected board object; connect() reaches a board.");
    defineConnection(m, board);
    board
        // Board information
        .def(
            "product_version", [](Board& b) { return shortVersion(b, &Dazzon::GetProductVersion); },
            "The product version text (\"2\"); no board traffic.")
        .def(
            "api_version", [](Board& b) { return shortVersion(b, &Dazzon::GetAPIVersion); },
            "The programming interface version text (\"12\"); no board traffic.")
        .def("firmware_version", &firmwareVersion,
             "The firmware version text the board returns (command 10), decoded as\n"
             "Latin-1. Raises DazzonError with the transport's codes.")
        .def(
            "dip_switches",
            [](Board& b) {
                unsigned char switches = 0;
                check(attempt(b, [&](Dazzon& d) { return d.GetDIPSwitches(&switches); }));
                return int(switches);
            },
            "The board's DIP switch byte (command 12). Raises DazzonError:\n"
            "RC_BAD_LENGTH for a reply without the byte, transport codes.")
        .def(
            "board_speed",
            [](Board& b) {
                // Starts as unknown so that speedObject has a defined value to translate even if
                // the call leaves the variable alone.
                USBBoardSpeed speed = USB_SPEED_UNKNOWN;
                check(attempt(b, [&](Dazzon& d) { return d.GetBoardSpeed(&speed); }));
                return speedObject(speed);
            },
            "The USB speed found when connecting, a dazzon.Speed (UNKNOWN when not\n"
            "connected).")

        // Board memory
        .def("read_sram", &readSram, py::arg("address"), py::arg("length"),
             "Reads length bytes of board memory from address (the range must end at\n"
             "or below 0x20000) in commands of up to 250 (high speed) or 58 bytes that\n"
             "never cross a 16 KiB page. Returns bytes. Raises DazzonError:\n"
             "RC_SRAM_ADDRESS, RC_BAD_REPLY_LENGTH, transport codes.")
        .def("write_sram", &writeSram, py::arg("address"), py::arg("data"),
             "Writes data (a buffer of bytes or a sequence of ints 0-255) at address,\n"
             "from 0x4000 up to 0x20000, in commands of up to 247 or 55 bytes that never\n"
             "cross a page. A failing command ends the transfer; earlier pieces stay\n"
             "written. Raises DazzonError: RC_SRAM_ADDRESS, transport codes.")
        .def(
            "lookup_pattern_address",
            [](Board& b, const IntArg& patternArg) {
                // Any number from 0 to 255 fits here; whether such a pattern exists is not tested
                // before the call.
                const auto pattern = byteArg(patternArg, "pattern");
                uint32_t address = 0;
                check(attempt(
                    b, [&](Dazzon& d) { return d.LookupPatternAddress(pattern, &address); }));
                return address;
            },
            py::arg("pattern"),
            "The board memory address of a pattern's record, read from the board's\n"
            "pattern address table at 0x8C00 + 3 x pattern (one read command).")

        // Display configuration
        .def(
            "display_description",
            [](Board& b) { return callLibrary([&] { return libraryDescription(b.object()); }); },
            "The library-wide display description as a dazzon.DisplayDescription: the\n"
            "limits every content operation takes (planes, cells, colour mode, digits,\n"
            "pattern size, number of patterns). Needs no connection; no board traffic.\n"
            "Every board object of the process sees the same.")
        .def("set_display_config", &setDisplayConfig, py::arg("planes"), py::arg("rows"),
             py::arg("columns"), py::arg("refresh") = 1000, py::arg("transpose") = 0,
             py::arg("digit_base") = 0, py::arg("num_digits") = 0, py::arg("rgb") = false,
             py::arg("led_map") = py::none(),
             "Describes the displays: planes 1-3, rows and columns 1-64 (rows x columns\n"
             "at most 1536), refresh 1000-5000, transpose, digit_base (the logical cell\n"
             "where digit 0 begins) and num_digits for the seven-segment digits, rgb\n"
             "for RGB mode (at most 512 cells). led_map is the LED map source: 16-bit\n"
             "words (any buffer of 2-byte integers, or a sequence of ints), per cell an\n"
             "entry of 5 words (11 in RGB mode): cell, type (0 no LED, 1 one, 2 and 3\n"
             "RGB only), then plane, row, column per LED. None passes a map of length\n"
             "0, which the library refuses (RC_MAP_TRUNCATED). Builds the board LED\n"
             "map, writes it at 0x8000 and sends command 70; the limits it sets hold\n"
             "for every board object of the process.\n"
             "Raises DazzonError: RC_BAD_PLANES, RC_BAD_ROWS, RC_BAD_COLUMNS,\n"
             "RC_TOO_MANY_CELLS, RC_BAD_REFRESH, the LED map codes (the message and\n"
             ".location name the logical cell), memory and transport codes.")

        // Display planes
        .def(
            "test_displays",
            [](Board& b) { check(attempt(b, [](Dazzon& d) { return d.TestDisplays(); })); },
            "Runs the board's display test (command 80).")
        .def(
            "enable_display",
            [](Board& b, const IntArg& p) { planeCommand(b, &Dazzon::EnableDisplay, p); },
            py::arg("plane"),
            "Switches a plane on (command 72). A plane not below the configured\n"
            "planes: RC_OUT_OF_RANGE, nothing sent.")
        .def(
            "disable_display",
            [](Board& b, const IntArg& p) { planeCommand(b, &Dazzon::DisableDisplay, p); },
            py::arg("plane"),
            "Switches a plane off (command 71); RC_OUT_OF_RANGE as enable_display.")
        .def(
            "fade_display",
            [](Board& b, const IntArg& p) { planeCommand(b, &Dazzon::FadeDisplay, p); },
            py::arg("plane"), "Fades a plane (command 73); RC_OUT_OF_RANGE as enable_display.")
        .def(
            "clear_display",
            [](Board& b, const IntArg& p) { planeCommand(b, &Dazzon::ClearDisplay, p); },
            py::arg("plane"), "Clears a plane (command 75); RC_OUT_OF_RANGE as enable_display.")
        .def(
            "stop_sequence",
            [](Board& b, const IntArg& p) { planeCommand(b, &Dazzon::StopSequence, p); },
            py::arg("plane"),
            "Stops a plane's sequence and forgets the next one (command 79);\n"
            "RC_OUT_OF_RANGE as enable_display.")
        .def(
            "select_pattern",
            [](Board& b, const IntArg& planeArg, const IntArg& patternArg) {
                // Both numbers are converted before anything is sent, the plane first. The pair of
                // arguments fits neither planeCommand nor sequenceCommand, so the call is written
                // out here.
                const auto plane = byteArg(planeArg, "plane");
                const auto pattern = byteArg(patternArg, "pattern");
                check(attempt(b, [&](Dazzon& d) { return d.SelectPattern(plane, pattern); }));
            },
            py::arg("plane"), py::arg("pattern"),
            "Shows a pattern on a plane (command 76). Raises DazzonError:\n"
            "RC_OUT_OF_RANGE (plane), RC_PATTERN_NUMBER (not below the number of\n"
            "patterns that fit).")
        .def(
            "start_sequence",
            [](Board& b, const IntArg& plane, const IntArg& sequence, const IntArg& option) {
                sequenceCommand(b, &Dazzon::StartSequence, plane, sequence, option);
            },
            py::arg("plane"), py::arg("sequence"), py::arg("option"),
            "Starts sequence 0-15 on a plane (command 77); option goes to the board as\n"
            "is (the demonstration passes 255 for an endless loop). RC_OUT_OF_RANGE\n"
            "for the plane or the sequence.")
        .def(
            "set_next_sequence",
            [](Board& b, const IntArg& plane, const IntArg& sequence, const IntArg& option) {
                sequenceCommand(b, &Dazzon::SetNextSequence, plane, sequence, option);
            },
            py::arg("plane"), py::arg("sequence"), py::arg("option"),
            "Names the sequence to run next on a plane (command 78); checks as\n"
            "start_sequence.")
        .def(
            "display_status",
            [](Board& b, const IntArg& planeArg) {
                const auto plane = byteArg(planeArg, "plane");
                // Zeroed before the call and returned by value, so Python owns a separate record.
                // It does not follow later changes on the board; a fresh view needs another call.
                _DisplayStatusStruct status{};
                check(attempt(b, [&](Dazzon& d) { return d.GetDisplayStatus(plane, &status); }));
                return status;
            },
            py::arg("plane"),
            "Reads a plane's status (command 74) as a dazzon.DisplayStatus. Raises\n"
            "DazzonError: RC_OUT_OF_RANGE, RC_BAD_LENGTH (a reply not of 10 bytes),\n"
            "transport codes.");

    // The error record, for code that wants the library's own view of it.
    board
        .def(
            "last_error",
            [](Board& b) { return callLibrary([&] { return int(b.object().GetLastError()); }); },
            "The code of the object's most recent failure (0 if none); success never\n"
            "clears it. A failure also raises DazzonError, so this is seldom needed.")
        .def(
            "clear_errors", [](Board& b) { callLibrary([&] { b.object().ClearErrors(); }); },
            "Sets the last error to 0 and error_location to 0.")
        .def_property_readonly(
            "error_location",
            [](Board& b) { return callLibrary([&] { return b.object().errorLocation; }); },
            "The object's errorLocation: the pattern file line of the last failure while\n"
            "loading, or the logical cell at fault after an LED map error.")
        .def("build_led_map", &buildLedMap, py::arg("planes"), py::arg("rows"), py::arg("columns"),
             py::arg("led_map"), py::arg("transpose") = 0,
             "Checks an LED map source (as set_display_config takes it, in the current\n"
             "colour mode) and returns (board_map, cells_defined): the 1536-word board\n"
             "LED map as array('H') and the highest cell named + 1. No board traffic.\n"
             "Raises DazzonError with the LED map codes; the message and .location\n"
             "name the logical cell.");
}

}  // namespace dazzon_py
