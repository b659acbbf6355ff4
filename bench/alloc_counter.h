// SPDX-License-Identifier: MIT
// Counts heap allocations that the library makes, by replacing malloc and
// friends in the benchmark executable.
//
// While counting is on, every allocation's call stack is walked: frames in
// the C library and the dynamic loader (and in the driver stand-in's
// replacements of C library calls, which a real system does not have) are
// stepped over, and the allocation belongs to the library when the first
// frame beyond them lies in libdazzon.so. "direct" means libdazzon.so called the allocator itself;
// "through libc" means it called a C library function that allocated (the
// pattern file's stream: fopen's FILE and the buffer of the first read).
// Allocations of the virtual board (its command log, through libstdc++) and
// of the benchmark itself are counted apart and never charged to the
// library.
#ifndef DAZZON_BENCH_ALLOC_COUNTER_H
#define DAZZON_BENCH_ALLOC_COUNTER_H

namespace alloc_counter {

struct Tally {
    unsigned direct = 0;       // allocator called from libdazzon.so
    unsigned throughLibc = 0;  // allocated in libc on behalf of libdazzon.so
    unsigned freedInCall = 0;  // of those, freed again before the call ended
    unsigned others = 0;       // virtual board, benchmark, libstdc++
    unsigned library() const { return direct + throughLibc; }
};

// Finds the code ranges of libdazzon.so, libc and the loader and loads the
// unwinder, so that counting itself allocates nothing later. False when
// libdazzon.so is not mapped.
bool prime();

// Counts the allocations made while fn runs.
template <typename Fn>
Tally during(Fn&& fn);

void start();
Tally stop();

template <typename Fn>
Tally during(Fn&& fn) {
    start();
    fn();
    return stop();
}

}  // namespace alloc_counter

#endif
