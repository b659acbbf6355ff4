// SPDX-License-Identifier: MIT
// The display plane commands, one board command each: the arguments are
// checked for their types here and handed to the library, which checks
// them against the display description (3 planes, or as -c FILE says).
#include <string>
#include <vector>

#include "run.h"
#include "subcommands.h"

namespace dzcli {
namespace {

using PlaneOperation = unsigned char (Dazzon::*)(unsigned char);
using SequenceOperation = unsigned char (Dazzon::*)(unsigned char, unsigned char, unsigned char);

// What rgb_bars_demo sends: the sequence runs in an endless loop.
const unsigned char kDefaultOption = 255;

// Connects and sends; the exit status.
template <typename Send>
int send(Run& run, const Send& operation) {
    // The order matters: the configuration is loaded first, since the library checks arguments
    // against the display description, and a failure there skips connect.
    if (!run.loadConfig() || !run.connect()) return dztool::kExitFinding;
    // The operations return an unsigned char used as a truth value: zero is failure, and
    // libraryFailure then decides the exit status.
    if (!operation(run.board())) return run.libraryFailure();
    return dztool::kExitOk;
}

// Shared body of the commands that take a plane and nothing else; the member pointer picks the
// Dazzon method, so a new command of this shape needs only a one-line wrapper and its Subcommand
// entry.
int planeCommand(Run& run, int argc, char** argv, PlaneOperation operation) {
    const std::vector<const char*> args = parseSubcommand(run, argc, argv);
    run.expectArguments(args, 1, 1);
    const unsigned char plane = run.byteNumber("PLANE", args[0]);
    run.result()["plane"] = plane;
    // Capturing by reference is sound because send calls the lambda before it returns, while plane
    // and operation are still alive.
    return send(run, [&](Dazzon& d) { return (d.*operation)(plane); });
}

// Shared body of start and next, which differ only in the method pointer passed in. Both arguments
// and the option are converted before send, so the board is contacted only after the whole command
// line has been read.
int sequenceCommand(Run& run, int argc, char** argv, SequenceOperation operation) {
    unsigned char option = kDefaultOption;
    // The callback overwrites option while the arguments are being parsed, so without --option the
    // default set above stands. It ignores the option's name because the list holds just one.
    const std::vector<const char*> args = parseSubcommand(
        run, argc, argv, {{"option", 'o', true}},
        [&](const std::string&, const char* v) { option = run.byteNumber("N", v); });
    run.expectArguments(args, 2, 2);
    const unsigned char plane = run.byteNumber("PLANE", args[0]);
    const unsigned char sequence = run.byteNumber("SEQUENCE", args[1]);
    run.result()["plane"] = plane;
    run.result()["sequence"] = sequence;
    // Recorded even when --option was not given: "start 0 3" yields plane 0, sequence 3 and option
    // 255.
    run.result()["option"] = option;
    return send(run, [&](Dazzon& d) { return (d.*operation)(plane, sequence, option); });
}

// Has a body of its own because a plane and a pattern make two arguments, which fits neither
// PlaneOperation (one) nor SequenceOperation (three).
int runSelect(Run& run, int argc, char** argv) {
    const std::vector<const char*> args = parseSubcommand(run, argc, argv);
    run.expectArguments(args, 2, 2);
    const unsigned char plane = run.byteNumber("PLANE", args[0]);
    const unsigned char pattern = run.byteNumber("PATTERN", args[1]);
    run.result()["plane"] = plane;
    run.result()["pattern"] = pattern;
    return send(run, [&](Dazzon& d) { return d.SelectPattern(plane, pattern); });
}

int runStart(Run& run, int argc, char** argv) {
    return sequenceCommand(run, argc, argv, &Dazzon::StartSequence);
}
int runNext(Run& run, int argc, char** argv) {
    return sequenceCommand(run, argc, argv, &Dazzon::SetNextSequence);
}
int runStop(Run& run, int argc, char** argv) {
    return planeCommand(run, argc, argv, &Dazzon::StopSequence);
}
int runEnable(Run& run, int argc, char** argv) {
    return planeCommand(run, argc, argv, &Dazzon::EnableDisplay);
}
int runDisable(Run& run, int argc, char** argv) {
    return planeCommand(run, argc, argv, &Dazzon::DisableDisplay);
}
int runFade(Run& run, int argc, char** argv) {
    return planeCommand(run, argc, argv, &Dazzon::FadeDisplay);
}
int runClear(Run& run, int argc, char** argv) {
    return planeCommand(run, argc, argv, &Dazzon::ClearDisplay);
}

// Takes no arguments, so both bounds are 0, and it adds no fields to the result before sending.
int runTest(Run& run, int argc, char** argv) {
    run.expectArguments(parseSubcommand(run, argc, argv), 0, 0);
    return send(run, [](Dazzon& d) { return d.TestDisplays(); });
}

// Used by both start and next. The default of 255 is written out in the text, so it has to follow
// kDefaultOption if that changes.
const char kSequenceOptions[] =
    "  -o, --option N   the sequence option byte (0 to 255), sent unchanged; what it\n"
    "                   means is the board's (default 255, as rgb_bars_demo sends for a\n"
    "                   sequence that runs in an endless loop)\n";

}  // namespace

// The null pointer stands where kStart has its option text: runSelect passes no option list to
// parseSubcommand, so there is nothing to describe.
const Subcommand kSelect = {"select",
                            "PLANE PATTERN",
                            "show a pattern on a plane (command 76)",
                            "Shows PATTERN on PLANE (command 76); a running sequence stops.\n",
                            nullptr,
                            runSelect};
// The range 0 to 15 is stated for the user only; sequenceCommand reads SEQUENCE as a byte and
// leaves any narrower check to the library.
const Subcommand kStart = {"start",
                           "PLANE SEQUENCE [--option N]",
                           "start a sequence on a plane (command 77)",
                           "Starts SEQUENCE (0 to 15) on PLANE (command 77).\n",
                           kSequenceOptions,
                           runStart};
// Takes the same arguments and option as start and reaches the board by the same path, but through
// SetNextSequence.
const Subcommand kNext = {
    "next",
    "PLANE SEQUENCE [--option N]",
    "name the sequence to run next (command 78)",
    "Names SEQUENCE (0 to 15) as the one to run next on PLANE (command 78).\n",
    kSequenceOptions,
    runNext};
const Subcommand kStop = {"stop",
                          "PLANE",
                          "stop the sequence on a plane (command 79)",
                          "Stops the sequence running on PLANE (command 79).\n",
                          nullptr,
                          runStop};
const Subcommand kEnable = {
    "enable", "PLANE",  "switch a plane on (command 72)", "Switches PLANE on (command 72).\n",
    nullptr,  runEnable};
const Subcommand kDisable = {
    "disable", "PLANE",   "switch a plane off (command 71)", "Switches PLANE off (command 71).\n",
    nullptr,   runDisable};
const Subcommand kFade = {
    "fade", "PLANE", "fade a plane (command 73)", "Fades PLANE (command 73).\n", nullptr, runFade};
const Subcommand kClear = {
    "clear", "PLANE", "clear a plane (command 75)", "Clears PLANE (command 75).\n",
    nullptr, runClear};
// The synopsis is an empty string, not null, because the command has no arguments; unlike the
// options text, this field is joined into strings in main.cpp for two-word subcommands.
const Subcommand kTest = {"test",
                          "",
                          "run the board's display test (command 80)",
                          "Runs the board's display test (command 80).\n",
                          nullptr,
                          runTest};

}  // namespace dzcli
