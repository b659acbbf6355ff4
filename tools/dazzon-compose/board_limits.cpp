// SPDX-License-Identifier: MIT
#include "board_limits.h"

#include "timeline.h"

namespace dzcompose {
namespace {

// "2nd", "3rd", "11th"
std::string ordinal(long n) {
    // The last two digits are checked before the last one, because 11, 12 and 13 take "th" in
    // spite of their units: 112 has tens 12 and gives "112th", while 22 gives "22nd".
    const long tens = n % 100, units = n % 10;
    const char* suffix = tens >= 11 && tens <= 13 ? "th"
                       : units == 1               ? "st"
                       : units == 2               ? "nd"
                       : units == 3               ? "rd"
                                                  : "th";
    return std::to_string(n) + suffix;
}

}  // namespace

// The frames of every input must fit the board's patterns, and the
// sequence the steps of one record.
bool withinLimits(const Job& job, const Display& d, const std::vector<MadeInput>& made,
                  std::size_t patterns, std::size_t steps, std::string* why) {
    bool animated = false;
    // One input with more than one frame is enough to make the advice below speak of shortening or
    // thinning an animation; otherwise it speaks of giving fewer inputs.
    for (const MadeInput& m : made) animated = animated || m.frames.size() > 1;
    // Signed on purpose: a first pattern beyond the display's last gives a negative room, which an
    // unsigned type would turn into a huge one.
    const long room = long(d.maxPatterns) - job.firstPattern;
    if (long(patterns) > room) {
        *why = "the inputs make " + std::to_string(patterns) +
               (patterns == 1 ? " pattern from pattern " : " patterns from pattern ") +
               std::to_string(job.firstPattern) + " on, but this display holds " +
               std::to_string(d.maxPatterns) + " (patterns of " + std::to_string(d.patternSize) +
               " bytes)";
        // Without any room the advice can only be another starting number. Leaving here also keeps
        // the division below from a zero or negative divisor.
        if (room <= 0) {
            *why += ": choose a --first-pattern below " + std::to_string(d.maxPatterns);
            return false;
        }
        *why += ", so " + std::to_string(room) + " fit from there: ";
        // The ratio of patterns to room, rounded up: 70 patterns into a room of 30 give (70 + 29)
        // / 30 = 3, so the advice is to keep every 3rd frame. It is at least 2 here, since
        // patterns exceed room.
        const long k = (long(patterns) + room - 1) / room;
        *why += animated ? "make the animation or text shorter, keep every " + ordinal(k) +
                               " frame (--every " + std::to_string(k) + "), "
                         : "give fewer inputs, ";
        *why += "or use a smaller display";
        return false;
    }
    // Checked only once the patterns fit, so a job that breaks both limits hears about the
    // patterns first. The factor is rounded up in the same way.
    if (steps > std::size_t(kMaxSteps)) {
        const long k = (long(steps) + kMaxSteps - 1) / kMaxSteps;
        *why = "sequence " + std::to_string(job.sequence) + " would take " + std::to_string(steps) +
               " steps, but a sequence holds at most " + std::to_string(kMaxSteps) + ": ";
        *why += animated ? "make the animation or text shorter, keep every " + ordinal(k) +
                               " frame (--every " + std::to_string(k) + "), "
                         : "";
        *why += "give fewer inputs, or shorter durations (a step lasts at most 2550 ms)";
        return false;
    }
    return true;
}

// With --keep-content the display file's patterns and sequences stay:
// what is composed must not write over them.
bool clearOfContent(const Job& job, const Display& d, std::size_t patterns, bool sequence,
                    std::string* why) {
    // Without the option nothing of the display file's content has to be preserved, so no number
    // can clash.
    if (!job.keepContent) return true;
    for (int p : d.patternsWritten) {
        // The composed patterns fill a range that excludes its end: 3 patterns from 5 on take 5, 6
        // and 7, and an existing pattern 8 does not clash. With no patterns the range is empty.
        if (p < job.firstPattern || p >= job.firstPattern + long(patterns)) continue;
        *why = "pattern " + std::to_string(p) + " is the display file's own (--keep-content): " +
               "start at a free one with --first-pattern " +
               std::to_string(*d.patternsWritten.rbegin() + 1);
        return false;
    }
    // The caller's flag says whether a sequence is composed at all; if not, the job's sequence
    // number is of no account.
    if (sequence && d.sequencesWritten.count(job.sequence)) {
        // Searches for the lowest unused number from 0 to 15. If all are taken it stops at 16, and
        // the message then ends without a suggestion.
        int free = 0;
        while (free < 16 && d.sequencesWritten.count(free)) ++free;
        *why = "sequence " + std::to_string(job.sequence) +
               " is the display file's own (--keep-content)";
        if (free < 16) *why += ": choose a free one with --sequence " + std::to_string(free);
        return false;
    }
    return true;
}

}  // namespace dzcompose
