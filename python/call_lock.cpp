// SPDX-License-Identifier: MIT
#include "call_lock.h"

#include <pthread.h>

#include <new>

namespace dazzon_py {
namespace {

// Never destroyed: a Board may still be released during interpreter
// shutdown, after static destructors would have run.
alignas(std::mutex) unsigned char lockStorage[sizeof(std::mutex)];
std::mutex* lock = nullptr;

// A child of fork() has only the thread that forked: a call another thread
// was making holds the lock for ever there, so the child starts with a new
// one. Whatever that call was doing to the library's state stays half done
// in the child, as it would with any library that was busy at fork().
void renewInChild() { lock = new (lockStorage) std::mutex; }

}  // namespace

std::mutex& libraryLock() {
    static const bool made = [] {
        lock = new (lockStorage) std::mutex;
        pthread_atfork(nullptr, nullptr, renewInChild);
        return true;
    }();
    (void)made;
    return *lock;
}

}  // namespace dazzon_py
