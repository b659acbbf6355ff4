// SPDX-License-Identifier: MIT
#include "load_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "board_session.h"
#include "dazzon.h"
#include "loader/loader_state.h"

namespace dztool {
namespace {

// The loader is handed the input in pieces of this size, so the reader,
// which reads each piece as it is handed over, is never further ahead of
// the loader than this.
constexpr std::size_t kPiece = 4096;
// After a failure, how far the reader may read on to finish the statement
// at fault (the loader stops in it, the reader wants its end).
constexpr uint64_t kReadOn = uint64_t{1} << 20;

// The session whose load runs: the loader's callbacks are plain functions.
LoadSession* g_session = nullptr;

// Relies on openSessionStream passing the session as the cookie. A return of -1 reaches the loader
// as a stream read error, with errno set by readForLoader.
ssize_t readPiece(void* session, char* buffer, size_t size) {
    return static_cast<LoadSession*>(session)->readForLoader(buffer, size);
}

int closeStream(void*) { return 0; }  // the descriptor is the caller's

// The name the loader asks for is ignored: the bytes come from the session in g_session, which
// load must set before LoadPatternFile opens its stream.
FILE* openSessionStream(const char*) {
    cookie_io_functions_t io = {};
    io.read = readPiece;
    io.close = closeStream;
    return fopencookie(g_session, "r", io);
}

// Treats every event other than LOAD_EVENT_STATEMENT as a configuration sent, so a further kind of
// event would need its own branch.
void observe(int32_t event) {
    if (event == LOAD_EVENT_STATEMENT) {
        g_session->statementCarriedOut();
    } else {
        g_session->configurationSent();
    }
}

}  // namespace

// Feeds the reader the same bytes before returning them, so the statements they complete are in
// pending_ before the loader parses them. Once ended_ is set, by the end or by a failure, later
// calls report end of input.
long LoadSession::readForLoader(char* buffer, std::size_t size) {
    if (ended_) return 0;
    for (;;) {
        const ssize_t got = read(fd_, buffer, std::min(size, kPiece));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            outcome_.readError = errno;
            ended_ = true;
            return -1;
        }
        if (got == 0) {
            ended_ = true;
            // No keyword follows the last statement to close it, so the reader has to be told that
            // the text is over.
            reader_.finish();
            return 0;
        }
        // The piece that would pass the limit is dropped whole, neither counted nor fed to the
        // reader. With a limit of 10000 and full pieces, two leave taken_ at 8192 and the third
        // would make 12288, so it fails; exactly 10000 bytes pass.
        if (!regular_ && limit_ != 0 && taken_ + uint64_t(got) > limit_) {
            outcome_.tooLarge = true;
            ended_ = true;
            errno = EFBIG;
            return -1;
        }
        taken_ += uint64_t(got);
        reader_.feed(reinterpret_cast<const unsigned char*>(buffer), std::size_t(got));
        return got;
    }
}

namespace {

// Contents are not compared: a rewrite of the same length shows only through its modification
// time.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

LoadOutcome LoadSession::load(int fd, uint64_t limit) {
    fd_ = fd;
    struct stat before {};
    // A descriptor that fstat cannot describe counts as not regular, so the limit applies to it
    // and no change is looked for.
    regular_ = fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    limit_ = limit;
    // A process may load more than once: each load starts from the state
    // at library load, as a fresh process would.
    resetLibraryState();
    const ConnectedBoard connected = connectVirtualBoard();
    outcome_.board = connected.board;
    if (connected.client == nullptr) {
        outcome_.code = connected.code;
        return outcome_;
    }
    outcome_.connected = true;
    // The callbacks carry no session argument of their own, so all three globals must be in place
    // before LoadPatternFile and are cleared after it, so that no later load calls into this
    // session.
    g_session = this;
    loadStreamOpener = openSessionStream;
    loadObserver = observe;
    outcome_.ok = connected.client->LoadPatternFile("pattern file") == 1;
    loadStreamOpener = nullptr;
    loadObserver = nullptr;
    g_session = nullptr;
    outcome_.code = connected.client->GetLastError();
    outcome_.errorLocation = connected.client->errorLocation;
    if (!outcome_.ok) readAhead();
    struct stat after {};
    // A regular file that can no longer be examined counts as changed.
    outcome_.changed = regular_ && (fstat(fd, &after) != 0 || !sameFile(before, after));
    return outcome_;
}

// Stops as soon as the statement at fault is in pending_, which means its end has been read. The
// bound counts a full kPiece for each pass, however little arrives, so a slow pipe gets at most
// 256 reads (1048576 / 4096).
void LoadSession::readAhead() {
    const uint64_t ordinal = uint64_t(loadTrace.statement);
    unsigned char piece[kPiece];
    for (uint64_t read = 0; !ended_ && read < kReadOn; read += kPiece) {
        if (std::any_of(pending_.begin(), pending_.end(),
                        [&](const Statement& s) { return s.ordinal == ordinal; })) {
            return;
        }
        const ssize_t got = ::read(fd_, piece, kPiece);
        if (got < 0 && errno == EINTR) continue;
        // Past the bound the loader's own failure stands; the reader stops.
        if (got <= 0 || (!regular_ && limit_ != 0 && taken_ + uint64_t(got) > limit_)) {
            if (got == 0) reader_.finish();
            ended_ = true;
            return;
        }
        taken_ += uint64_t(got);
        reader_.feed(piece, std::size_t(got));
    }
}

// Ordinals in pending_ ascend, so older ones at the front are statements the loader has already
// passed. The pointer returned stays good while more are appended, until that entry is popped.
Statement* LoadSession::take(uint64_t ordinal) {
    while (!pending_.empty() && pending_.front().ordinal < ordinal) pending_.pop_front();
    if (pending_.empty() || pending_.front().ordinal != ordinal) return nullptr;
    return &pending_.front();
}

// Falls back on the statement still being read, for when readAhead stopped before its end; its
// numbers may then be incomplete.
const Statement* LoadSession::failingStatement() const {
    const uint64_t ordinal = uint64_t(loadTrace.statement);
    for (const Statement& s : pending_) {
        if (s.ordinal == ordinal) return &s;
    }
    if (reader_.current().ordinal == ordinal) return &reader_.current();
    return nullptr;
}

// The record passed to onStatement points into pending_, previous_ and a local, so the callback
// must run before the statement is moved and popped, and must copy what it wants to keep.
void LoadSession::statementCarriedOut() {
    const uint64_t ordinal = uint64_t(loadTrace.statement);
    Statement* text = take(ordinal);
    CarriedOut done;
    done.text = text;
    done.previous = havePrevious_ ? &previous_ : nullptr;
    done.keyword = ordinal == 0 ? NO_KEYWORD : loadTrace.keyword;
    done.values = numerics_array;
    done.count = countNumerics;
    done.headerCount = loadTrace.headerCount;
    done.rgbMode = RGBMode != 0;

    MapOrigin replaced;
    if (done.keyword >= KW_RGB_MAP && done.keyword <= KW_MONO_MAP) {
        // A new map has begun: entries of the one before are forgotten, or its cells would be
        // reported as replaced.
        if (loadTrace.maps != maps_) {
            maps_ = loadTrace.maps;
            origins_.assign(MAX_LOGICAL_CELLS, MapOrigin{});
            firstMapStatement_ = MapOrigin{};
        }
        done.mapCell = loadTrace.mapCell;
        MapOrigin& origin = origins_[std::size_t(loadTrace.mapCell)];
        if (origin.statement != 0) {
            // Copied because the lines below overwrite the entry. If statements 3 and 9 both map
            // cell 5, the second reports 3 as replaced and leaves 9 in origins_[5].
            replaced = origin;
            done.replaced = &replaced;
        }
        origin.statement = ordinal;
        origin.words = 2 + loadTrace.mapLocations;
        if (text != nullptr) {
            origin.at = text->word.at;
            origin.letter = text->word.raw[0];
        }
        if (firstMapStatement_.statement == 0) firstMapStatement_ = origin;
    }
    // The keyword number is also the index into settings_, so this range must stay within its 8
    // entries. A later statement for the same setting overwrites the earlier one.
    if (done.keyword >= KW_ROWS && done.keyword <= KW_NUMDIGITS && text != nullptr &&
        !text->numbers.empty()) {
        const Token& value = text->numbers[0];
        settings_[done.keyword] = Setting{true, ordinal, text->word.at, value};
    }
    if (onStatement) onStatement(done);
    if (text != nullptr) {
        if (havePrevious_) reader_.recycle(std::move(previous_));
        previous_ = std::move(*text);
        havePrevious_ = true;
        pending_.pop_front();
    } else {
        // Without the text of this statement, the next one gets no previous rather than one that
        // is out of date.
        havePrevious_ = false;
    }
}

void LoadSession::configurationSent() {
    SendPoint& p = lastSend_;
    p.sent = true;
    p.atEnd = loadTrace.atEnd;
    p.at = Position{};
    if (p.atEnd) {
        p.at = endPosition();
    } else {
        // The statement that triggered the send is not yet carried out, so it is looked for in
        // pending_; if it is not there, the position stays at its default.
        for (const Statement& s : pending_) {
            if (s.ordinal == uint64_t(loadTrace.statement)) p.at = s.word.at;
        }
    }
    p.defaultMap = loadTrace.defaultMap;
    p.digitBase = LPDigitBase;
    p.numDigits = LPNumDigits;
    // Copied, since later statements overwrite settings_ while lastSend_ must keep what this send
    // carried.
    p.digitBaseSetting = settings_[KW_DIGITBASE];
    p.numDigitsSetting = settings_[KW_NUMDIGITS];
    Sent sent;
    sent.point = &p;
    sent.board = outcome_.board;
    sent.rgb = RGBMode == 1;
    if (!p.defaultMap) {
        sent.gatheredEntryWords = loadTrace.mapEntryWords;
        sent.firstMapStatement = &firstMapStatement_;
        sent.origins = &origins_;
    }
    if (onSent) onSent(sent);
}

}  // namespace dztool
