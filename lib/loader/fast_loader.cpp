// SPDX-License-Identifier: MIT
// LoadPatternFileFast: the loader's interpreter with a way of sending of its
// own. Each sequence and pattern statement is checked as WriteSequenceData
// and WritePattern check it and kept as the bytes it changes: a sequence
// record, a whole pattern record (start from zero) or the cells it sets,
// halved. Kept changes go out when the pattern table entries they need have
// been read, in as few reads as cover them, and in file order, through one
// run of writes that joins what meets or overlaps; a configuration first
// sends what is kept, and after it the table is read afresh, since the board
// re-packs it.
//
// What the board ends with is what LoadPatternFile leaves: it writes back
// the bytes of a record it read unchanged, with nothing in between, so the
// bytes it writes and this way does not are the board's own.
#include <string.h>

#include "content/pattern_records.h"
#include "core/transfer_pieces.h"
#include "loader/loader_state.h"

namespace {

enum : uint32_t {
    KEPT_CHANGES = 512,  // statements kept before their table entries are read
    KEPT_BYTES = 32768,  // the bytes they change
    TABLE_ENTRIES = 256,
    TABLE_BYTES = TABLE_ENTRIES * PATTERN_TABLE_ENTRY_BYTES,
    TABLE_END = PATTERN_TABLE_ADDR + TABLE_BYTES,
    // A run waiting to go out is at most one command; a write joining it at
    // most a whole record.
    RUN_BYTES = 2048,
    // The statements kept last, as the loader's account had them: those
    // kept and those whose bytes can still be waiting in the run. One whose
    // bytes wait for longer (rewritten in place again and again) is no
    // longer found there, and its failure is noted without it.
    TRACE_RING = 2 * KEPT_CHANGES
};

enum ChangeKind : unsigned char { SEQUENCE_RECORD, PATTERN_CELLS, PATTERN_RECORD };

// One statement's change, kept until the table entry it needs is known.
struct Change {
    uint32_t keptAt;       // its bytes in keptBytes
    uint32_t statement;    // its place in the load
    int32_t location;      // errorLocation while it was carried out
    uint16_t offset;       // PATTERN_CELLS, PATTERN_RECORD: record byte of the first value
    uint16_t length;       // bytes kept
    uint16_t recordSize;   // PATTERN_RECORD: bytes written, zeros around the values
    unsigned char target;  // sequence or pattern number
    unsigned char kind;
};

// Whose bytes a command carries, for the code and errorLocation of a
// failure: the earliest statement among them.
struct Origin {
    uint32_t statement;
    int32_t location;
    bool sequence;
};

// A failed sending: the code to record in place of the one the transfer
// left (RC_OK: keep it), the errorLocation, and the statement.
struct Failure {
    _RetCode code;
    int32_t location;
    uint32_t statement;
};

// What the loader's account said of a kept statement as it was carried
// out, for a failure found only when its bytes go out.
struct StatementTrace {
    int64_t words;       // loadTrace.statement
    uint32_t statement;  // its place in the load, as in Change
    int32_t keyword;
    int32_t keywordLine;
    int32_t headerCount;
    uint32_t firstCell;  // the cells a pattern statement was given
    uint32_t lastCell;
};

Change changes[KEPT_CHANGES];
uint32_t changeCount = 0;
unsigned char keptBytes[KEPT_BYTES];
uint32_t keptUsed = 0;
uint32_t statementsKept = 0;
StatementTrace traces[TRACE_RING];
// Set when a kept statement failed on its way out.
bool keptStatementFailed = false;
uint32_t failedStatement = 0;

// The entries of the board's pattern table read since the last
// configuration, kept up to date with the load's own writes into it.
unsigned char table[TABLE_BYTES];
bool entryKnown[TABLE_ENTRIES];

// Bytes set but not yet sent, [start, end) of board memory, and whose each is.
struct Run {
    uint32_t start;
    uint32_t end;
    unsigned char bytes[RUN_BYTES];
    Origin origin[RUN_BYTES];
    bool empty() const { return start == end; }
    uint32_t size() const { return end - start; }
};
Run run;

void forgetTable() { memset(entryKnown, 0, sizeof entryKnown); }

void dropEverything() {
    changeCount = 0;
    keptUsed = 0;
    run.start = run.end = 0;
}

uint32_t entryAddress(unsigned char pattern) {
    const unsigned char* e = &table[PATTERN_TABLE_ENTRY_BYTES * pattern];
    return uint32_t(e[0]) | (uint32_t(e[1]) << 8) | (uint32_t(e[2]) << 16);
}

// Known entries follow the load's writes into the table, as a lookup on the
// board would read them.
void noteTableBytes(uint32_t addr, const unsigned char* bytes, uint32_t n) {
    const uint32_t from = addr > PATTERN_TABLE_ADDR ? addr : PATTERN_TABLE_ADDR;
    const uint32_t to = addr + n < TABLE_END ? addr + n : TABLE_END;
    for (uint32_t a = from; a < to; ++a) {
        const uint32_t at = a - PATTERN_TABLE_ADDR;
        if (entryKnown[at / PATTERN_TABLE_ENTRY_BYTES]) table[at] = bytes[a - addr];
    }
}

// The writing side: one run, cut into commands only where a command's size
// or a page edge forces it.
class Writer {
public:
    Writer(Dazzon& board, uint32_t chunk) : board_(board), chunk_(chunk) {}

    // Sends the first command of the run. False on failure, with what the
    // caller records.
    bool sendFirstPiece(Failure* failure) {
        const uint32_t n = pieceAt(run.start, run.size(), chunk_);
        if (!board_.WriteSRAM(run.start, run.bytes, n)) {
            const Origin first = earliest(n);
            *failure = {first.sequence ? RC_SEQUENCE_WRITE : RC_OK, first.location,
                        first.statement};
            return false;
        }
        shiftOut(n);
        return true;
    }

    bool sendAll(Failure* failure) {
        while (!run.empty()) {
            if (!sendFirstPiece(failure)) return false;
        }
        return true;
    }

    // Joins n bytes at addr to the run, or sends the run and starts a new
    // one with them; then sends every command of the run that later bytes
    // can no longer change.
    bool write(uint32_t addr, const unsigned char* bytes, uint32_t n, const Origin& origin,
               Failure* failure) {
        if (n == 0) return true;
        if (!run.empty() && !joins(addr, addr + n) && !sendAll(failure)) return false;
        place(addr, bytes, n, origin);
        noteTableBytes(addr, bytes, n);
        while (pieceAt(run.start, run.size(), chunk_) < run.size()) {
            if (!sendFirstPiece(failure)) return false;
        }
        return true;
    }

private:
    // Whether [a, b) may join the run: it must meet or overlap it, and the
    // board must never be left, after a failed command, with a later
    // statement's bytes but not all of an earlier one's. The run's commands
    // go out in address order, so the new bytes may begin within the run or
    // at its end and reach at least to its end; or else the joined run must
    // go out in one command.
    bool joins(uint32_t a, uint32_t b) const {
        if (a > run.end || b < run.start) return false;
        if (a >= run.start && b >= run.end) return true;
        const uint32_t start = a < run.start ? a : run.start;
        const uint32_t end = b > run.end ? b : run.end;
        return pieceAt(start, end - start, chunk_) == end - start;
    }

    // A byte set again before it went out is still owed to the earliest
    // statement that set it: a command that fails with it leaves that
    // statement unfinished.
    void place(uint32_t addr, const unsigned char* bytes, uint32_t n, const Origin& origin) {
        // What the run held before: [heldFrom, heldTo).
        const uint32_t heldFrom = run.start;
        const uint32_t heldTo = run.end;
        if (run.empty()) {
            run.start = run.end = addr;
        } else if (addr < run.start) {
            const uint32_t by = run.start - addr;
            memmove(run.bytes + by, run.bytes, run.size());
            memmove(run.origin + by, run.origin, run.size() * sizeof *run.origin);
            run.start = addr;
        }
        if (addr + n > run.end) run.end = addr + n;
        memcpy(run.bytes + (addr - run.start), bytes, n);
        for (uint32_t at = addr; at < addr + n; ++at) {
            Origin& o = run.origin[at - run.start];
            const bool held = at >= heldFrom && at < heldTo;
            if (!held || origin.statement < o.statement) o = origin;
        }
    }

    void shiftOut(uint32_t n) {
        const uint32_t left = run.size() - n;
        memmove(run.bytes, run.bytes + n, left);
        memmove(run.origin, run.origin + n, left * sizeof *run.origin);
        run.start += n;
    }

    Origin earliest(uint32_t n) const {
        Origin first = run.origin[0];
        for (uint32_t i = 1; i < n; ++i) {
            if (run.origin[i].statement < first.statement) first = run.origin[i];
        }
        return first;
    }

    Dazzon& board_;
    const uint32_t chunk_;
};

// Reads of the table entries that kept changes need: as few reads as cover
// them, each of at most one command, planned before the first is sent.
class TableReads {
public:
    explicit TableReads(uint32_t chunk) : perRead_(chunk / PATTERN_TABLE_ENTRY_BYTES) {
        bool needed[TABLE_ENTRIES] = {};
        for (uint32_t i = 0; i < changeCount; ++i) {
            const Change& c = changes[i];
            if (c.kind != SEQUENCE_RECORD && !entryKnown[c.target]) needed[c.target] = true;
        }
        // From the lowest entry needed, each read takes the entries needed
        // that lie within one command of it.
        uint32_t reads = 0;
        for (uint32_t e = 0; e < TABLE_ENTRIES; ++e) {
            if (!needed[e]) continue;
            uint32_t last = e;
            for (uint32_t f = e; f < TABLE_ENTRIES && f < e + perRead_; ++f) {
                if (needed[f]) last = f;
            }
            first_[reads] = e;
            last_[reads] = last;
            for (uint32_t f = e; f <= last; ++f) readOf_[f] = reads;
            ++reads;
            e = last;
        }
    }

    // Reads the entries of the read that holds the pattern's entry.
    bool readFor(Dazzon& board, unsigned char pattern) {
        const uint32_t r = readOf_[pattern];
        const uint32_t from = PATTERN_TABLE_ENTRY_BYTES * first_[r];
        const uint32_t bytes = PATTERN_TABLE_ENTRY_BYTES * (last_[r] - first_[r] + 1);
        if (!board.ReadSRAM(PATTERN_TABLE_ADDR + from, table + from, bytes)) return false;
        for (uint32_t e = first_[r]; e <= last_[r]; ++e) entryKnown[e] = true;
        return true;
    }

private:
    const uint32_t perRead_;
    uint32_t first_[TABLE_ENTRIES];
    uint32_t last_[TABLE_ENTRIES];
    uint32_t readOf_[TABLE_ENTRIES];
};

// The bytes a kept change writes, at the address it writes them.
uint32_t changeBytes(const Change& c, uint32_t record, unsigned char* out, uint32_t* addr) {
    const unsigned char* kept = keptBytes + c.keptAt;
    if (c.kind == PATTERN_RECORD) {
        memset(out, 0, c.recordSize);
        memcpy(out + c.offset, kept, c.length);
        *addr = record;
        return c.recordSize;
    }
    memcpy(out, kept, c.length);
    *addr = record + c.offset;
    return c.length;
}

// Sends every kept change in file order, reading the table entries they
// need where the first of them is met. The run's last command stays, for
// what follows to join.
bool sendKept(Dazzon& board, Writer& writer, uint32_t readChunkBytes, Failure* failure) {
    TableReads reads(readChunkBytes);
    unsigned char bytes[MAX_LOGICAL_CELLS];
    for (uint32_t i = 0; i < changeCount; ++i) {
        const Change& c = changes[i];
        uint32_t record = SEQUENCE_TABLE_ADDR + SEQUENCE_SLOT_SIZE * c.target;
        if (c.kind != SEQUENCE_RECORD) {
            // The board sees every earlier statement's bytes before a read:
            // what a failed read leaves is the file up to this statement.
            if (!entryKnown[c.target]) {
                if (!writer.sendAll(failure)) return false;
                if (!reads.readFor(board, c.target)) {
                    *failure = {RC_OK, c.location, c.statement};
                    return false;
                }
            }
            record = entryAddress(c.target);
            if (recordPlaceFault(record) != RC_OK) {
                if (!writer.sendAll(failure)) return false;
                *failure = {RC_SRAM_ADDRESS, c.location, c.statement};
                return false;
            }
        }
        uint32_t addr = 0;
        const uint32_t n = changeBytes(c, record, bytes, &addr);
        if (!writer.write(addr, bytes, n, {c.statement, c.location, c.kind == SEQUENCE_RECORD},
                          failure)) {
            return false;
        }
    }
    changeCount = 0;
    keptUsed = 0;
    return true;
}

// The loader's account of a load names the kept statement that failed, as
// for a record LoadPatternFile could not write, and says the failure was
// its record's; what it says of the load as a whole (maps, sendings) is
// what the load came to.
void noteKeptFailure() {
    const StatementTrace& t = traces[failedStatement % TRACE_RING];
    if (t.statement == failedStatement) {
        loadTrace.statement = t.words;
        loadTrace.keyword = t.keyword;
        loadTrace.keywordLine = t.keywordLine;
        loadTrace.headerCount = t.headerCount;
        loadTrace.firstCell = t.firstCell;
        loadTrace.lastCell = t.lastCell;
    }
    loadTrace.atEnd = false;
    loadTrace.tokenLine = 0;
    loadTrace.tokenTooLong = false;
    loadTrace.token[0] = '\0';
    noteLoadFailure(LOAD_FAILED_RECORD, NO_NUMBER);
}

void keepTrace(uint32_t statement, uint32_t firstCell, uint32_t lastCell) {
    traces[statement % TRACE_RING] = {
        loadTrace.statement,   statement, loadTrace.keyword, loadTrace.keywordLine,
        loadTrace.headerCount, firstCell, lastCell};
}

}  // namespace

unsigned char Dazzon::LoadPatternFileFast(const char* fileName) {
    static constexpr ContentWay changesOnly = {
        &Dazzon::sendChangesThenConfigure, &Dazzon::keepSequenceChange, &Dazzon::keepPatternChange};
    // Nothing of an earlier load is kept: another writer may have changed
    // the table since.
    dropEverything();
    forgetTable();
    statementsKept = 0;
    keptStatementFailed = false;
    contentWay = &changesOnly;
    unsigned char ok = loadFile(fileName);
    contentWay = &sendToBoard;
    if (!sendChanges(true)) ok = 0;
    if (keptStatementFailed) noteKeptFailure();
    return keepPatternFileOutcome(ok);
}

unsigned char Dazzon::sendChanges(bool wholeRun) {
    Writer writer(*this, writeChunk(boardSpeed));
    Failure failure{RC_OK, errorLocation, 0};
    if (sendKept(*this, writer, readChunk(boardSpeed), &failure) &&
        (!wholeRun || writer.sendAll(&failure))) {
        return 1;
    }
    dropEverything();
    errorLocation = failure.location;
    if (failure.code != RC_OK) setLastError(failure.code);
    keptStatementFailed = true;
    failedStatement = failure.statement;
    return 0;
}

unsigned char Dazzon::sendChangesThenConfigure(unsigned char planes, unsigned char rows,
                                               unsigned char columns, int32_t refreshRate,
                                               unsigned char transpose, int32_t digitBase,
                                               unsigned char numDigits, unsigned char rgbMode,
                                               int32_t ledMapLength, const uint16_t* ledMap) {
    if (!sendChanges(true)) return 0;
    const unsigned char ok = SetDisplayConfig(planes, rows, columns, refreshRate, transpose,
                                              digitBase, numDigits, rgbMode, ledMapLength, ledMap);
    forgetTable();
    return ok;
}

unsigned char Dazzon::keepChange(unsigned char kind, unsigned char target, uint32_t offset,
                                 const unsigned char* bytes, uint32_t length, bool halve,
                                 uint32_t firstCell, uint32_t lastCell) {
    if ((changeCount == KEPT_CHANGES || keptUsed + length > KEPT_BYTES) && !sendChanges(false)) {
        return 0;
    }
    // A record and its offsets are at most MAX_LOGICAL_CELLS bytes.
    Change& c = changes[changeCount++];
    c.keptAt = keptUsed;
    c.offset = uint16_t(offset);
    c.length = uint16_t(length);
    c.recordSize = uint16_t(kind == PATTERN_RECORD ? patternRecordBytes() : 0);
    c.statement = statementsKept++;
    keepTrace(c.statement, firstCell, lastCell);
    c.location = errorLocation;
    c.target = target;
    c.kind = kind;
    if (halve) {
        storeHalved(keptBytes + keptUsed, bytes, length);
    } else {
        memcpy(keptBytes + keptUsed, bytes, length);
    }
    keptUsed += length;
    return 1;
}

unsigned char Dazzon::keepSequenceChange(unsigned char sequence, const unsigned char* data,
                                         unsigned char length) {
    if (!checkSequenceData(sequence, data, length)) return 0;
    unsigned char record[SEQUENCE_SLOT_SIZE];
    record[0] = length;
    memcpy(record + 1, data, length);
    return keepChange(SEQUENCE_RECORD, sequence, 0, record, length + 1u, false, 0, 0);
}

unsigned char Dazzon::keepPatternChange(unsigned char pattern, uint32_t firstCell,
                                        uint32_t lastCell, const unsigned char* values,
                                        bool startFromZero) {
    if (!checkPattern(pattern, firstCell, lastCell, values, startFromZero)) return 0;
    const uint32_t perCell = RGBMode ? 3 : 1;
    const uint32_t start = perCell * firstCell;
    const uint32_t count =
        valuesInRecord(start, perCell * (lastCell - firstCell + 1), patternRecordBytes());
    return keepChange(startFromZero ? PATTERN_RECORD : PATTERN_CELLS, pattern, start, values, count,
                      true, firstCell, lastCell);
}
