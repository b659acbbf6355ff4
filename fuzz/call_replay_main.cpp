// SPDX-License-Identifier: MIT
// Runs a call fuzz target's entry point on every kept input in the
// directories given, without libFuzzer, so that they replay in the ordinary
// test build and its sanitizer build (a failed check aborts), and holds each
// input to what it was kept for: manifest.json in its directory names the
// calls it must reach and, where it matters, what they must give. An input
// may hold no byte that is no operation's code, since a code given out later
// would change what it does.
//
// --every-operation BASE also runs each operation after BASE's set-up (the
// input up to its first call of its own choosing), once with arguments and
// answers that let it do its work and once with those that make it fail, so
// that a new operation meets the target's checks here and not only when the
// fuzzer happens on it.
#include <dirent.h>
#include <getopt.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "public_calls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

const char kManifest[] = "manifest.json";
// Fill the input after an operation's code, one run each: a byte that
// chooses ordinary arguments (and for a hostile driver answers that pass
// every check), then zeros, which choose null pointers and the first value
// of each table (and answers that fail), so that the codes a call leaves on
// failure meet their checks too.
const uint8_t kFillers[] = {0x01, 0x00};
const size_t kFillerBytes = 256;

int g_failures = 0;

void fail(const std::string& where, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", where.c_str(), what.c_str());
    ++g_failures;
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)),
                                std::istreambuf_iterator<char>());
}

fz::InputRecord replay(const std::vector<uint8_t>& bytes) {
    fz::InputRecord record;
    fz::recording() = &record;
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    fz::recording() = nullptr;
    return record;
}

// What a call gave, as the manifest says it: "success", the library's code
// name, or the board's status byte.
std::string outcome(const fz::CallRecord& c) {
    if (c.result == 1) return "success";
    const std::string name = Dazzon::ErrorName(c.code);
    if (name != "RC_UNKNOWN") return name;
    char text[32];
    std::snprintf(text, sizeof text, "board status 0x%02X", unsigned(c.code) & 0xFFu);
    return text;
}

bool reached(const fz::InputRecord& record, const std::string& call, const std::string& gives) {
    for (const fz::CallRecord& c : record.calls)
        if (fz::opName(c.op) == call && (gives.empty() || outcome(c) == gives)) return true;
    return false;
}

bool knownCall(const std::string& call) {
    for (const fz::OpInfo& op : fz::kOps)
        if (call == op.name) return true;
    return false;
}

void checkInput(const std::string& path, const fz::InputRecord& record,
                const nlohmann::json& entry) {
    for (size_t at : record.skipped)
        fail(path, "byte " + std::to_string(at) +
                       " is no operation's code; remove it (the input runs the same without it)");
    for (const nlohmann::json& want : entry.value("reaches", nlohmann::json::array())) {
        const std::string call = want.value("call", "");
        const std::string gives = want.value("gives", "");
        if (!knownCall(call))
            fail(path, "the manifest names a call '" + call + "' that no operation has");
        else if (!reached(record, call, gives))
            fail(path, "no longer reaches " + call + (gives.empty() ? "" : " giving " + gives));
    }
}

// Every input of a directory, replayed and held to the directory's manifest.
int replayDirectory(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return 0;  // no findings kept yet
    nlohmann::json manifest = nlohmann::json::object();
    std::ifstream m(dir + "/" + kManifest);
    if (m) {
        manifest = nlohmann::json::parse(m, nullptr, false);
        if (manifest.is_discarded() || !manifest.is_object()) {
            fail(dir + "/" + kManifest, "not a JSON object");
            manifest = nlohmann::json::object();
        }
    }
    std::vector<std::string> seen;
    int inputs = 0;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name[0] == '.' || name == kManifest) continue;
        const std::string path = dir + "/" + name;
        std::fprintf(stderr, "replaying %s\n", path.c_str());
        const fz::InputRecord record = replay(readBytes(path));
        ++inputs;
        seen.push_back(name);
        if (!manifest.contains(name))
            fail(path, std::string("not in ") + kManifest + ": say what it is kept for");
        else
            checkInput(path, record, manifest[name]);
    }
    closedir(d);
    for (const auto& item : manifest.items())
        if (std::find(seen.begin(), seen.end(), item.key()) == seen.end())
            fail(dir + "/" + kManifest, "lists " + item.key() + ", which is not there");
    return inputs;
}

void everyOperation(const std::string& base) {
    const std::vector<uint8_t> bytes = readBytes(base);
    const fz::InputRecord setUp = replay(bytes);
    long start = -1;
    for (const fz::CallRecord& c : setUp.calls)
        if (c.at >= 0) {
            start = c.at;
            break;
        }
    if (start < 0 || setUp.calls.front().at >= 0 || setUp.calls.front().result != 1) {
        fail(base, "does not connect and then choose calls: no set-up to run the operations after");
        return;
    }
    for (const fz::OpInfo& op : fz::kOps)
        for (const uint8_t filler : kFillers) {
            // The code, then the object the set-up connected.
            std::vector<uint8_t> input(bytes.begin(), bytes.begin() + start);
            input.push_back(uint8_t(op.op));
            input.push_back(uint8_t(setUp.calls.front().object));
            input.insert(input.end(), kFillerBytes, filler);
            std::fprintf(stderr, "every operation: %s after %s, filled with 0x%02X\n", op.name,
                         base.c_str(), unsigned(filler));
            const fz::InputRecord record = replay(input);
            bool ran = false;
            for (const fz::CallRecord& c : record.calls)
                ran = ran || (c.op == op.op && c.at == start);
            if (!ran) fail(base, std::string("the set-up does not reach ") + op.name);
        }
}

}  // namespace

int main(int argc, char** argv) {
    static const option kOptions[] = {{"every-operation", required_argument, nullptr, 'e'},
                                      {nullptr, 0, nullptr, 0}};
    std::string base;
    for (int c; (c = getopt_long(argc, argv, "", kOptions, nullptr)) != -1;) {
        if (c != 'e') {
            std::fprintf(stderr, "usage: %s [--every-operation BASE] DIR...\n", argv[0]);
            return 2;
        }
        base = optarg;
    }
    int inputs = 0;
    for (int i = optind; i < argc; ++i) inputs += replayDirectory(argv[i]);
    if (!base.empty()) everyOperation(base);
    std::printf("%d inputs replayed%s\n", inputs,
                base.empty() ? "" : ", and every operation once after the set-up");
    if (g_failures) std::printf("%d failures\n", g_failures);
    return inputs > 0 && g_failures == 0 ? 0 : 1;
}
