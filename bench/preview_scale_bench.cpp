// SPDX-License-Identifier: MIT
// dazzon-preview on large pattern files, as a process: its peak resident
// memory must not grow with the file (at most 64 MiB for 100 MiB) and its
// time must grow linearly. Files of 1, 10 and 100 MiB in two kinds: whole
// 16 x 16 patterns, and one-value patterns (the most statements, and so the
// most board commands, per byte).
#ifdef DAZZON_PREVIEW_PATH
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace {

enum Kind { kWholePatterns = 0, kOneValuePatterns = 1 };

std::string patternText(Kind kind, size_t bytes) {
    std::string text = "displays 1\nrows 16\ncolumns 16\nrefresh 2000\ntranspose 0\n";
    text.reserve(bytes + 2048);
    for (unsigned n = 0; text.size() < bytes; ++n) {
        text += "p " + std::to_string(n % 200) + "\n";
        if (kind == kOneValuePatterns) {
            text += std::to_string(n % 256) + "\n";
            continue;
        }
        for (unsigned i = 0; i < 256; ++i)
            text += std::to_string((n + i * 7) % 256) + (i % 16 == 15 ? "\n" : " ");
    }
    return text + "s 0 1 100 2 100\n";
}

// The files, written once per run and removed at exit.
struct ScaleFiles {
    std::map<std::pair<int, int>, std::string> paths;
    ~ScaleFiles() {
        for (const auto& p : paths) unlink(p.second.c_str());
    }
    const std::string& get(Kind kind, int mib) {
        std::string& path = paths[{kind, mib}];
        if (!path.empty()) return path;
        char name[] = "/tmp/dazzon_preview_bench_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) return path;
        const std::string text = patternText(kind, size_t(mib) << 20);
        const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
        close(fd);
        if (written)
            path = name;
        else
            unlink(name);
        return path;
    }
};

ScaleFiles& files() {
    static ScaleFiles f;
    return f;
}

// Runs the preview of pattern 3 with its output thrown away; the child's
// peak resident set in KiB, -1 when it did not draw.
long previewPeakKiB(const std::string& file) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        execl(DAZZON_PREVIEW_PATH, "dazzon-preview", file.c_str(), "--pattern", "3",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

void BM_PreviewLargeFile(benchmark::State& state) {
    const Kind kind = Kind(state.range(0));
    const int mib = int(state.range(1));
    const std::string& file = files().get(kind, mib);
    if (file.empty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    long peak = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const long kib = previewPeakKiB(file);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (kib < 0) {
            state.SkipWithError("dazzon-preview did not draw the file");
            return;
        }
        peak = std::max(peak, kib);
    }
    state.SetLabel(kind == kWholePatterns ? "whole patterns" : "one-value patterns");
    state.counters["peak_RSS_MiB"] = double(peak) / 1024.0;
    state.counters["ms_per_MiB"] = 1000.0 * seconds / double(state.iterations()) / mib;
    state.SetBytesProcessed(int64_t(state.iterations()) * (int64_t(mib) << 20));
}

}  // namespace

BENCHMARK(BM_PreviewLargeFile)
    ->ArgsProduct({{kWholePatterns, kOneValuePatterns}, {1, 10, 100}})
    ->ArgNames({"kind", "MiB"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#endif  // DAZZON_PREVIEW_PATH
