// SPDX-License-Identifier: MIT
// One lock for every call into libdazzon. The library's state (the display
// description, the loader, the virtual board's registry) is process-wide and
// serves one thread at a time, so calls from several Python threads take
// turns here; the GIL is let go while a call waits on the board.
#ifndef DAZZON_PYTHON_CALL_LOCK_H
#define DAZZON_PYTHON_CALL_LOCK_H

#include <mutex>

#include <pybind11/pybind11.h>

namespace dazzon_py {

std::mutex& libraryLock();

// Runs f with the GIL released and the library lock held. f must not touch
// Python objects. The lock is taken only after the GIL is given up, and no
// holder of the lock ever waits for the GIL, so the two cannot deadlock.
template <class F>
auto callLibrary(F&& f) -> decltype(f()) {
    pybind11::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(libraryLock());
    return f();
}

}  // namespace dazzon_py

#endif
