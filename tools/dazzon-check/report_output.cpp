// SPDX-License-Identifier: MIT
#include "report_output.h"

#include <nlohmann/json.hpp>

namespace dzcheck {
namespace {

using json = nlohmann::ordered_json;

// Renders a finished file report in two forms that share the severity words and the position rule.
// For the text form, printText turns each diagnostic into coloured or plain lines, its notes
// following it, and ends with a summary when the file loaded without failure. For the JSON form,
// jsonText walks the same diagnostics and builds one object whose keys keep the order they are
// inserted in. Neither form changes the report, so both can be made from the same one.
const char* kBold = "\033[1m";
const char* kReset = "\033[0m";

const char* severityWord(Severity s) {
    switch (s) {
    case Severity::kError: return "error";
    case Severity::kWarning: return "warning";
    default: return "note";
    }
}

const char* severityColor(Severity s) {
    switch (s) {
    case Severity::kError: return "\033[1;31m";
    case Severity::kWarning: return "\033[1;35m";
    default: return "\033[1;36m";
    }
}

std::string place(const std::string& file, const dztool::Position& at) {
    if (at.line <= 0) return file;
    return file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

std::string line(const std::string& file, const dztool::Position& at, Severity s,
                 const std::string& message, bool color) {
    const std::string where = place(file, at) + ":";
    if (!color) return where + " " + severityWord(s) + ": " + message + "\n";
    return std::string(kBold) + where + kReset + " " + severityColor(s) + severityWord(s) + ":" +
           kReset + " " + message + "\n";
}

// Optional parts are added in a fixed order. Message "too big", name "E_SIZE", code 7 and hint
// "use 8" give "too big (E_SIZE 7); use 8". The bracketed kind comes last and is kept to warnings,
// so an error that has a kind does not show it in text, though the JSON form does.
std::string fullMessage(const Diagnostic& d) {
    std::string text = d.message;
    if (d.code >= 0 || !d.name.empty()) text += " (" + d.name + " " + std::to_string(d.code) + ")";
    if (!d.hint.empty()) text += "; " + d.hint;
    if (d.severity == Severity::kWarning && !d.kind.empty()) text += " [" + d.kind + "]";
    return text;
}

// The separator depends on whether anything has been written yet, so 1, 2, 5 becomes "1, 2, 5" and
// an empty list an empty string.
std::string numberList(const std::vector<int>& numbers) {
    std::string out;
    for (int n : numbers) out += (out.empty() ? "" : ", ") + std::to_string(n);
    return out;
}

void printSummary(std::FILE* out, const Summary& s) {
    // This only adds a remark. The figures below are printed either way, since a board that was
    // sent no configuration still has one in force.
    if (!s.configured) {
        std::fprintf(out,
                     "  configuration: none sent; the board's configuration in force is used\n");
    }
    std::fprintf(out, "  planes: %d\n", s.planes);
    std::fprintf(out, "  geometry: %d rows x %d columns\n", s.rows, s.columns);
    std::fprintf(out, "  colour mode: %s\n", s.rgb ? "RGB" : "single colour");
    std::fprintf(out, "  cells defined: %d\n", s.cellsDefined);
    // The line is left open here because the list of pattern numbers may follow; the line end
    // comes with the sequences line below.
    std::fprintf(out, "  patterns written: %zu of %d that fit, %d bytes each", s.patterns.size(),
                 s.maxPatterns, s.patternSize);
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

// Overload of the text helper for JSON, chosen by its single argument. A missing position becomes
// null, so scripts never see a line of 0 or less.
json place(const dztool::Position& at) { return at.line > 0 ? json(at.line) : json(nullptr); }

}  // namespace

std::string diagnosticText(const std::string& file, const Diagnostic& d, bool color) {
    std::string text = line(file, d.at, d.severity, fullMessage(d), color);
    // Notes are placed in the same file as their diagnostic but carry their own position, and
    // always read as "note" whatever the severity above them.
    for (const dztool::Note& n : d.notes)
        text += line(file, n.at, Severity::kNote, n.message, color);
    return text;
}

void printText(std::FILE* out, const FileReport& r, const OutputOptions& options) {
    std::size_t warnings = 0;
    for (const Diagnostic& d : r.diagnostics) {
        std::fputs(diagnosticText(r.file, d, options.color).c_str(), out);
        // Counted in the same pass that prints, and from the diagnostics alone: a warning with
        // three notes counts once.
        if (d.severity == Severity::kWarning) ++warnings;
    }
    // The findings are already out at this point, so quiet mode and failed files still show them.
    // Only the "ok" line and the summary are held back, which keeps "ok" from appearing for a file
    // that failed or never loaded.
    if (options.quiet || r.failed || !r.loaded) return;
    std::fprintf(out, "%s: ok, %zu warning%s\n", r.file.c_str(), warnings,
                 warnings == 1 ? "" : "s");
    printSummary(out, r.summary);
}

std::string jsonText(const FileReport& r) {
    json diagnostics = json::array();
    std::size_t warnings = 0;
    for (const Diagnostic& d : r.diagnostics) {
        if (d.severity == Severity::kWarning) ++warnings;
        json notes = json::array();
        for (const dztool::Note& n : d.notes) {
            // The JSON library reads a braced list of pairs that each start with a string as an
            // object. Every entry must keep that shape, or the whole list turns into an array.
            notes.push_back({{"file", r.file},
                             {"line", place(n.at)},
                             {"column", n.at.line > 0 ? json(n.at.column) : json(nullptr)},
                             {"message", n.message}});
        }
        // The keys are the same for every diagnostic; a value that is absent is null instead of an
        // empty string or a negative code. The column follows the line's test, so both are null
        // together. The message stays bare here, because name, code, hint and kind have keys of
        // their own.
        diagnostics.push_back({{"file", r.file},
                               {"line", place(d.at)},
                               {"column", d.at.line > 0 ? json(d.at.column) : json(nullptr)},
                               {"severity", severityWord(d.severity)},
                               {"code", d.code >= 0 ? json(d.code) : json(nullptr)},
                               {"name", d.name.empty() ? json(nullptr) : json(d.name)},
                               {"kind", d.kind.empty() ? json(nullptr) : json(d.kind)},
                               {"message", d.message},
                               {"hint", d.hint.empty() ? json(nullptr) : json(d.hint)},
                               {"notes", notes}});
    }
    // A failed file reports "error" even when it also has warnings; "ok" needs both no failure and
    // no warning.
    json o = {{"file", r.file},
              {"status", r.failed       ? "error"
                         : warnings > 0 ? "warnings"
                                        : "ok"},
              {"diagnostics", diagnostics}};
    // The test is on loading alone, unlike the text form: a file that loaded but is marked failed
    // still gets its summary here.
    if (r.loaded) {
        const Summary& s = r.summary;
        json sequences = json::array();
        for (const SequenceSummary& q : s.sequences) {
            sequences.push_back(
                {{"number", q.number}, {"steps", q.steps}, {"run_time_ms", q.runMillis}});
        }
        o["summary"] = {{"configured", s.configured},
                        {"planes", s.planes},
                        {"rows", s.rows},
                        {"columns", s.columns},
                        {"colour_mode", s.rgb ? "rgb" : "single"},
                        {"cells_defined", s.cellsDefined},
                        {"pattern_size", s.patternSize},
                        {"patterns_that_fit", s.maxPatterns},
                        {"patterns_written", s.patterns},
                        {"sequences", sequences},
                        {"memory_bytes",
                         {{"led_map", s.memoryLedMap},
                          {"patterns", s.memoryPatterns},
                          {"sequences", s.memorySequences},
                          {"total", s.memoryLedMap + s.memoryPatterns + s.memorySequences}}}};
    } else {
        o["summary"] = nullptr;
    }
    // An indent of -1 puts the object on a single line, and false leaves non-ASCII characters
    // unescaped. The replace handler matters because file names and messages can hold arbitrary
    // bytes, and the default handler throws on invalid UTF-8.
    return o.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace dzcheck
