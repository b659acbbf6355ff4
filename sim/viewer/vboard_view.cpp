// SPDX-License-Identifier: MIT
// vboard-view: shows what a virtual board's display plane displays, from the
// state file a program run under the virtual board left behind.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "viewer.h"

namespace {

const char kUsage[] =
    "usage: vboard-view DIR|STATEFILE [--board N] [--plane N] [--gif PATH] [--png PATH]\n"
    "                   [--step K] [--no-terminal]\n"
    "Shows display plane N (default 0) of a virtual board as the board runs it: the\n"
    "running sequence, else the selected pattern. DIR is a virtual board directory\n"
    "(its boardN.state is read, N from --board, default 0).\n"
    "  --gif PATH     write the frames as an animated GIF with their durations\n"
    "  --png PATH     write one frame (step K of a sequence, default 0) as PNG\n"
    "  --no-terminal  do not draw in the terminal\n";

struct Options {
    std::string source;
    int board = 0;
    int plane = 0;
    int step = 0;
    std::string gif;
    std::string png;
    bool terminal = true;
};

bool number(const char* text, int lo, int hi, int* out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < lo || v > hi) return false;
    *out = int(v);
    return true;
}

int usage(const char* why) {
    std::fprintf(stderr, "vboard-view: %s\n%s", why, kUsage);
    return 2;
}

// 0 when the options are good, else the exit status to end with.
int parse(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return -1;
        } else if (a == "--no-terminal") {
            o->terminal = false;
        } else if (a == "--plane" || a == "--board" || a == "--step") {
            int* target = a == "--plane" ? &o->plane : a == "--board" ? &o->board : &o->step;
            int hi = a == "--plane" ? vboard::kNumPlanes - 1 : a == "--board" ? vboard::kNumBoards - 1 : 126;
            if (!hasValue || !number(argv[++i], 0, hi, target))
                return usage((a + " needs a number from 0 to " + std::to_string(hi)).c_str());
        } else if (a == "--gif" || a == "--png") {
            if (!hasValue) return usage((a + " needs a path").c_str());
            (a == "--gif" ? o->gif : o->png) = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            return usage(("unknown option " + a).c_str());
        } else if (o->source.empty()) {
            o->source = a;
        } else {
            return usage("only one board directory or state file");
        }
    }
    if (o->source.empty()) return usage("no board directory given");
    return 0;
}

std::string stateFile(const Options& o) {
    struct stat st;
    if (stat(o.source.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return o.source + "/board" + std::to_string(o.board) + ".state";
    return o.source;
}

void drawInTerminal(const std::vector<vboard::viewer::Frame>& frames, bool sequence) {
    for (size_t k = 0; k < frames.size(); k++) {
        const vboard::viewer::Frame& f = frames[k];
        if (sequence)
            std::printf("step %zu: pattern %d, %d ms\n", k, f.pattern, f.delayMs);
        else
            std::printf("pattern %d\n", f.pattern);
        vboard::viewer::printAnsi(stdout, f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    int status = parse(argc, argv, &o);
    if (status != 0) return status < 0 ? 0 : status;

    std::string path = stateFile(o);
    vboard::Board board;
    if (!board.load(path)) {
        std::fprintf(stderr, "vboard-view: cannot read a board state from %s\n", path.c_str());
        return 1;
    }
    std::string what;
    std::vector<vboard::viewer::Frame> frames = vboard::viewer::renderPlane(board, o.plane, &what);
    std::printf("%s\n", what.c_str());
    if (frames.empty()) {
        std::fprintf(stderr, "vboard-view: plane %d shows nothing: no sequence runs on it and no "
                             "pattern is selected\n", o.plane);
        return 1;
    }
    bool sequence = board.planes[o.plane].sequenceRunning;
    if (o.terminal) drawInTerminal(frames, sequence);

    std::string error;
    if (!o.gif.empty()) {
        if (!vboard::viewer::writeGif(o.gif, frames, vboard::viewer::DrawStyle(), &error)) {
            std::fprintf(stderr, "vboard-view: %s\n", error.c_str());
            return 1;
        }
        int totalMs = 0;
        for (const vboard::viewer::Frame& f : frames) totalMs += f.delayMs;
        std::printf("GIF written to %s (%zu frames, %d ms per loop)\n", o.gif.c_str(),
                    frames.size(), totalMs);
    }
    if (!o.png.empty()) {
        if (o.step >= int(frames.size())) {
            std::fprintf(stderr, "vboard-view: --step %d: there are %zu frames\n", o.step,
                         frames.size());
            return 2;
        }
        if (!vboard::viewer::writePng(o.png, frames[size_t(o.step)], vboard::viewer::DrawStyle(),
                                      &error)) {
            std::fprintf(stderr, "vboard-view: %s\n", error.c_str());
            return 1;
        }
        std::printf("PNG written to %s (frame %d)\n", o.png.c_str(), o.step);
    }
    return 0;
}
