// SPDX-License-Identifier: MIT
// The replaced allocator: every call goes on to glibc's own entry points;
// while counting, the call stack of each allocation says whose it is.
#include "alloc_counter.h"

#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <link.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* ptr, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void __libc_free(void* ptr);
}

// The hook's own code sits in a section of its own so that the stack walk
// can step over it whatever the compiler inlined.
#define HOOK_TEXT __attribute__((section("dzbench_hook_text"), noinline))
extern "C" const char __start_dzbench_hook_text[];
extern "C" const char __stop_dzbench_hook_text[];

namespace {

struct CodeRanges {
    uintptr_t lo[8];
    uintptr_t hi[8];
    int n = 0;
    bool has(uintptr_t a) const {
        for (int i = 0; i < n; ++i) {
            if (a >= lo[i] && a < hi[i]) return true;
        }
        return false;
    }
};

CodeRanges g_library;  // libdazzon.so
CodeRanges g_system;   // libc and the dynamic loader

bool g_counting = false;
bool g_walking = false;  // the walk itself must not be counted
alloc_counter::Tally g_tally;

// Live allocations made in libc for the library, to see whether the call
// released them again (a stream that fclose frees).
constexpr int kTracked = 64;
void* g_tracked[kTracked];
int g_numTracked = 0;

int collectRanges(dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name ? info->dlpi_name : "";
    CodeRanges* ranges = nullptr;
    if (strstr(name, "libdazzon.so")) {
        ranges = &g_library;
    } else if (strstr(name, "/libc.so") || strstr(name, "/ld-linux")) {
        ranges = &g_system;
    }
    if (ranges == nullptr) return 0;
    for (int i = 0; i < info->dlpi_phnum && ranges->n < 8; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
        ranges->lo[ranges->n] = info->dlpi_addr + ph.p_vaddr;
        ranges->hi[ranges->n] = info->dlpi_addr + ph.p_vaddr + ph.p_memsz;
        ++ranges->n;
    }
    return 0;
}

enum Origin { kOther, kDirect, kThroughLibc };

// The driver stand-in replaces some C library entry points in this
// executable and passes the other uses on (the pattern file's fopen among
// them); a frame of those counts as the C library, as it would be without
// the stand-in.
bool isStandInEntry(const void* frame) {
    static const char* const names[] = {"fopen",      "fopen64", "open",     "open64", "__open_2",
                                        "__open64_2", "openat",  "openat64", "ioctl",  "close",
                                        "dup",        "dup2",    "dup3",     "fcntl",  "fcntl64"};
    Dl_info info;
    if (!dladdr(frame, &info) || info.dli_sname == nullptr) return false;
    for (const char* n : names) {
        if (std::strcmp(info.dli_sname, n) == 0) return true;
    }
    return false;
}

bool inHook(uintptr_t a) {
    return a >= uintptr_t(__start_dzbench_hook_text) && a < uintptr_t(__stop_dzbench_hook_text);
}

HOOK_TEXT Origin originOfCaller() {
    void* frames[64];
    const int n = backtrace(frames, 64);
    bool throughLibc = false;
    for (int i = 0; i < n; ++i) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(frames[i]);
        if (inHook(a)) continue;
        if (g_system.has(a) || (!g_library.has(a) && isStandInEntry(frames[i]))) {
            throughLibc = true;
            continue;
        }
        if (g_library.has(a)) return throughLibc ? kThroughLibc : kDirect;
        return kOther;
    }
    return kOther;
}

HOOK_TEXT void noteAllocation(void* p) {
    if (!g_counting || g_walking || p == nullptr) return;
    g_walking = true;
    switch (originOfCaller()) {
    case kDirect: ++g_tally.direct; break;
    case kThroughLibc:
        ++g_tally.throughLibc;
        if (g_numTracked < kTracked) g_tracked[g_numTracked++] = p;
        break;
    case kOther: ++g_tally.others; break;
    }
    g_walking = false;
}

HOOK_TEXT void noteRelease(void* p) {
    if (!g_counting || p == nullptr) return;
    for (int i = 0; i < g_numTracked; ++i) {
        if (g_tracked[i] == p) {
            ++g_tally.freedInCall;
            g_tracked[i] = g_tracked[--g_numTracked];
            return;
        }
    }
}

}  // namespace

extern "C" {

HOOK_TEXT void* malloc(size_t size) {
    void* p = __libc_malloc(size);
    noteAllocation(p);
    return p;
}

HOOK_TEXT void* calloc(size_t count, size_t size) {
    void* p = __libc_calloc(count, size);
    noteAllocation(p);
    return p;
}

HOOK_TEXT void* realloc(void* ptr, size_t size) {
    void* p = __libc_realloc(ptr, size);
    if (p != ptr) {
        noteRelease(ptr);
        noteAllocation(p);
    }
    return p;
}

HOOK_TEXT void free(void* ptr) {
    noteRelease(ptr);
    __libc_free(ptr);
}

HOOK_TEXT void* memalign(size_t alignment, size_t size) {
    void* p = __libc_memalign(alignment, size);
    noteAllocation(p);
    return p;
}

HOOK_TEXT void* aligned_alloc(size_t alignment, size_t size) {
    void* p = __libc_memalign(alignment, size);
    noteAllocation(p);
    return p;
}

HOOK_TEXT int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr && size != 0) return ENOMEM;
    *out = p;
    noteAllocation(p);
    return 0;
}

HOOK_TEXT void* valloc(size_t size) {
    void* p = __libc_valloc(size);
    noteAllocation(p);
    return p;
}

}  // extern "C"

namespace alloc_counter {

bool prime() {
    g_library.n = 0;
    g_system.n = 0;
    dl_iterate_phdr(collectRanges, nullptr);
    // The first backtrace loads the unwinder, which allocates.
    void* frames[4];
    backtrace(frames, 4);
    return g_library.n > 0 && g_system.n > 0;
}

void start() {
    g_tally = Tally{};
    g_numTracked = 0;
    g_counting = true;
}

Tally stop() {
    g_counting = false;
    return g_tally;
}

}  // namespace alloc_counter
