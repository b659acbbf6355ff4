// SPDX-License-Identifier: MIT
// dazzon.Board's connection (connect, open_board, open_usb_board, close),
// probing (probe_board, dazzon.BoardProbe) and, when no board could be
// taken, why: the boards that are there, probed, and what to do about them.
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "board_binding.h"
#include "constants.h"

#ifndef DAZZON_ACCESS_GROUP
#error "the build passes the group of the udev rule as DAZZON_ACCESS_GROUP"
#endif

namespace py = pybind11;

namespace dazzon_py {
namespace {

// Exclusive end of the scan in presentCandidates(), so a search without a given number probes 0 to
// 7.
const unsigned kBoardNumbers = 8;

// One board number's probe, with the number it was taken at.
struct ProbedBoard {
    unsigned board;
    BoardProbe probe;
};

// For a board that is present, these are the conditions whyUnusable() tests one by one, and it
// returns an empty clause exactly when this returns true. Change the two together, or
// BoardProbe.usable and the text of a connection error will disagree.
bool usable(const BoardProbe& p) {
    return p.present && p.isDazzon && p.speed != USB_SPEED_UNKNOWN && p.nodeOpens;
}

// What a connection looks for.
struct Wanted {
    // The kind decides how value is read: a board number, a switch address, or nothing at all for
    // anyBoard, where callers put 0.
    enum Kind { anyBoard, number, switchAddress } kind;
    unsigned int value;
};

// The text is made to follow "no ", "no usable " or "connecting to " in raiseConnectFailure(), so
// it has no article: number 3 gives "Dazzon Board number 3".
std::string wantedText(const Wanted& w) {
    switch (w.kind) {
    case Wanted::anyBoard: break;
    case Wanted::number: return "Dazzon Board number " + std::to_string(w.value);
    case Wanted::switchAddress:
        return "Dazzon Board with switch address " + std::to_string(w.value);
    }
    return "Dazzon Board";
}

// Nonzero means opened. The anyBoard case leaves the switch and reaches the last return, which
// also gives the function a result on every path.
unsigned char openWanted(Dazzon& object, const Wanted& w) {
    switch (w.kind) {
    case Wanted::anyBoard: break;
    case Wanted::number: return object.OpenBoard(w.value);
    case Wanted::switchAddress: return object.OpenUSBBoard(w.value);
    }
    return object.OpenBoard(DAZZON_ANY_BOARD);
}

// Init and InitUSBBoard stop planes 0 to 2 whatever the configuration, and
// so fail on the first plane that a configuration of fewer planes leaves
// out: connect() stops the configured ones only.
unsigned char stopConfiguredPlanes(Dazzon& object) {
    // The plane count comes from the library's current description, so with one configured plane
    // only StopSequence(0) is called.
    const unsigned char planes = libraryDescription(object).planes;
    for (unsigned char plane = 0; plane < planes; ++plane) {
        // Returning at the first refusal means no later call on the object can replace the code
        // and location that connectBoard() reads next.
        if (!object.StopSequence(plane)) return 0;
    }
    return 1;
}

// Holds plain C++ data only, because it is filled inside callLibrary() while the GIL is released.
// The Python texts and the exception are made from it later, in raiseNotConnected().
struct ConnectOutcome {
    Outcome outcome{true, {RC_OK, 0}};
    // The boards that were there, when the connection took none of them.
    std::vector<ProbedBoard> present;
};

// The boards a failed connection could have taken, probed: only the number
// asked for, or all of them.
std::vector<ProbedBoard> presentCandidates(Dazzon& object, const Wanted& w) {
    std::vector<ProbedBoard> present;
    // Number 3 gives the range 3 to 4, end excluded, so one probe. A switch address gives 0 to 8
    // like anyBoard, because the address says nothing about the board number it is found at.
    const unsigned first = w.kind == Wanted::number ? w.value : 0;
    const unsigned end = w.kind == Wanted::number ? w.value + 1 : kBoardNumbers;
    for (unsigned n = first; n < end; ++n) {
        ProbedBoard b{n, {}};
        // Numbers whose probe fails or finds nothing are left out. An empty result therefore
        // leaves the error without any reasons, which raiseConnectFailure() words as "was found"
        // rather than "no usable".
        if (object.ProbeBoard(n, &b.probe) && b.probe.present) present.push_back(b);
    }
    return present;
}

// The text must end in a NUL, since its length is measured here.
py::str driverText(const char* text) { return latin1Text(text, std::strlen(text)); }

// Python's repr quotes the text and escapes control characters, so odd bytes in a driver attribute
// cannot break up the message. It makes Python objects, so the GIL must be held.
std::string reprOf(const char* text) { return py::repr(driverText(text)).cast<std::string>(); }

// Why a board that is there could not be taken, as a clause; empty for a
// usable one. Permission denied, the common case, says what to do.
std::string whyUnusable(const ProbedBoard& b) {
    // The order of the tests matters: the node is tried only for a Dazzon Board with a known
    // speed, so nodeOpens and openErrno mean something only once the product and speed tests have
    // passed.
    const BoardProbe& p = b.probe;
    const std::string node = p.node;
    const std::string board = "board " + std::to_string(b.board) + " (" + node + ")";
    if (!p.isDazzon) return board + " is " + reprOf(p.product) + ", not a Dazzon Board";
    if (p.speed == USB_SPEED_UNKNOWN) {
        return board + " has the USB speed " + reprOf(p.speedText) +
               ", neither full speed (12) nor high speed (480)";
    }
    if (p.nodeOpens) return "";
    switch (p.openErrno) {
    case EACCES:
    case EPERM:
        // DAZZON_ACCESS_GROUP is joined to its neighbours as adjacent string literals, so the
        // build must define it with its quotes.
        return "permission denied on " + node +
               " (install the udev rule shipped in package libdazzon1 and replug the board, "
               "or join the group " DAZZON_ACCESS_GROUP " and log in again)";
    case ENOENT:
        return "the device node " + node + " of board " + std::to_string(b.board) +
               " is missing (replug the board: udev makes the node)";
    default: break;
    }
    // Any other errno is worded by the system, after the node's path.
    return node + " does not open: " + std::strerror(p.openErrno);
}

// Runs after callLibrary() has returned, because whyUnusable() and the exception need the GIL.
[[noreturn]] void raiseNotConnected(const ConnectOutcome& c, const Wanted& w) {
    std::string why;
    int openErrno = 0;
    for (const ProbedBoard& b : c.present) {
        const std::string clause = whyUnusable(b);
        // A usable board has no clause. It can be in the list when a switch address was asked for
        // and this board has a different one.
        if (clause.empty()) continue;
        why += (why.empty() ? "" : "; ") + clause;
        // Python's single .errno takes the first nonzero value. A board of another product has 0
        // here, so it does not hide the EACCES of a board after it.
        if (openErrno == 0) openErrno = b.probe.openErrno;
    }
    raiseConnectFailure(c.outcome.failure.code, wantedText(w), why, openErrno);
}

// Connects as the library's OpenBoard or OpenUSBBoard does, then, if asked,
// stops the configured planes. A failed connection leaves the board
// unconnected, even where a node was opened before stopping failed.
py::object connectBoard(py::object self, const Wanted& w, bool stop) {
    // The cast needs the GIL, so it is done before callLibrary(). The caller's self keeps the
    // Board alive while the GIL is released.
    Board& board = self.cast<Board&>();
    // Opening, stopping, reading the code and probing share one hold of the library lock. Split
    // into several calls, another thread could use the library between the failure and the reading
    // of its code.
    ConnectOutcome c = callLibrary([&]() -> ConnectOutcome {
        ConnectOutcome result;
        BoundDazzon& object = board.object();
        // OpenUSBBoard leaves an earlier code when no board matches.
        object.ClearErrors();
        const bool opened = openWanted(object, w) != 0;
        // Without stop, an opened board is a success at once and StopSequence is not called. The
        // result returned here still has its initial outcome, which is success.
        if (opened && (!stop || stopConfiguredPlanes(object))) return result;
        // The code and location are copied out before renew(), and the object reference is not
        // used after it: the probing below asks the board for its object again.
        result.outcome = Outcome{false, {int32_t(object.GetLastError()), object.errorLocation}};
        board.renew();
        // A number out of range is refused before any board is looked at.
        if (!opened && result.outcome.failure.code != RC_OUT_OF_RANGE) {
            // Reached only when nothing was opened. If the board opened but stopping its planes
            // failed, the code alone explains the failure and the list stays empty.
            result.present = presentCandidates(board.object(), w);
        }
        return result;
    });
    // Raised out here, with the GIL held again and the library lock let go.
    if (!c.outcome.ok) raiseNotConnected(c, w);
    return self;
}

// Only the conversion to unsigned int happens here. An address above 7 that fits goes on to
// OpenUSBBoard, which refuses it with RC_OUT_OF_RANGE.
Wanted bySwitchAddress(const IntArg& address) {
    return Wanted{Wanted::switchAddress, checked<unsigned int>(address, "switch_address")};
}

// The optional is tested for presence, not for its value: switch_address=0 looks for a board with
// address 0, while None takes any board.
py::object connect(py::object self, const std::optional<IntArg>& switchAddress) {
    const Wanted w = switchAddress ? bySwitchAddress(*switchAddress) : Wanted{Wanted::anyBoard, 0};
    return connectBoard(self, w, true);
}

// As in connect(), 0 is a real choice: open_board(0) tries board 0 only, and None searches.
py::object openBoard(py::object self, const std::optional<IntArg>& number) {
    const Wanted w = number ? Wanted{Wanted::number, checked<unsigned int>(*number, "board")}
                            : Wanted{Wanted::anyBoard, 0};
    return connectBoard(self, w, false);
}

void close(Board& board) {
    // Close() and renew() share one hold of the lock, so no other thread's call can find the
    // object between the two.
    callLibrary([&] {
        board.object().Close();
        board.renew();
    });
}

// The number is converted before the library is called. The lambda fills b.probe in place, and
// check() sees the outcome before b is returned.
ProbedBoard probeBoard(Board& board, const IntArg& numberArg) {
    ProbedBoard b{checked<unsigned int>(numberArg, "board"), {}};
    check(attempt(board, [&](Dazzon& d) { return d.ProbeBoard(b.board, &b.probe); }));
    return b;
}

// Looks the number up in Python's errno.errorcode, so on Linux 13 becomes "errno.EACCES". A number
// without a name there is written in digits, and 0, meaning no error, is not looked up.
std::string errnoText(int number) {
    if (number == 0) return "0";
    py::object names = py::module_::import("errno").attr("errorcode");
    py::object name = names.attr("get")(number);
    return name.is_none() ? std::to_string(number) : "errno." + name.cast<std::string>();
}

std::string flag(unsigned char value) { return value ? "True" : "False"; }

// Texts go through reprOf(), so they appear quoted, as in node='/dev/Kelvo_0'. The speed's name
// comes from its Python enum member, so defineConstants() must have run.
std::string probeRepr(const ProbedBoard& b) {
    const BoardProbe& p = b.probe;
    return "BoardProbe(board=" + std::to_string(b.board) + ", node=" + reprOf(p.node) +
           ", present=" + flag(p.present) + ", product=" + reprOf(p.product) +
           ", is_dazzon=" + flag(p.isDazzon) + ", speed=Speed." +
           speedObject(p.speed).attr("name").cast<std::string>() +
           ", speed_text=" + reprOf(p.speedText) + ", node_opens=" + flag(p.nodeOpens) +
           ", open_errno=" + errnoText(p.openErrno) + ")";
}

// No constructor is bound, so Python code cannot make a BoardProbe itself and gets one from
// probe_board().
void defineBoardProbe(py::module_& m) {
    py::class_<ProbedBoard>(
        m, "BoardProbe",
        "What Board.probe_board() found at one board number, without connecting.\n"
        "The texts are the driver's attributes as read (at most 128 bytes, decoded\n"
        "as Latin-1), cut at the first line end; empty when the attribute is\n"
        "missing. The node is tried only for a board of this kind with a known\n"
        "speed: elsewhere node_opens is False and open_errno 0.")
        .def_property_readonly(
            "board", [](const ProbedBoard& b) { return b.board; }, "The board number probed.")
        .def_property_readonly(
            "present", [](const ProbedBoard& b) { return b.probe.present != 0; },
            "The driver has a product attribute at this number.")
        .def_property_readonly(
            "is_dazzon", [](const ProbedBoard& b) { return b.probe.isDazzon != 0; },
            "The product attribute begins \"Dazzon Board\".")
        .def_property_readonly(
            "speed", [](const ProbedBoard& b) { return speedObject(b.probe.speed); },
            "The dazzon.Speed the speed attribute names; UNKNOWN when it is missing or\n"
            "names another speed.")
        .def_property_readonly(
            "node_opens", [](const ProbedBoard& b) { return b.probe.nodeOpens != 0; },
            "The device node opened read-write (and was closed again).")
        .def_property_readonly(
            "open_errno", [](const ProbedBoard& b) { return b.probe.openErrno; },
            "The errno of the open that failed (errno.EACCES: permission denied,\n"
            "errno.ENOENT: no node), else 0.")
        .def_property_readonly(
            "node", [](const ProbedBoard& b) { return driverText(b.probe.node); },
            "The device node's path, \"/dev/Kelvo_N\".")
        .def_property_readonly(
            "product", [](const ProbedBoard& b) { return driverText(b.probe.product); },
            "The product attribute's text.")
        .def_property_readonly(
            "speed_text", [](const ProbedBoard& b) { return driverText(b.probe.speedText); },
            "The speed attribute's text (\"480\", \"12\", ...).")
        .def_property_readonly(
            "usable", [](const ProbedBoard& b) { return usable(b.probe); },
            "The board is one that connect() and open_board() would take: a Dazzon\n"
            "Board of a known speed whose node opens.")
        .def("__repr__", &probeRepr);
}

}  // namespace

// The size is passed in, so a NUL inside the text is kept. Each byte becomes the character of the
// same number: 0xE9 gives U+00E9.
py::str latin1Text(const char* text, std::size_t size) {
    // Latin-1 keeps every byte the driver or the board gives.
    PyObject* decoded = PyUnicode_DecodeLatin1(text, Py_ssize_t(size), nullptr);
    if (decoded == nullptr) throw py::error_already_set();
    // The decoder returns a new reference, so it is stolen: borrowing would add a second count and
    // leak the string.
    return py::reinterpret_steal<py::str>(decoded);
}

void defineConnection(py::module_& m, py::class_<Board>& board) {
    // Comes before probe_board is bound, because pybind11 writes a function's signature when it is
    // defined and can use the Python name only of a type it already knows.
    defineBoardProbe(m);

    // Methods that return the board take self as a py::object and hand that same object back, so
    // chained calls and with blocks work on the caller's board and not on a copy.
    board
        .def("connect", &connect, py::arg("switch_address") = py::none(),
             "Connects to the lowest-numbered board (0 to 7) that names itself \"Dazzon\n"
             "Board\", has a known USB speed and opens, or with switch_address to the\n"
             "first board whose DIP switch address (switch byte AND 7) equals it\n"
             "(command 12 to each candidate); then stops the sequences on the planes\n"
             "the process has configured (command 79 for each; planes 0 to 2 before\n"
             "any configuration), so that connecting again after a configuration of\n"
             "fewer planes works. Returns the board, so that\n"
             "`with dazzon.Board().connect() as board:` works.\n"
             "Raises DazzonError when no board is found, for a switch address above 7\n"
             "(RC_OUT_OF_RANGE) or when stopping the sequences fails. When no board can\n"
             "be taken, the error (code 0, or what a failed switch query left) says why\n"
             "for each board that is there (permission denied on its node, with what to\n"
             "do; the node missing; an unknown speed; another product), and .errno is\n"
             "the errno of a node that did not open (errno.EACCES when permission was\n"
             "denied), else None. A failed connection leaves the board unconnected.")
        .def("open_board", &openBoard, py::arg("board") = py::none(),
             "Connects to board 0-7, or with None to the lowest-numbered usable one (as\n"
             "connect() searches), without stopping its sequences: it sends no\n"
             "command, so what the board shows goes on. Returns the board. Raises\n"
             "DazzonError when the board cannot be taken, saying why as connect() does,\n"
             "and for a number above 7 (RC_OUT_OF_RANGE); the board is then left\n"
             "unconnected.")
        .def(
            "open_usb_board",
            [](py::object self, const IntArg& address) {
                return connectBoard(self, bySwitchAddress(address), false);
            },
            py::arg("switch_address"),
            "As connect(switch_address), but stops no sequence: it sends command 12\n"
            "to each candidate only. Returns the board. Raises DazzonError as\n"
            "connect(switch_address) does.")
        .def("probe_board", &probeBoard, py::arg("board"),
             "Says what board number 0-7 holds without connecting, as a\n"
             "dazzon.BoardProbe: reads its product and speed attributes and, only where\n"
             "they name a usable board, opens the device node read-write and closes it\n"
             "again. No board command is sent, this object is unchanged and nothing\n"
             "stays open. Raises DazzonError: RC_OUT_OF_RANGE (number above 7).")
        .def("close", &close,
             "Closes the board's device node (and a pattern file the loader still holds\n"
             "open). The object stays usable: connect() again, or calls fail with\n"
             "RC_IO_FAILED as on an unconnected board.")
        .def_property_readonly(
            "connected",
            [](Board& b) { return callLibrary([&] { return b.object().connected(); }); },
            "True while a board's device node is open.")
        .def(
            "__enter__", [](py::object self) { return self; }, "Returns the board.")
        .def(
            "__exit__",
            [](Board& b, py::args) {
                close(b);
                // False tells Python not to swallow an exception raised inside the with block.
                return false;
            },
            "Closes the board at the end of a with block.")
        .def("__repr__", [](Board& b) {
            // Takes the library lock, so even a repr waits until another thread's library call is
            // over.
            const bool on = callLibrary([&] { return b.object().connected(); });
            return std::string(on ? "<dazzon.Board connected>" : "<dazzon.Board not connected>");
        });
}

}  // namespace dazzon_py
