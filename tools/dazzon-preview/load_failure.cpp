// SPDX-License-Identifier: MIT
#include "load_failure.h"

#include "dazzon.h"
#include "retcode_names.h"

namespace dzpreview {
namespace {

// Builds the messages for a file that cannot be drawn, one line of text each. Both public
// functions pass through the same helper, which puts the place, severity and message together and
// ends the line; line and column appear only when the line number is positive.
std::string place(const std::string& file, const dztool::Position& at) {
    if (at.line <= 0) return file;
    return file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

std::string line(const std::string& file, const dztool::Position& at, const char* severity,
                 const std::string& message) {
    return place(file, at) + ": " + severity + ": " + message + "\n";
}

// The leading space lets the label be appended straight to a message.
std::string codeText(int32_t code) { return " " + dztool::retCodeLabel(code); }

}  // namespace

std::string loadFailureText(const std::string& file, const dztool::LoadOutcome& load,
                            const dztool::LoadSession& session) {
    // Without a connection the session is not asked for a finding, and the message names the file
    // alone.
    if (!load.connected)
        return line(file, {}, "error",
                    "the virtual board could not be connected" + codeText(load.code));
    const dztool::Finding f = session.failure();
    std::string text = f.message + codeText(load.code);
    if (!f.hint.empty()) text += "; " + f.hint;
    std::string out = line(file, f.at, "error", text);
    for (const dztool::Note& n : f.notes) out += line(file, n.at, "note", n.message);
    return out;
}

std::string inputErrorText(const std::string& file, const std::string& reason, bool unreadable) {
    return line(file, {}, "error", unreadable ? reason + codeText(RC_FILE_OPEN) : reason);
}

}  // namespace dzpreview
