// SPDX-License-Identifier: MIT
// list and status: what the driver presents and what a board's planes
// show. Neither changes anything on a board: list sends the two
// information queries to usable boards only, status the status query.
#include <cstring>
#include <string>
#include <vector>

#include "board_access.h"
#include "run.h"
#include "subcommands.h"

namespace dzcli {
namespace {

// A value of a plain line: as it is when it cannot be mistaken, else quoted.
std::string value(const std::string& text) {
    // Returned bare, an empty text would leave "product=" with nothing after it.
    if (text.empty()) return quoted(text);
    for (const char c : text) {
        // The ranges are spelled out, so the answer does not depend on the locale and a byte
        // outside ASCII leads to quoting. "1.2-b" stays bare, while "Rev 2" is quoted for its
        // blank.
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                           (c >= 'a' && c <= 'z') || std::strchr("._/:+-", c) != nullptr;
        if (!plain) return quoted(text);
    }
    return text;
}

// The switch address and firmware text of a usable board; false when the
// board refuses a query (its code left in `board`).
bool describeUsable(Dazzon& board, std::string* line, Json* entry) {
    unsigned char switches = 0;
    // The low three bits of the switches make the address: 29 (binary 11101) gives 5. The plain
    // line shows only the address, the JSON entry both values.
    if (!board.GetDIPSwitches(&switches)) return false;
    *line += " switch-address=" + std::to_string(switches & 7u);
    (*entry)["switches"] = switches;
    (*entry)["switch_address"] = switches & 7u;
    // The board's text comes unterminated: the zeros after it end it.
    unsigned char firmware[256] = {0};
    // A refusal here leaves the switch address already in the line and the entry. The board can
    // therefore still match -a, and its line shows the address before the error.
    if (!board.GetFirmwareVersion(firmware)) return false;
    const std::string text(reinterpret_cast<const char*>(firmware));
    *line += " firmware=" + value(text);
    (*entry)["firmware"] = text;
    return true;
}

// -b names the one board to list; -a keeps the usable boards whose switch
// address it is, which they are asked for.
bool listed(const GlobalOptions& g, const ProbedBoard& b, const Json& entry) {
    switch (g.selection) {
    case Selection::kNumber: return b.number == g.board;
    case Selection::kSwitchAddress:
        // The contains test must come first, because looking up an absent key in a const Json is
        // not allowed. It also drops the boards that never answered the switch query. The stored
        // address is at most 7, so -a 9 matches none.
        return entry.contains("switch_address") && entry["switch_address"] == g.switchAddress;
    case Selection::kLowestUsable: return true;
    }
    return true;
}

int runList(Run& run, int argc, char** argv) {
    run.expectArguments(parseSubcommand(run, argc, argv), 0, 0);
    const GlobalOptions& g = run.global();
    // The object from run.board() serves only for probing here. Each usable board is opened
    // through a Dazzon object of its own inside the loop, so list needs no run.connect().
    const std::vector<ProbedBoard> present = presentBoards(run.board());
    Json boards = Json::array();
    bool usable = false, denied = false;
    for (const ProbedBoard& b : present) {
        // Skipping here, before OpenBoard, keeps -b from opening or querying the other boards.
        // listed() alone would drop them too late.
        if (g.selection == Selection::kNumber && b.number != g.board) continue;
        const BoardProbe& p = b.probe;
        std::string line = "board " + std::to_string(b.number) + " " + p.node +
                           " product=" + value(p.product) + " speed=" + value(p.speedText);
        Json entry = {
            {"number", b.number}, {"node", p.node}, {"product", p.product}, {"speed", p.speedText}};
        std::string reason = accessReason(p);
        Dazzon board;
        // The node may have gone since the probe.
        if (reason.empty() && !board.OpenBoard(b.number)) reason = "node does not open";
        // The && keeps queries away from a board that has a reason against it or did not open.
        // After this line an empty reason with described false means that a query was refused.
        const bool described = reason.empty() && describeUsable(board, &line, &entry);
        // The -a filter has to wait until here, since the address it compares comes from
        // describeUsable.
        if (!listed(g, b, entry)) continue;
        entry["usable"] = described;
        if (!reason.empty()) {
            line += " unusable=" + value(reason);
            entry["reason"] = reason;
            // The probe is asked again instead of comparing texts. A node that failed only at
            // OpenBoard still counts as kUsable here, so it gets no hint.
            if (accessOf(p) == Access::kPermissionDenied) {
                denied = true;
                entry["hint"] = accessHint();
            }
        } else if (!described) {
            // The code is read from the object whose query was refused, not from run.board(),
            // which took no part in it.
            const int32_t code = board.GetLastError();
            line += " error=" + std::string(Dazzon::ErrorName(code));
            entry["error"] = codeJson(code);
            dztool::complain(kTool,
                             "list: board " + std::to_string(b.number) + ": " + codeText(code));
        }
        // One described board is enough for exit status 0, even when others in the list are
        // unusable or refused a query.
        usable = usable || described;
        run.print(line);
        boards.push_back(entry);
    }
    // Stored before the failure returns below, so the JSON result keeps each listed board's reason
    // or error when none is usable.
    run.result()["boards"] = boards;
    // Said once after the loop, however many boards were denied; in the JSON each denied board
    // carries its own copy.
    if (denied) dztool::complain(kTool, "list: hint: " + accessHint());
    if (present.empty())
        return run.failure("no board found: the driver presents none",
                           Json{{"message", "no board found"}});
    std::string missing = "no usable board";
    // An empty list under -b means that the number holds nothing. If board 3 is present but
    // unusable, its line has been printed and the general "no usable board" stands.
    if (g.selection == Selection::kNumber && boards.empty())
        missing = "no board " + std::to_string(g.board) + " (the driver presents none)";
    if (g.selection == Selection::kSwitchAddress)
        missing = "no usable board has the switch address " + std::to_string(g.switchAddress);
    return usable ? dztool::kExitOk : run.failure(missing, Json{{"message", missing}});
}

// Every field of the record by its name, in the record's order.
void describeStatus(unsigned plane, const _DisplayStatusStruct& s, std::string* line, Json* entry) {
    // One table feeds both outputs, so the plain line and the JSON entry use the same names.
    // Widening to long lets fields of different types share it. A new field of the record needs
    // just a row here.
    const std::pair<const char*, long> fields[] = {
        {"statusByte0", s.statusByte0},
        {"statusByte1", s.statusByte1},
        {"statusByte2", s.statusByte2},
        {"statusByte3", s.statusByte3},
        {"statusByte4", s.statusByte4},
        {"statusByte5", s.statusByte5},
        {"numLogicalCellsDefined", s.numLogicalCellsDefined},
        {"maxNumPatterns", s.maxNumPatterns},
        {"statusByte6", s.statusByte6},
        {"statusByte7", s.statusByte7},
        {"statusByte8", s.statusByte8},
        {"statusByte9", s.statusByte9},
    };
    *line = "plane " + std::to_string(plane);
    *entry = Json{{"plane", plane}};
    for (const auto& f : fields) {
        *line += std::string(" ") + f.first + "=" + std::to_string(f.second);
        (*entry)[f.first] = f.second;
    }
}

int runStatus(Run& run, int argc, char** argv) {
    const std::vector<const char*> args = parseSubcommand(run, argc, argv);
    run.expectArguments(args, 0, 1);
    const bool one = args.size() == 1;
    // PLANE is converted before the configuration is loaded or a board connected. Its value is not
    // compared with the configured planes here; it goes to GetDisplayStatus as given.
    const unsigned char only = one ? run.byteNumber("PLANE", args[0]) : 0;
    // When loadConfig fails, the || skips connect, so no board is contacted.
    if (!run.loadConfig() || !run.connect()) return dztool::kExitFinding;
    DisplayDescription d;
    // Read after loadConfig, so that d.planes reflects the file given with -c.
    run.board().GetDisplayDescription(&d);
    Json planes = Json::array();
    // With PLANE 2 the loop runs from 2 to below 3, without one from 0 to below d.planes. The
    // counter is wider than a byte, so PLANE 255 ends at 256 instead of wrapping to 0.
    for (unsigned plane = one ? only : 0; plane < (one ? only + 1u : d.planes); ++plane) {
        _DisplayStatusStruct s;
        if (!run.board().GetDisplayStatus(static_cast<unsigned char>(plane), &s)) {
            // The planes read before the refusal stay in the result, matching the lines already
            // printed.
            run.result()["planes"] = planes;
            return run.libraryFailure();
        }
        std::string line;
        Json entry;
        describeStatus(plane, s, &line, &entry);
        run.print(line);
        planes.push_back(entry);
    }
    run.result()["planes"] = planes;
    return dztool::kExitOk;
}

}  // namespace

// The help repeats the texts of accessReason and the number range that presentBoards probes;
// change them together. The null stands for the option lines, as runList takes no options of its
// own.
const Subcommand kList = {
    "list",
    "",
    "every board the driver presents, and whether it can be used",
    "Lists every board number from 0 to 7 that the driver presents, one line each:\n"
    "  board N NODE product=TEXT speed=TEXT switch-address=A firmware=TEXT\n"
    "for a usable board, whose switch address and firmware are asked of it (commands\n"
    "12 and 10), or\n"
    "  board N NODE product=TEXT speed=TEXT unusable=REASON\n"
    "where REASON is \"not a Dazzon Board\", \"speed unknown\", \"node missing\" or\n"
    "\"permission denied\" (a hint on standard error says how to get access without\n"
    "root). Texts with blanks or other characters are quoted, as in boards.conf.\n"
    "With -b only that board is listed, with -a only the usable boards whose switch\n"
    "address it is. Nothing is sent to a board that cannot be used, and nothing is\n"
    "stopped.\n"
    "\n"
    "Exit status: 0 when at least one board listed is usable, 1 when none is (a\n"
    "board that refuses a query is not; the refusal is said on standard error).\n",
    nullptr,
    runList};

const Subcommand kStatus = {
    "status",
    "[PLANE]",
    "every field of a plane's display status, or of every plane's",
    "Reads the display status of PLANE (command 74), or of every configured plane\n"
    "(3, or as -c FILE says), and prints one line a plane with every field of the\n"
    "record by its name, in its order:\n"
    "  plane P statusByte0=N ... statusByte5=N numLogicalCellsDefined=N\n"
    "          maxNumPatterns=N statusByte6=N ... statusByte9=N\n"
    "The status bytes are the board's own; the two fields between them are the\n"
    "library's (the cells the LED map defines, the patterns that fit). Nothing is\n"
    "stopped: a running sequence goes on.\n",
    nullptr,
    runStatus};

}  // namespace dzcli
