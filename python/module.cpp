// SPDX-License-Identifier: MIT
// The Python module dazzon: libdazzon for scripts.
#include <pybind11/pybind11.h>

#include "board_binding.h"
#include "constants.h"
#include "dazzon.h"
#include "errors.h"

namespace py = pybind11;

// The body runs once, when Python first imports the module; a C++ exception that leaves it makes
// the import fail.
PYBIND11_MODULE(dazzon, m) {
    // This text is what help(dazzon) shows. The ranges it promises are those checkedInt enforces:
    // 256 for a byte is reported as not in range(0, 256).
    m.doc() =
        "Drive a Dazzon Board LED display controller from Python.\n"
        "\n"
        "    import dazzon\n"
        "    with dazzon.Board().connect() as board:\n"
        "        print(board.firmware_version(), board.board_speed())\n"
        "\n"
        "Board wraps one libdazzon board object; its methods are the library's\n"
        "operations in snake_case. A failure raises dazzon.DazzonError (.code, a\n"
        "dazzon.RetCode such as dazzon.RC_FILE_OPEN, .name, .location); results\n"
        "are returned. An integer argument outside the range of the library's\n"
        "type for it (0-255 for a byte) raises ValueError naming the argument.\n"
        "LED map entry types are dazzon.LEDMAP_NO_LED to LEDMAP_THREE_LEDS\n"
        "(dazzon.LedMapType). The library's display description is process-wide\n"
        "and serves one thread at a time: every call of this module takes one\n"
        "lock, and lets other Python threads run while it waits on the board.";
    m.attr("__version__") = Dazzon::LibraryVersion();
    dazzon_py::defineConstants(m);
    dazzon_py::defineErrors(m);
    // Creates the Python class once and hands the same object to both calls below, so that each
    // adds to one class. A second py::class_ for the same C++ type would fail at import.
    py::class_<dazzon_py::Board> board(
        m, "Board",
        "One board object of libdazzon. Unconnected until connect(); close() (or\n"
        "the end of a with block) closes its device node.");
    dazzon_py::defineBoard(m, board);
    dazzon_py::defineBoardContent(m, board);
}
