// SPDX-License-Identifier: MIT
// dazzon.Board: one libdazzon board object, its operations in snake_case,
// raising DazzonError where the library returns 0.
#ifndef DAZZON_PYTHON_BOARD_BINDING_H
#define DAZZON_PYTHON_BOARD_BINDING_H

#include <cstddef>
#include <memory>

#include <pybind11/pybind11.h>

#include "call_lock.h"
#include "dazzon.h"
#include "errors.h"
#include "int_args.h"

namespace dazzon_py {

// Dazzon with the one fact the header keeps protected: whether a device
// node is open.
class BoundDazzon : public Dazzon {
public:
    bool connected() const { return portHandle != -1; }
};

class Board {
public:
    Board() : object_(new BoundDazzon) {}
    ~Board() {
        // Closing the node is a driver call like any other.
        std::lock_guard<std::mutex> hold(libraryLock());
        object_.reset();
    }
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    BoundDazzon& object() { return *object_; }
    // An unconnected object in place of this one (closes its node); with
    // the library lock held.
    void renew() { object_.reset(new BoundDazzon); }

private:
    std::unique_ptr<BoundDazzon> object_;
};

struct Outcome {
    bool ok;
    Failure failure;
};

// Runs one library call on the board's object under the library lock, with
// the GIL released; f must not touch Python objects.
template <class F>
Outcome attempt(Board& board, F&& f) {
    return callLibrary([&]() -> Outcome {
        Dazzon& object = board.object();
        if (f(object)) return Outcome{true, {RC_OK, 0}};
        return Outcome{false, {int32_t(object.GetLastError()), object.errorLocation}};
    });
}

inline void check(const Outcome& outcome) {
    if (!outcome.ok) raiseFailure(outcome.failure.code);
}

// The library-wide display description, with the library lock held.
DisplayDescription libraryDescription(Dazzon& object);

// A driver's or a board's text as str: Latin-1 keeps every byte.
pybind11::str latin1Text(const char* text, std::size_t size);

// Registers dazzon.Board: the object, connection, board information, board
// memory, display configuration and display planes ...
void defineBoard(pybind11::module_& m, pybind11::class_<Board>& board);
// ... (the connection and probing, with dazzon.BoardProbe) ...
void defineConnection(pybind11::module_& m, pybind11::class_<Board>& board);
// ... and patterns, sequences, digits and pattern files.
void defineBoardContent(pybind11::module_& m, pybind11::class_<Board>& board);

}  // namespace dazzon_py

#endif
