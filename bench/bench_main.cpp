// SPDX-License-Identifier: MIT
// Runs the command-count audits and figures, every benchmark with Google
// Benchmark's console output (each benchmarked operation's allocations are
// audited there), then the paired timing ratios, and closes with one table
// of goals (commands, instructions, allocations: each measure, its value,
// its goal, PASS or MISS) and one of the timed ratios, for the record: they
// depend on the machine, so they are no goals. Exit status 1 when any goal
// is missed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "alloc_counter.h"
#include "bench_support.h"
#include "command_audit.h"
#include "ratios.h"

namespace bench {

static std::vector<RatioDefinition>& ratios() {
    static std::vector<RatioDefinition> defs;
    return defs;
}

int defineRatio(const RatioDefinition& r) {
    ratios().push_back(r);
    return r.number;
}

static double minimum(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

void timedRepeats(benchmark::internal::Benchmark* b) {
    b->Repetitions(5)->ComputeStatistics("min", minimum)->DisplayAggregatesOnly(true);
}

// Rows measured outside this process, one a line, measure, value, goal and
// PASS or MISS separated by tabs: the bare-ioctl ratio (which needs a
// process without the driver stand-in; timed) and the instruction counts
// that scripts/bench.sh takes under callgrind. Returns the numbers of the
// rows.
static std::set<int> importGoals(const char* path, bool timed) {
    std::set<int> numbers;
    std::FILE* f = path && *path ? std::fopen(path, "r") : nullptr;
    if (f == nullptr) return numbers;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const size_t t1 = text.find('\t'), t2 = text.find('\t', t1 + 1),
                     t3 = text.find('\t', t2 + 1);
        if (t3 == std::string::npos) continue;
        addGoal(text.substr(0, t1), text.substr(t1 + 1, t2 - t1 - 1),
                text.substr(t2 + 1, t3 - t2 - 1), text.substr(t3 + 1) == "PASS", timed);
        numbers.insert(std::atoi(text.c_str()));
    }
    std::fclose(f);
    return numbers;
}

void addRatioGoals() {
    // Imported ratios are not measured again here.
    const std::set<int> imported = importGoals(std::getenv("DAZZON_BENCH_IMPORT_GOALS"), true);
    std::vector<RatioDefinition> defs = ratios();
    std::sort(defs.begin(), defs.end(), [](const RatioDefinition& a, const RatioDefinition& b) {
        return a.number < b.number;
    });
    for (const RatioDefinition& r : defs) {
        if (imported.count(r.number)) continue;
        const std::string measure = std::to_string(r.number) + " " + r.label;
        const PairResult p = r.measure();
        addGoal(measure, p.ok ? describe(p) : "not measured", goalText(r.direction, r.goal),
                meets(p, r.direction, r.goal), true);
    }
    // The instruction counts, each after the ratios of its number.
    importGoals(std::getenv("DAZZON_BENCH_IMPORT_FIGURES"), false);
}

}  // namespace bench

namespace {

// One table of rows: timed ones say whether the development machine's aim
// was met here, goals PASS or MISS. Returns the goals missed.
int printRows(const char* title, const std::vector<bench::GoalRow>& rows, bool timed) {
    size_t wm = 7, wv = 5, wg = 4;
    for (const auto& r : rows) {
        wm = std::max(wm, r.measure.size());
        wv = std::max(wv, r.value.size());
        wg = std::max(wg, r.goal.size());
    }
    int missed = 0;
    std::printf("\n== %s\n%-*s  %-*s  %-*s  %s\n", title, int(wm), "measure", int(wv), "value",
                int(wg), timed ? "aim" : "goal", "result");
    for (const auto& r : rows) {
        const char* result = r.pass ? "PASS" : "MISS";
        if (timed) result = r.pass ? "(met here)" : "(not here)";
        std::printf("%-*s  %-*s  %-*s  %s\n", int(wm), r.measure.c_str(), int(wv), r.value.c_str(),
                    int(wg), r.goal.c_str(), result);
        if (!r.pass) ++missed;
    }
    return missed;
}

int printGoals() {
    std::vector<bench::GoalRow> rows = bench::goals();
    // In their numbered order; rows keep their order within a number.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const bench::GoalRow& a, const bench::GoalRow& b) {
                         return a.measure.substr(0, 1) < b.measure.substr(0, 1);
                     });
    std::vector<bench::GoalRow> goals, timed;
    for (const auto& r : rows) (r.timed ? timed : goals).push_back(r);
    printRows("Timed ratios, for the record (they depend on the machine: no goals)", timed, true);
    const int missed = printRows("Goals", goals, false);
    std::printf("%zu goals, %d missed\n", goals.size(), missed);
    return missed;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!alloc_counter::prime()) {
        std::fprintf(stderr, "libdazzon.so is not mapped: cannot attribute allocations\n");
        return 1;
    }
    bench::runCommandAudits();
    bench::runLoadFigures();
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n== Paired timing ratios\n");
    std::fflush(stdout);
    bench::addRatioGoals();
    const int missed = printGoals();
    benchmark::Shutdown();
    return missed == 0 ? 0 : 1;
}
