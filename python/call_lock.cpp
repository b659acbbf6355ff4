// SPDX-License-Identifier: MIT
#include "call_lock.h"

namespace dazzon_py {

std::mutex& libraryLock() {
    // Never destroyed: a Board may still be released during interpreter
    // shutdown, after static destructors would have run.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

}  // namespace dazzon_py
