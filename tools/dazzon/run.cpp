// SPDX-License-Identifier: MIT
#include "run.h"

#include <cstdio>
#include <cstdlib>

#include "board_access.h"
#include "checker_words.h"
#include "inputs.h"
#include "retcode_names.h"

namespace dzcli {
namespace {

std::string rangeText(uint64_t max) { return "a number from 0 to " + std::to_string(max); }

// The reason is accessReason's text, which connect() has already found to be non-empty for each
// board it lists.
Json boardJson(const ProbedBoard& b) {
    return Json{{"number", b.number},
                {"node", b.probe.node},
                {"product", b.probe.product},
                {"speed", b.probe.speedText},
                {"reason", accessReason(b.probe)}};
}

}  // namespace

// The options are copied, so useJson() changes this run alone. The subcommand is kept by reference
// and must outlive the Run.
Run::Run(const GlobalOptions& global, const Subcommand& subcommand)
    : global_(global), subcommand_(subcommand) {}

// Ends the process through std::exit, so finish() is not reached and no JSON document is written
// even with --json. Automatic objects of the callers are not destroyed on this path.
void Run::usageError(const std::string& message) const {
    dztool::complain(kTool, std::string(name()) + ": " + message);
    std::fprintf(stderr, "Try 'dazzon %s --help' for more information.\n", name());
    std::exit(dztool::finishOutput(kTool, dztool::kExitUsage));
}

void Run::help() const {
    const std::string program = std::string("dazzon ") + name();
    const std::string text = std::string(subcommand_.help) + "\nOptions:\n" +
                             (subcommand_.options != nullptr ? subcommand_.options : "") +
                             "  -h, --help       this text\n"
                             "\nThe global options (dazzon --help) come before the subcommand.\n";
    // The c_str() pointers refer to locals of this function, which stay alive because the call
    // does not return.
    dztool::exitWithHelp(dztool::ToolInfo{program.c_str(), subcommand_.synopsis, text.c_str()});
}

// Both bounds are inclusive. The first surplus argument is the one named: with most = 1 and three
// arguments, that is arguments[1], the second.
void Run::expectArguments(const std::vector<const char*>& arguments, std::size_t least,
                          std::size_t most) const {
    if (arguments.size() < least) usageError(std::string("needs ") + subcommand_.synopsis);
    if (arguments.size() > most) {
        usageError("unexpected argument '" + std::string(arguments[most]) + "'");
    }
}

// Returns only a value within max, which is what lets byteNumber() and wordNumber() narrow it
// without loss. For a byte, 256 ends in a usage error that gives the range as 0 to 255.
uint64_t Run::number(const char* what, const char* text, uint64_t max) const {
    uint64_t value = 0;
    if (!parseNumber(text, max, &value)) {
        usageError(std::string(what) + " '" + text + "' is not " + rangeText(max) +
                   " (decimal or 0x hexadecimal)");
    }
    return value;
}

// Compares `name` with -c only and keeps no record of the call, so it can be called before
// anything is read.
void Run::claimStandardInput(const std::string& name) const {
    if (name == "-" && global_.config != nullptr && std::string(global_.config) == "-") {
        usageError("standard input can be read only once, and -c - reads it already");
    }
}

void Run::requireConfig() const {
    if (global_.config == nullptr) {
        usageError(
            "needs -c FILE, the pattern file the board was loaded with, for the places of the "
            "cells and digits");
    }
}

// Without -c there is nothing to load and that counts as success; a subcommand that depends on the
// description has to call requireConfig() as well.
bool Run::loadConfig() {
    if (global_.config == nullptr) return true;
    const std::string label = inputLabel(global_.config);
    LoaderInput in(global_.config);
    if (!in.ok()) {
        unreadPatternFile(label, in);
        return false;
    }
    if (board_.LoadDisplayDescription(in.path().c_str())) return true;
    // `in` must still be alive here, because loadFailure() passes its copy to the checker. The
    // board's error code is also read there, so no other board call belongs in between.
    loadFailure(global_.config, in);
    return false;
}

// Old errors are cleared first because a failed open is judged by GetLastError() further down; a
// code left by an earlier call would be taken for a refusal of this one.
bool Run::connect() {
    board_.ClearErrors();
    bool connected = false;
    std::string missing;
    switch (global_.selection) {
    case Selection::kNumber:
        connected = board_.OpenBoard(global_.board);
        missing = "board " + std::to_string(global_.board) + " is not usable";
        break;
    case Selection::kSwitchAddress:
        connected = board_.OpenUSBBoard(global_.switchAddress);
        missing = "no usable board has the switch address " + std::to_string(global_.switchAddress);
        break;
    case Selection::kLowestUsable:
        connected = board_.OpenBoard(DAZZON_ANY_BOARD);
        missing = "no usable board";
        break;
    }
    if (connected) return true;
    // A code is the library's refusal (a switch address above 7, a switch
    // query the board refused); without one no board was usable.
    if (board_.GetLastError() != RC_OK) {
        libraryFailure();
        return false;
    }
    Json boards = Json::array();
    bool denied = false;
    std::vector<ProbedBoard> present = presentBoards(board_);
    // The per-board lines are collected rather than printed at once, so that the summary from
    // failure() comes before them on standard error.
    std::string lines;
    for (const ProbedBoard& b : present) {
        // With -b only the chosen board is explained; with -a or no choice, every present board
        // that has a reason is.
        if (global_.selection == Selection::kNumber && b.number != global_.board) continue;
        const std::string reason = accessReason(b.probe);
        if (reason.empty()) continue;
        denied = denied || accessOf(b.probe) == Access::kPermissionDenied;
        lines += "dazzon: " + std::string(name()) + ": board " + std::to_string(b.number) + " (" +
                 b.probe.node + "): " + reason + "\n";
        boards.push_back(boardJson(b));
    }
    // Nothing listed under the chosen number replaces "board 3 is not usable" with "no board 3
    // (the driver presents none)".
    if (global_.selection == Selection::kNumber && boards.empty()) {
        missing = "no board " + std::to_string(global_.board) + " (the driver presents none)";
    }
    // Has to run before the hint is added, since failure() replaces error_ as a whole.
    failure(missing, Json{{"message", missing}, {"boards", boards}});
    std::fputs(lines.c_str(), stderr);
    if (denied) {
        dztool::complain(kTool, std::string(name()) + ": hint: " + accessHint());
        error_["hint"] = accessHint();
    }
    return false;
}

void Run::print(const std::string& line) const {
    if (!json()) std::printf("%s\n", line.c_str());
}

int Run::libraryFailure() {
    const int32_t code = board_.GetLastError();
    return failure(codeText(code), codeJson(code));
}

// Only the latest error is kept: a second failure overwrites the first in the JSON document,
// though both messages reach standard error.
int Run::failure(const std::string& message, const Json& error) {
    dztool::complain(kTool, std::string(name()) + ": " + message);
    error_ = error;
    return dztool::kExitFinding;
}

int Run::unreadPatternFile(const std::string& label, const LoaderInput& input) {
    if (!input.unreadable())
        return fileFailure(inputFailureText(label, input.error()),
                           Json{{"file", label}, {"message", input.error()}});
    return fileFailure(
        inputFailureText(label, input.error() + " " + dztool::retCodeLabel(RC_FILE_OPEN)),
        Json{{"file", label},
             {"code", RC_FILE_OPEN},
             {"name", Dazzon::ErrorName(RC_FILE_OPEN)},
             {"message", input.error()}});
}

// An empty input is a failure too, so on kExitOk `bytes` holds at least one byte.
int Run::bytesFrom(const char* from, std::size_t limit, std::vector<unsigned char>* bytes) {
    std::string error;
    const std::string label = inputLabel(from);
    if (!readBytes(from, limit, bytes, &error))
        return fileFailure(inputFailureText(label, error),
                           Json{{"file", label}, {"message", error}});
    if (bytes->empty()) {
        const std::string nothing = "no bytes to write";
        return fileFailure(inputFailureText(label, nothing),
                           Json{{"file", label}, {"message", nothing}});
    }
    return dztool::kExitOk;
}

int Run::fileFailure(const std::string& diagnostic, const Json& error) {
    // Pushes out plain output still buffered, so it comes before the diagnostic when both streams
    // go to the same place.
    std::fflush(stdout);
    std::fputs(diagnostic.c_str(), stderr);
    error_ = error;
    return dztool::kExitFinding;
}

int Run::loadFailure(const std::string& name, const LoaderInput& input) {
    const std::string label = inputLabel(name);
    // Read before the checker and the failure account are consulted, so that the code is the one
    // the load left.
    const int32_t code = board_.GetLastError();
    const CheckerWords words = checkerWords(name, input.copy(), label, code, json());
    if (words.found) {
        // The checker may supply text without a JSON diagnostic; the library's code then stands in
        // for it, and the file label is set either way.
        Json error = words.diagnostic.is_null() ? codeJson(code) : words.diagnostic;
        error["file"] = label;
        return fileFailure(words.text, error);
    }
    PatternFileFailure account{};
    board_.GetPatternFileFailure(&account);
    const LoadFailure f = placeLoadFailure(account);
    Json error = codeJson(f.code);
    error["file"] = label;
    error["line"] = f.line > 0 ? Json(f.line) : Json(nullptr);
    error["cell"] = f.cell >= 0 ? Json(f.cell) : Json(nullptr);
    return fileFailure(loadFailureText(label, f), error);
}

// "ok" follows from the status alone, not from error_. The subcommand's results are copied in
// after the two fixed keys and "error" last, so a result with one of those names would collide
// with it.
int Run::finish(int status) {
    if (json()) {
        Json document = Json{{"subcommand", name()}, {"ok", status == dztool::kExitOk}};
        for (const auto& item : result_.items()) document[item.key()] = item.value();
        if (!error_.is_null()) document["error"] = error_;
        std::fputs((jsonText(document) + "\n").c_str(), stdout);
    }
    return dztool::finishOutput(kTool, status);
}

}  // namespace dzcli
