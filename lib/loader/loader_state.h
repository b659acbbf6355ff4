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

// The loader's state as the library is loaded, and all library-wide state
// (display description and loader) so; for the tests and the fuzz target.
DAZZON_HIDDEN void resetLoaderState();
DAZZON_HIDDEN void resetLibraryState();

#endif
