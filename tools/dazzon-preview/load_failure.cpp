// SPDX-License-Identifier: MIT
#include "load_failure.h"

#include <unistd.h>

#include <memory>

#include "load_model.h"
#include "pattern_reader.h"
#include "retcode_names.h"

namespace dzpreview {
namespace {

std::string place(const std::string& file, const dztool::Position& at) {
    if (at.line <= 0) return file;
    return file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

std::string line(const std::string& file, const dztool::Position& at, const char* severity,
                 const std::string& message) {
    return place(file, at) + ": " + severity + ": " + message + "\n";
}

std::string codeText(int32_t code) {
    return " (" + dztool::retCodeName(code) + " " + std::to_string(code) + ")";
}

}  // namespace

std::string loadFailureText(const std::string& file, int fd, const dztool::LoadOutcome& load) {
    if (!load.connected)
        return line(file, {}, "error",
                    "the virtual board could not be connected" + codeText(load.code));
    if (lseek(fd, 0, SEEK_SET) == 0) {
        // The reader's buffer is large: it lives on the heap.
        auto source = std::make_unique<dztool::ByteSource>(fd);
        dztool::StatementReader reader(*source);
        dztool::LoadModel model;
        if (!model.run(reader) && model.fault().code == load.code) {
            const dztool::Fault& f = model.fault();
            std::string text = f.message + codeText(load.code);
            if (!f.hint.empty()) text += "; " + f.hint;
            std::string out = line(file, f.at, "error", text);
            for (const dztool::Note& n : f.notes) out += line(file, n.at, "note", n.message);
            return out;
        }
    }
    std::string text = dztool::retCodeSentence(load.code) + codeText(load.code);
    if (load.errorLocation > 0)
        text += " (the loader's error location is " + std::to_string(load.errorLocation) + ")";
    return line(file, {}, "error", text) +
           line(file, {}, "note",
                "the reading of the text does not place this failure (dazzon-check tells more)");
}

std::string inputErrorText(const std::string& file, const std::string& reason) {
    return line(file, {}, "error", reason);
}

}  // namespace dzpreview
