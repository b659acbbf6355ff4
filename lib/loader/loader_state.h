// SPDX-License-Identifier: MIT
// Library-wide state of the pattern file loader: the settings gathered from a
// file, the LED map working array, the change flags, the number list of the
// current statement and the tokenizer's tables. One load runs at a time.
#ifndef DAZZON_LIB_LOADER_LOADER_STATE_H
#define DAZZON_LIB_LOADER_LOADER_STATE_H

#include <stdint.h>
#include <stdio.h>

#include "core/library_state.h"

// Character classes of get_item_type.
enum : int32_t { ITEM_DIGIT = 0, ITEM_LETTER = 1, ITEM_OTHER = 2 };

// How a token ended (the tokenizer's separator kind).
enum : char {
    SEP_NONE = 0,           // the next byte is of another class, pushed back
    SEP_BLANK = 1,          // separators without a line end follow
    SEP_DIGIT_FOLLOWS = 2,  // a word ended because a digit follows directly
    SEP_LINE_END = 3,       // a line end or comment follows, or the file ends
    SEP_END_OF_FILE = 4     // no token: the file has ended
};

// Results of getCharsTillSeperator. A token longer than TOKEN_MAX_LENGTH is
// still read to its end (and its separators consumed, so the line counter and
// the kind are as for any token), but only its first TOKEN_MAX_LENGTH bytes
// are kept; the caller refuses it. A read error of the stream ends it as the
// end of the file does, but as a failure: the token it cut short, or whose
// separators it cut short, is not returned.
enum : int32_t { TOKEN_READ_ERROR = -1, TOKEN_END_OF_FILE = 0, TOKEN_READ = 1, TOKEN_TOO_LONG = 2 };

enum : int32_t {
    TOKEN_MAX_LENGTH = 255,
    TOKEN_BUFFER_SIZE = TOKEN_MAX_LENGTH + 1,  // the caller's token buffer
    NUM_KEYWORD_SLOTS = 24,
    KEYWORD_SLOT_SIZE = 20,
    NUM_SEPARATORS = 11,
    // The largest statement that can be valid: a pattern header of 3 values
    // and a whole RGB pattern of 1536 values. Numbers beyond are counted but
    // not kept; every statement's count check refuses such a statement.
    NUMERICS_CAPACITY = 3 + MAX_LOGICAL_CELLS,
    LEDMAP_TEMP_WORDS = 7680,
    LEDMAP_ENTRY_WORDS_SINGLE = 5,
    LEDMAP_ENTRY_WORDS_RGB = 11,
    NO_KEYWORD = -1
};

// The loader's own bounds of the configuration keywords' values (the
// display configuration checks the rest when it is sent) and of the
// pattern and sequence statements.
enum : int32_t {
    LP_MAX_ROWS = 64,
    LP_MAX_COLUMNS = 64,
    LP_MAX_DISPLAYS = 3,
    LP_MAX_TRANSPOSE = 3,
    LP_MAX_NUMDIGITS = 255,
    MAX_PATTERN_HEADER = 3,
    MAX_PATTERN_NUMBER = 255,
    MIN_SEQUENCE_NUMBERS = 3,
    MAX_SEQUENCE_NUMBERS = 255,
    MAX_SEQUENCE = 15
};

// Keyword numbers: slots of keyword_array.
enum : int32_t {
    KW_ROWS = 0,
    KW_COLUMNS = 1,
    KW_DISPLAYS = 2,
    KW_RGBMODE = 3,
    KW_REFRESH = 4,
    KW_TRANSPOSE = 5,
    KW_DIGITBASE = 6,
    KW_NUMDIGITS = 7,
    KW_CONFIG = 8,
    KW_SEQUENCES = 9,
    KW_INFO = 10,
    KW_PATTERNS = 11,
    KW_RGB_MAP = 12,   // "r": three LEDs
    KW_BI_MAP = 13,    // "b": two LEDs
    KW_MONO_MAP = 14,  // "m": one LED
    KW_SEQUENCE = 15,  // "s"
    KW_PATTERN = 16,   // "p"
    KW_LAST = KW_PATTERN
};

// Tokenizer tables and the number list.
extern DAZZON_HIDDEN const char keyword_array[NUM_KEYWORD_SLOTS][KEYWORD_SLOT_SIZE];
extern DAZZON_HIDDEN const char separators_array[NUM_SEPARATORS];
extern DAZZON_HIDDEN int32_t numerics_array[NUMERICS_CAPACITY];
extern DAZZON_HIDDEN int32_t countNumerics;
// The line on which the last token read began: where an over-long number is
// reported, since it belongs to no statement line of its own.
extern DAZZON_HIDDEN int32_t tokenStartLine;
// Reads the plain decimal numbers that come next, with their separators, as
// getCharsTillSeperator and processNumeric would one by one (tokenizer.cpp);
// stops before anything else.
DAZZON_HIDDEN void readNumberRun(FILE* stream, int32_t* lineCounter, char* sepKind, int32_t* count);

// Settings gathered from the file. Their values at library load are in
// loader_state.cpp; a load starts them at the values in the comments.
extern DAZZON_HIDDEN unsigned char LPDisps;      // 3
extern DAZZON_HIDDEN unsigned char LPRows;       // 16
extern DAZZON_HIDDEN unsigned char LPCols;       // 16
extern DAZZON_HIDDEN int32_t LPRfsh;             // 1000
extern DAZZON_HIDDEN unsigned char LPTrans;      // 1
extern DAZZON_HIDDEN int32_t LPDigitBase;        // 0
extern DAZZON_HIDDEN unsigned char LPNumDigits;  // 0
extern DAZZON_HIDDEN unsigned char LPMode;       // 0; 1 for RGB
extern DAZZON_HIDDEN int32_t map_entry_size;     // 5, or 11 in RGB mode

// The LED map working array in LED map source form: the entry of cell c
// starts at word c x map_entry_size.
extern DAZZON_HIDDEN uint16_t ledmap_temp[LEDMAP_TEMP_WORDS];
extern DAZZON_HIDDEN int32_t LPLogicalCell;     // cell of the next map entry
extern DAZZON_HIDDEN int32_t LPMaxLogicalCell;  // highest cell, -1 if none

// Changes not yet sent with a configuration.
extern DAZZON_HIDDEN unsigned char configChangedFlag;
extern DAZZON_HIDDEN unsigned char ledmapChangedFlag;

// How loaded content reaches the board: the one thing in which the ways of
// loading a file differ. The interpreter hands each configuration, sequence
// and pattern it has gathered and checked to the way of the load in
// progress (a call per statement, none per byte or command), with the
// arguments of the public operations named. A way of its own may build on
// the steps these use (applyDisplayConfig, checkPattern, ...).
struct ContentWay {
    decltype(&Dazzon::SetDisplayConfig) configure;
    decltype(&Dazzon::WriteSequenceData) writeSequence;
    decltype(&Dazzon::WritePattern) writePattern;
};
// LoadPatternFile's: everything sent, each record whole, as those operations
// send it.
extern DAZZON_HIDDEN const ContentWay sendToBoard;
// The way of the load in progress; sendToBoard outside a load.
extern DAZZON_HIDDEN const ContentWay* contentWay;

// The pattern file being loaded; Close() closes it as the loader does.
extern DAZZON_HIDDEN unsigned char pattern_file_opened;
extern DAZZON_HIDDEN FILE* fp;
DAZZON_HIDDEN void closePatternFile();

// ---- What a load did and where it stopped ----------------------------------
// For the tools that explain a load: the loader notes each statement as it
// begins and each failure where it happens, and calls the observer, when
// one is set, after each statement it carries out and each configuration
// it sends. The loader itself never reads any of it. A statement is known
// by its number (the words read so far) and the line its keyword begins
// on; its column is for the reader of the text to find, as counting
// columns here would cost every byte.

// Where a load failed.
enum : int32_t {
    LOAD_FAILED_NOWHERE = 0,  // no failure of the loader's (yet)
    LOAD_FAILED_OPEN,         // the file cannot be opened
    LOAD_FAILED_WORD,         // a word that is no keyword: the token
    LOAD_FAILED_NUMBER,       // a token that is no number: the token
    LOAD_FAILED_STATEMENT,    // a check of the statement's own
    LOAD_FAILED_DEFAULT_MAP,  // building the default LED map
    LOAD_FAILED_MAP_LENGTH,   // a gathered map longer than its mode allows
    LOAD_FAILED_CONFIG,       // SetDisplayConfig
    LOAD_FAILED_RECORD        // WritePattern or WriteSequenceData
};

// numberIndex of a failure that no one number of the statement causes.
enum : int32_t { NO_NUMBER = -1 };

// What the observer is told.
enum : int32_t {
    LOAD_EVENT_STATEMENT =
        1,  // a statement has been carried out (0: the numbers before the first keyword)
    LOAD_EVENT_SENT = 2  // a configuration has been sent
};

struct LoadTrace {
    // The statement being carried out, or the one at fault.
    int64_t statement;    // words read so far, the keyword included; 0 before the first
    int32_t keyword;      // NO_KEYWORD before the first, or for a word that is none
    int32_t keywordLine;  // where the keyword begins
    int32_t headerCount;  // "p": the numbers of its header
    uint32_t firstCell;   // "p" refused by WritePattern: the cells it was given
    uint32_t lastCell;
    int32_t mapCell;       // "r", "b", "m": the cell it maps
    int32_t mapLocations;  // and the location values it gives
    // The LED map being gathered: maps begun in this load, and the entry
    // size when the last one began.
    int64_t maps;
    int32_t mapEntryWords;
    // Configurations sent in this load; whether the last sending took the
    // default LED map; whether the end of the file has been reached (a
    // sending then is the one at the end).
    int32_t sends;
    bool defaultMap;
    bool atEnd;
    // The last sending: the line errorLocation held before it (the statement
    // it was sent before), and whether the LED map builder began on its map,
    // after which errorLocation names a cell.
    int32_t sendLine;
    bool mapExamined;
    // The failure: where, the number of the statement at fault (numbers
    // counted from 0) or NO_NUMBER, and for a word or number token its
    // line and text (at most TOKEN_MAX_LENGTH bytes kept).
    int32_t site;
    int32_t numberIndex;
    int32_t tokenLine;
    bool tokenTooLong;
    unsigned char token[TOKEN_BUFFER_SIZE];
};
extern DAZZON_HIDDEN LoadTrace loadTrace;
// What GetPatternFileFailure() gives: the outcome of the last load.
extern DAZZON_HIDDEN PatternFileFailure patternFileFailure;
extern DAZZON_HIDDEN void (*loadObserver)(int32_t event);

// How LoadPatternFile opens its file: fopen(fileName, "r") while this is
// null. A tool that reads the text as the loader does sets it, so that an
// input that can be read only once is read once.
extern DAZZON_HIDDEN FILE* (*loadStreamOpener)(const char* fileName);

// The number a token converts to, as processNumeric stores it; false when
// it is no number.
DAZZON_HIDDEN bool convertToken(const unsigned char* token, int32_t* value);

DAZZON_HIDDEN inline void noteLoadFailure(int32_t site, int32_t numberIndex) {
    loadTrace.site = site;
    loadTrace.numberIndex = numberIndex;
}

DAZZON_HIDDEN inline void observeLoad(int32_t event) {
    if (loadObserver != nullptr) loadObserver(event);
}

// The loader's state as the library is loaded, and all library-wide state
// (display description and loader) so; for the tests and the fuzz target.
DAZZON_HIDDEN void resetLoaderState();
DAZZON_HIDDEN void resetLibraryState();

#endif
