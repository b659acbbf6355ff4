// SPDX-License-Identifier: MIT
#include "report_output.h"

#include <string>

#include "tool_cli.h"

namespace dzcheck {
namespace {

using dztool::jsonString;

std::string where(const FileReport& r, int line) {
    return line > 0 ? r.file + ":" + std::to_string(line) : r.file;
}

std::string errorText(const LoadError& e) {
    std::string text = e.name + " (" + std::to_string(e.code) + "): " + e.sentence;
    if (e.cell >= 0) text += ", logical cell " + std::to_string(e.cell);
    if (!e.detail.empty()) text += " (" + e.detail + ")";
    return text;
}

std::string numberList(const std::vector<int>& numbers) {
    std::string out;
    for (int n : numbers) out += (out.empty() ? "" : ", ") + std::to_string(n);
    return out;
}

void printSummary(std::FILE* out, const Summary& s) {
    if (!s.configured) {
        std::fprintf(out, "  configuration: none sent; the board's configuration in force is used\n");
    }
    std::fprintf(out, "  planes: %d\n", s.planes);
    std::fprintf(out, "  geometry: %d rows x %d columns\n", s.rows, s.columns);
    std::fprintf(out, "  colour mode: %s\n", s.rgb ? "RGB" : "single colour");
    std::fprintf(out, "  cells defined: %d\n", s.cellsDefined);
    std::fprintf(out, "  patterns written: %zu of %d that fit, %d bytes each",
                 s.patterns.size(), s.maxPatterns, s.patternSize);
    if (!s.patterns.empty()) std::fprintf(out, " (%s)", numberList(s.patterns).c_str());
    std::fprintf(out, "\n  sequences written: %zu\n", s.sequences.size());
    for (const SequenceSummary& q : s.sequences) {
        std::fprintf(out, "  sequence %d: %d step%s, %ld ms\n", q.number, q.steps,
                     q.steps == 1 ? "" : "s", q.runMillis);
    }
    std::fprintf(out, "  board memory used: %ld bytes (LED map %ld, patterns %ld, sequences %ld)\n",
                 s.memoryLedMap + s.memoryPatterns + s.memorySequences, s.memoryLedMap,
                 s.memoryPatterns, s.memorySequences);
}

}  // namespace

void printText(std::FILE* out, const FileReport& r, const OutputOptions& options) {
    if (r.failed) {
        std::fprintf(out, "%s: error: %s\n", where(r, r.error.line).c_str(),
                     errorText(r.error).c_str());
        return;
    }
    for (const Finding& w : r.warnings) {
        std::fprintf(out, "%s: warning: %s\n", where(r, w.line).c_str(), w.message.c_str());
    }
    if (options.quiet) return;
    const std::size_t n = r.warnings.size();
    std::fprintf(out, "%s: ok, %zu warning%s\n", r.file.c_str(), n, n == 1 ? "" : "s");
    printSummary(out, r.summary);
}

void printJson(std::FILE* out, const FileReport& r) {
    std::fprintf(out, "{\"file\": %s, \"status\": \"%s\"", jsonString(r.file).c_str(),
                 r.failed ? "error" : (r.warnings.empty() ? "ok" : "warnings"));
    if (r.failed) {
        const LoadError& e = r.error;
        std::fprintf(out, ", \"error\": {\"line\": %s, \"code\": %d, \"name\": %s, \"message\": %s",
                     e.line > 0 ? std::to_string(e.line).c_str() : "null", e.code,
                     jsonString(e.name).c_str(), jsonString(e.sentence).c_str());
        std::fprintf(out, ", \"cell\": %s", e.cell >= 0 ? std::to_string(e.cell).c_str() : "null");
        if (!e.detail.empty()) std::fprintf(out, ", \"detail\": %s", jsonString(e.detail).c_str());
        std::fprintf(out, "}}");
        return;
    }
    std::fprintf(out, ", \"warnings\": [");
    for (std::size_t i = 0; i < r.warnings.size(); ++i) {
        const Finding& w = r.warnings[i];
        std::fprintf(out, "%s{\"line\": %s, \"kind\": %s, \"message\": %s}", i ? ", " : "",
                     w.line > 0 ? std::to_string(w.line).c_str() : "null",
                     jsonString(w.kind).c_str(), jsonString(w.message).c_str());
    }
    const Summary& s = r.summary;
    std::fprintf(out,
                 "], \"summary\": {\"configured\": %s, \"planes\": %d, \"rows\": %d, "
                 "\"columns\": %d, \"colour_mode\": \"%s\", \"cells_defined\": %d, "
                 "\"pattern_size\": %d, \"patterns_that_fit\": %d, \"patterns_written\": [%s], "
                 "\"sequences\": [",
                 s.configured ? "true" : "false", s.planes, s.rows, s.columns,
                 s.rgb ? "rgb" : "single", s.cellsDefined, s.patternSize, s.maxPatterns,
                 numberList(s.patterns).c_str());
    for (std::size_t i = 0; i < s.sequences.size(); ++i) {
        std::fprintf(out, "%s{\"number\": %d, \"steps\": %d, \"run_time_ms\": %ld}", i ? ", " : "",
                     s.sequences[i].number, s.sequences[i].steps, s.sequences[i].runMillis);
    }
    std::fprintf(out,
                 "], \"memory_bytes\": {\"led_map\": %ld, \"patterns\": %ld, \"sequences\": %ld, "
                 "\"total\": %ld}}}",
                 s.memoryLedMap, s.memoryPatterns, s.memorySequences,
                 s.memoryLedMap + s.memoryPatterns + s.memorySequences);
}

}  // namespace dzcheck
