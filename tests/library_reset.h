// SPDX-License-Identifier: MIT
// The test fixture and the fuzz target put the library-wide state back to its
// values at library load with the library's own reset, resetLibraryState().
// CTest runs every case in a process of its own; the reset lets a test binary
// run whole as well.
#ifndef DAZZON_TESTS_LIBRARY_RESET_H
#define DAZZON_TESTS_LIBRARY_RESET_H

#include "core/library_state.h"
#include "loader/loader_state.h"

#endif
