// SPDX-License-Identifier: MIT
// mem read and mem write: board memory as ReadSRAM and WriteSRAM reach it,
// shown as hexdump -C shows a file, with the board addresses as offsets.
#include <cstdio>
#include <string>
#include <vector>

#include "inputs.h"
#include "memory_dump.h"
#include "run.h"
#include "subcommands.h"

namespace dzcli {
namespace {

// All of board memory: no range the library accepts is longer.
const uint32_t kMemoryBytes = 0x20000;

// Arguments and the option clash are dealt with before the board is contacted; the output form is
// chosen only after ReadSRAM has filled the buffer.
int runMemRead(Run& run, int argc, char** argv) {
    bool raw = false;
    const std::vector<const char*> args =
        parseSubcommand(run, argc, argv, {{"raw", 'r', false}},
                        [&](const std::string&, const char*) { raw = true; });
    run.expectArguments(args, 2, 2);
    const uint32_t address = run.wordNumber("ADDRESS", args[0]);
    const uint32_t length = run.wordNumber("LENGTH", args[1]);
    if (raw && run.json()) run.usageError("--raw writes the bytes themselves: not with --json");
    // Recorded before connecting, so the requested range is already in the result if a later step
    // fails.
    run.result()["address"] = address;
    run.result()["length"] = length;
    if (!run.loadConfig() || !run.connect()) return dztool::kExitFinding;
    // The library refuses a range past the end before it writes a byte.
    static unsigned char memory[kMemoryBytes];
    // A zero result means failure, and libraryFailure supplies the exit status; no memory is
    // printed in that case.
    if (!run.board().ReadSRAM(address, memory, length)) return run.libraryFailure();
    if (raw) {
        std::fwrite(memory, 1, length, stdout);
    } else if (run.json()) {
        // Two digits a byte, so a LENGTH of 3 gives a string of 6 characters.
        run.result()["hex"] = hexText(memory, length);
    } else {
        // Passing the board address makes the offsets board addresses: 20 bytes from 0x4000 give
        // lines at 00004000 and 00004010, then the closing 00004014.
        writeHexdump(stdout, address, memory, length);
    }
    return dztool::kExitOk;
}

int runMemWrite(Run& run, int argc, char** argv) {
    const char* from = nullptr;
    const std::vector<const char*> args =
        parseSubcommand(run, argc, argv, {{"from", 'f', true}},
                        [&](const std::string&, const char* v) { from = v; });
    // args[0] is ADDRESS, so a second argument means that BYTEs were given as well.
    if (from != nullptr && args.size() > 1)
        run.usageError("BYTE... and --from cannot both be given");
    // The minimum is ADDRESS alone because --from may supply the bytes; the case of neither source
    // is caught further down.
    run.expectArguments(args, 1, SIZE_MAX);
    const uint32_t address = run.wordNumber("ADDRESS", args[0]);
    std::vector<unsigned char> bytes;
    for (std::size_t i = 1; i < args.size(); ++i) bytes.push_back(run.byteNumber("BYTE", args[i]));
    if (from == nullptr && bytes.empty()) run.usageError("needs BYTE... or --from FILE");
    if (from != nullptr) run.claimStandardInput(from);
    run.result()["address"] = address;
    if (!run.loadConfig()) return dztool::kExitFinding;
    if (from != nullptr) {
        // The file is read before connect, so input that fails here ends the command without
        // contacting the board. The bound is the whole of board memory.
        const int status = run.bytesFrom(from, kMemoryBytes, &bytes);
        if (status != dztool::kExitOk) return status;
    }
    // Set apart from the address because, with --from, the length is known only once the file has
    // been read.
    run.result()["length"] = bytes.size();
    if (!run.connect()) return dztool::kExitFinding;
    if (!run.board().WriteSRAM(address, bytes.data(), uint32_t(bytes.size()))) {
        return run.libraryFailure();
    }
    return dztool::kExitOk;
}

}  // namespace

// The space in the name makes this a two-word subcommand: findSubcommand matches "mem" and "read"
// against separate arguments, and runMemRead gets an argv that starts at "read".
const Subcommand kMemRead = {
    "mem read",
    "ADDRESS LENGTH [--raw]",
    "read board memory, shown as hexdump -C shows it",
    "Reads LENGTH bytes of board memory from ADDRESS on (command 91; the range ends\n"
    "at or below 0x20000) and prints them as hexdump -C prints a file, with the\n"
    "board addresses as offsets: 16 bytes a line, a '*' for repeated lines, the\n"
    "address after the last byte at the end.\n",
    "  -r, --raw        write the bytes themselves to standard output\n",
    runMemRead};

// The 131072 in the option text is kMemoryBytes in decimal; change the two together.
const Subcommand kMemWrite = {
    "mem write",
    "ADDRESS BYTE...|--from FILE",
    "write board memory (from 0x4000 on)",
    "Writes the BYTEs (0 to 255 each) into board memory from ADDRESS on (command 90;\n"
    "from 0x4000, the range ending at or below 0x20000).\n",
    "  -f, --from FILE  the bytes from FILE (- for standard input), at most 131072\n",
    runMemWrite};

}  // namespace dzcli
