// SPDX-License-Identifier: MIT
// dazzon-check on large pattern files, as a process: its peak resident
// memory (the tool and its worker) must not grow with the file (at most
// 64 MiB for 100 MiB) and its time must grow linearly. Files of 1, 10 and
// 100 MiB in three kinds: whole 16 x 16 patterns read from the file, the
// same text through standard input (read once, kept in a copy for the
// library), and one statement of numbers that never ends (the loader keeps
// 1539 of them and counts the rest; so must the tool's reader).
#ifdef DAZZON_CHECK_PATH
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace {

enum Kind { kWholePatterns = 0, kFromStandardInput = 1, kOneLongStatement = 2 };

std::string patternText(Kind kind, size_t bytes) {
    std::string text = "displays 1\nrows 16\ncolumns 16\nrefresh 2000\ntranspose 0\n";
    text.reserve(bytes + 2048);
    if (kind == kOneLongStatement) {
        text += "p 0\n";
        while (text.size() < bytes) text += "17 255 3 128 0 99 42 7\n";
        return text;
    }
    for (unsigned n = 0; text.size() < bytes; ++n) {
        text += "p " + std::to_string(n % 200) + "\n";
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
        const Kind textKind = kind == kFromStandardInput ? kWholePatterns : kind;
        std::string& path = paths[{textKind, mib}];
        if (!path.empty()) return path;
        char name[] = "/tmp/dazzon_check_bench_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) return path;
        const std::string text = patternText(textKind, size_t(mib) << 20);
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

// Runs the check with its report thrown away; the peak resident set in KiB
// of the tool and the worker it waited for, -1 when the report is not the
// expected one (exit status 0, or 1 for the statement that never ends).
long checkPeakKiB(const std::string& file, Kind kind) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        if (kind == kFromStandardInput) {
            // A pipe, not the file: cat feeds it.
            int p[2];
            if (pipe(p) != 0) _exit(127);
            if (fork() == 0) {
                dup2(p[1], 1);
                close(p[0]);
                close(p[1]);
                execl("/bin/cat", "cat", file.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            dup2(p[0], 0);
            close(p[0]);
            close(p[1]);
            execl(DAZZON_CHECK_PATH, "dazzon-check", "--quiet", "-", static_cast<char*>(nullptr));
        } else {
            execl(DAZZON_CHECK_PATH, "dazzon-check", "--quiet", file.c_str(),
                  static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
    const int expected = kind == kOneLongStatement ? 1 : 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expected) return -1;
    return usage.ru_maxrss;
}

void BM_CheckLargeFile(benchmark::State& state) {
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
        const long kib = checkPeakKiB(file, kind);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (kib < 0) {
            state.SkipWithError("dazzon-check did not report the file as expected");
            return;
        }
        peak = std::max(peak, kib);
    }
    state.SetLabel(kind == kWholePatterns       ? "whole patterns"
                   : kind == kFromStandardInput ? "whole patterns on standard input"
                                                : "one statement that never ends");
    state.counters["peak_RSS_MiB"] = double(peak) / 1024.0;
    state.counters["ms_per_MiB"] = 1000.0 * seconds / double(state.iterations()) / mib;
    state.SetBytesProcessed(int64_t(state.iterations()) * (int64_t(mib) << 20));
}

}  // namespace

BENCHMARK(BM_CheckLargeFile)
    ->ArgsProduct({{kWholePatterns, kFromStandardInput, kOneLongStatement}, {1, 10, 100}})
    ->ArgNames({"kind", "MiB"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#endif  // DAZZON_CHECK_PATH
