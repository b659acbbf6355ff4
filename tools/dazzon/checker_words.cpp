// SPDX-License-Identifier: MIT
#include "checker_words.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "retcode_names.h"

namespace dzcli {
namespace {

// dazzon-check's own output on a failed file is a few lines; anything
// longer is not what is looked for.
const std::size_t kMaxOutput = 1 << 20;
const char kStandardInputLabel[] = "<stdin>";

// dazzon-check beside this program: installed, in the same directory; in
// a build tree, in its own directory next to this one's.
std::string findChecker() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = '\0';
    const std::string dir(
        self, std::strrchr(self, '/') != nullptr ? std::size_t(std::strrchr(self, '/') - self) : 0);
    for (const std::string& candidate :
         {dir + "/dazzon-check", dir + "/../dazzon-check/dazzon-check"}) {
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// The pieces between the separators, as getline would give them (no
// iostreams: their locale machinery would cost every start of the tool).
std::vector<std::string> pieces(const std::string& text, char separator) {
    std::vector<std::string> out;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The environment without the virtual board's preload: the checker brings
// a virtual board of its own and must leave the one under test alone.
std::vector<std::string> childEnvironment() {
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DAZZON_VBOARD", 0) == 0) continue;
        if (entry.rfind("LD_PRELOAD=", 0) == 0) {
            std::string kept;
            for (const std::string& item : pieces(entry.substr(11), ':')) {
                if (item.empty() || item.find("libdazzon_vboard") != std::string::npos) continue;
                kept += (kept.empty() ? "" : ":") + item;
            }
            if (!kept.empty()) out.push_back("LD_PRELOAD=" + kept);
            continue;
        }
        out.push_back(entry);
    }
    return out;
}

// Its standard output, or "" when it could not run.
std::string runChecker(const std::string& checker, const std::vector<std::string>& args,
                       int input) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return "";
    std::vector<std::string> env = childEnvironment();
    std::vector<char*> argv, envp;
    argv.push_back(const_cast<char*>(checker.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return "";
    }
    if (pid == 0) {
        const int in = input >= 0 ? input : open("/dev/null", O_RDONLY);
        const int null = open("/dev/null", O_WRONLY);
        if (in < 0 || null < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(null, 2) < 0) {
            _exit(127);
        }
        execve(checker.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (text.size() < kMaxOutput) text.append(buffer, std::size_t(n));
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // 1: a finding, which is what a failed file gives.
    return WIFEXITED(status) && WEXITSTATUS(status) == 1 ? text : "";
}

// The error line that names the code, and the notes after it.
std::string errorLines(const std::string& output, const std::string& shown,
                       const std::string& label, int32_t code) {
    const std::string named = " " + dztool::retCodeLabel(code);
    std::string text;
    bool inError = false;
    const std::string prefix = shown + ":";
    for (std::string line : pieces(output, '\n')) {
        if (line.rfind(prefix, 0) != 0) {
            if (inError) break;
            continue;
        }
        line = label + line.substr(shown.size());
        const bool error = line.find(": error: ") != std::string::npos;
        const bool note = line.find(": note: ") != std::string::npos;
        if (!inError && error && line.find(named) != std::string::npos) {
            inError = true;
        } else if (!(inError && note)) {
            if (inError) break;
            continue;
        }
        text += line + "\n";
    }
    return text;
}

Json errorDiagnostic(const std::string& output, const std::string& label, int32_t code) {
    const Json report = Json::parse(output, nullptr, false);
    if (!report.is_array() || report.empty() || !report[0].contains("diagnostics")) return nullptr;
    for (Json d : report[0]["diagnostics"]) {
        if (d.value("severity", "") != "error") continue;
        if (!d["code"].is_number() || d["code"].get<int32_t>() != code) return nullptr;
        d["file"] = label;
        for (Json& n : d["notes"]) n["file"] = label;
        return d;
    }
    return nullptr;
}

}  // namespace

CheckerWords checkerWords(const std::string& name, int copy, const std::string& label, int32_t code,
                          bool json) {
    CheckerWords words;
    const std::string checker = findChecker();
    if (checker.empty()) return words;
    // A copy is read from its start, as the checker's standard input.
    const std::string given = copy >= 0 ? "-" : name;
    const std::string shown = copy >= 0 ? kStandardInputLabel : name;
    if (copy >= 0 && lseek(copy, 0, SEEK_SET) != 0) return words;
    words.text = errorLines(runChecker(checker, {"--quiet", "--color=never", "--", given}, copy),
                            shown, label, code);
    words.found = !words.text.empty();
    if (!words.found || !json) return words;
    if (copy >= 0 && lseek(copy, 0, SEEK_SET) != 0) return words;
    words.diagnostic =
        errorDiagnostic(runChecker(checker, {"--json", "--", given}, copy), label, code);
    return words;
}

}  // namespace dzcli
