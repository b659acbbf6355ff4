// SPDX-License-Identifier: MIT
// dazzon-compose: pictures and text into a pattern file for a display. The
// display is learnt by loading its file through the library onto a virtual
// board; the file written is loaded the same way before it replaces
// anything, and must give the board exactly what was composed.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board_session.h"
#include "composition.h"
#include "display.h"
#include "display_file.h"
#include "inputs.h"
#include "board_limits.h"
#include "load_failure.h"
#include "load_session.h"
#include "options.h"
#include "output_file.h"
#include "preview_input.h"
#include "retcode_names.h"
#include "tool_cli.h"

namespace dzcompose {
namespace {

// A message of whole lines on standard error, exit status 1.
int refuse(const std::string& lines) {
    // Standard output is flushed first so that text already buffered there comes out before the
    // message when both streams go to one terminal.
    std::fflush(stdout);
    std::fputs(lines.c_str(), stderr);
    return dztool::kExitFinding;
}

// For failures that belong to the tool and not to a named file. The prefix and the line feed are
// added here, so the message comes without them; callers that begin with a file's name use refuse
// with whole lines.
int refuseWith(const std::string& message) {
    return refuse(std::string(kTool.name) + ": error: " + message + "\n");
}

std::string displayName(const Job& job) { return job.display == "-" ? "<stdin>" : job.display; }

// Each line starts with # so the loader can pass over it, and both the display's and the inputs'
// names go through commentSafe because they come from the command line. The keepContent branch
// must describe what displayStatements copied, which is given the same flag in compose.
std::string headerText(const Job& job, const std::vector<MadeInput>& made) {
    std::string h = "# Made by dazzon-compose for the display of " + commentSafe(displayName(job)) +
                    ", from:\n";
    for (const MadeInput& m : made) h += "#   " + commentSafe(m.name) + "\n";
    h += job.keepContent ? "# That file follows whole, then what was composed.\n"
                         : "# That file's settings and LED map follow as written there (its "
                           "patterns\n# and sequences left out), then what was composed.\n";
    h += "# A value v drives its LED with v / 2 of 127: the loader halves every value.\n\n";
    return h;
}

// Every byte of the text to the descriptor; false with errno set.
bool writeAll(int fd, const std::string& text) {
    // write may take fewer bytes than it was offered, so done moves on by what was taken and the
    // next call offers the rest. An empty text succeeds without any call.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of 0 sets no errno, and the callers put strerror(errno) in their messages,
            // so a fitting one is set here.
            if (n == 0) errno = EIO;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

// Loads the text in a child process of its own (the library's state is
// process-wide) and compares what the board holds with what was meant.
bool loadsAsMeant(const std::string& text, const Display& d, const Composition& c) {
    const int status = dztool::runInChild(kTool, [&]() {
        // The text is held in an anonymous file in memory: the loader reads from a descriptor, and
        // this gives it one without creating a file in any directory.
        const int fd = memfd_create("dazzon-compose", 0);
        if (fd < 0 || !writeAll(fd, text)) {
            dztool::complain(kTool, "error: cannot hold the composed file to check it");
            return 1;
        }
        dztool::LoadSession session;
        // writeAll has left the offset at the end of the file; without going back to 0 the load
        // would start where there is nothing to read.
        const dztool::LoadOutcome load = lseek(fd, 0, SEEK_SET) == 0 ? session.load(fd, 0)
                                                                     : dztool::LoadOutcome{};
        std::string why;
        if (!load.ok) {
            why = "it does not load: " + dztool::retCodeSentence(load.code) + " (" +
                  dztool::retCodeName(load.code) + ")";
        } else if (boardHolds(*load.board, d, c, &why)) {
            return 0;
        }
        dztool::complain(kTool,
                         "error: the composed file does not give the board what was "
                         "composed (" +
                             why + "); nothing written");
        return 1;
    });
    // Only a child that ran through to its return 0 counts as agreement; a refused load, a
    // difference on the board and an abnormal end all give false.
    return status == 0;
}

// The exit status: written, not written (a message said why), or standard
// output lost (quietly when its reader has gone).
int writeOutput(const Job& job, const std::string& text) {
    if (job.output == "-") {
        // writeAll writes to descriptor 1 directly, past stdio's buffer, so anything still
        // buffered has to go out first to keep its place.
        std::fflush(stdout);
        if (writeAll(1, text)) return dztool::kExitOk;
        if (errno != EPIPE)
            refuseWith(std::string("cannot write standard output: ") + std::strerror(errno));
        return dztool::kExitOutput;
    }
    std::string error;
    const bool written = vboard::viewer::writeOutputFile(
        job.output,
        [&](int fd, std::string* why) {
            // The callback only fills the descriptor it is handed. It turns errno into text at
            // once, before another call can change it.
            if (writeAll(fd, text)) return true;
            *why = std::strerror(errno);
            return false;
        },
        &error);
    if (!written) return refuseWith(error);
    return dztool::kExitOk;
}

// Loads the display file in a child process and hands back what the board
// then holds; false after the child has said why not.
bool learnDisplay(const Job& job, const dzpreview::Input& input, Display* display) {
    // A shared mapping is the way back from the child: what the child writes into ordinary memory
    // stays in its own copy. The Display crosses as a DisplayRecord, since a pointer into the
    // child's heap would mean nothing here.
    void* shared = mmap(nullptr, sizeof(DisplayRecord), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        refuseWith(std::string("cannot load the display: ") + std::strerror(errno));
        return false;
    }
    DisplayRecord* record = static_cast<DisplayRecord*>(shared);
    const std::string name = displayName(job);
    const int status = dztool::runInChild(kTool, [&]() {
        dztool::LoadSession session;
        const dztool::LoadOutcome load = session.load(input.fd, 0);
        if (!load.ok) return refuse(dzpreview::loadFailureText(name, load, session));
        toRecord(readDisplay(*load.board, dztool::readBoardFacts(*load.board)), record);
        return int(dztool::kExitOk);
    });
    // The record is read only after status 0, as a child that failed may never have filled it, and
    // before munmap takes the memory away.
    if (status == dztool::kExitOk) *display = fromRecord(*record);
    munmap(shared, sizeof(DisplayRecord));
    // -1 marks a child that did not end by itself with a status, so it had no chance to explain
    // and the parent does. With another failing status the child has printed its reason already.
    if (status == -1) refuseWith("the display file's load ended abnormally");
    if (status != dztool::kExitOk) return false;
    if (display->configurations == 0) {
        refuse(name +
               ": error: the file sets up no display: it has no settings or LED map "
               "statements\n");
        return false;
    }
    // With two set-ups, patterns between them are written for the first and later ones for the
    // second. Dropping the patterns but copying both set-ups would change the reading, so this is
    // allowed only when the content is kept whole.
    if (display->configurations > 1 && !job.keepContent) {
        refuse(name + ": error: the file configures the display " +
               std::to_string(display->configurations) +
               " times (settings or LED map statements after its patterns or sequences); "
               "without its content that would read otherwise: keep only the last set-up, "
               "or keep everything with --keep-content\n");
        return false;
    }
    return true;
}

int compose(const Job& job) {
    const std::string name = displayName(job);
    // One descriptor serves both the child in learnDisplay and displayStatements below, so a
    // display given as - is not asked for a second time.
    const dzpreview::Input input =
        dzpreview::openCopiedInput(job.display, dztool::LoadSession::kDefaultInputLimit);
    if (input.fd < 0) return refuse(dzpreview::inputErrorText(name, input.error, input.unreadable));
    Display display;
    if (!learnDisplay(job, input, &display)) return dztool::kExitFinding;
    Composition c;
    std::string why;
    if (!displayStatements(input.fd, job.keepContent, &c.displayText, &why))
        return refuse(name + ": error: " + why + "\n");

    std::vector<MadeInput> made(job.inputs.size());
    // made[i] belongs to job.inputs[i], and p.input below relies on that. The first input that
    // fails ends the run before anything is written.
    for (std::size_t i = 0; i < job.inputs.size(); ++i) {
        if (!makeInput(job.inputs[i], display, &made[i], &why)) return refuse(why);
    }
    std::vector<TimedFrame> timed;
    for (std::size_t i = 0; i < made.size(); ++i) {
        c.inputNames.push_back(made[i].name);
        for (MadeFrame& f : made[i].frames) {
            ComposedPattern p;
            // The number is taken before the push, so patterns count on without a gap across
            // inputs. With --first-pattern 10, an input of three frames and then one of a single
            // frame, the numbers are 10, 11, 12 and 13, and the inputs 0, 0, 0 and 1.
            p.number = job.firstPattern + int(c.patterns.size());
            p.input = int(i);
            p.source = f.source;
            // The values are moved out, so from here on made serves for names and the like, not
            // for the frames' pixels.
            p.values = std::move(f.values);
            timed.push_back(TimedFrame{p.number, f.ms});
            c.patterns.push_back(std::move(p));
        }
    }
    // A single pattern without --sequence gets no sequence, and c.steps stays empty, so the limit
    // check counts 0 steps.
    c.hasSequence = c.patterns.size() > 1 || job.sequenceGiven;
    c.sequence = job.sequence;
    if (c.hasSequence) c.steps = boardSteps(timed);
    // Both checks need the final number of patterns, so they come after all inputs are made. The
    // second runs only when the first passes, which leaves one reason in why.
    if (!withinLimits(job, display, made, c.patterns.size(), c.steps.size(), &why) ||
        !clearOfContent(job, display, c.patterns.size(), c.hasSequence, &why)) {
        return refuseWith(why + "; nothing written");
    }
    c.header = headerText(job, made);
    const std::string text = compositionText(c, display);
    // This has to come before writeOutput: a text that fails the check never reaches the output,
    // whether a file or standard output.
    if (!loadsAsMeant(text, display, c)) return dztool::kExitFinding;
    return writeOutput(job, text);
}

}  // namespace
}  // namespace dzcompose

int main(int argc, char** argv) {
    dztool::prepareProcess();
    // Help, version and usage errors end the process inside parseCommandLine, so compose gets only
    // a job with a display, an output and at least one input.
    const dzcompose::Job job = dzcompose::parseCommandLine(argc, argv);
    return dztool::finishOutput(dzcompose::kTool, dzcompose::compose(job));
}
