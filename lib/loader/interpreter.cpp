// SPDX-License-Identifier: MIT
// Pattern file interpreter: gathers each statement (a keyword and its
// numbers) and carries it out once the next keyword or the end of the file
// completes it. Settings and LED map entries stay in the loader state until a
// sequence or pattern, or the end of the file, needs them on the board.
#include <string.h>

#include "loader/loader_state.h"

namespace {

// The statement being gathered.
struct Statement {
    int32_t keyword;
    char keywordKind;     // how the keyword token ended
    int32_t headerCount;  // pattern statements: numbers on the header line
    bool headerFixed;
};

// Whether the last sending got as far as SetDisplayConfig; the end of the
// file clears the change flags only then.
bool displayConfigCalled = false;

// Settings start afresh for every file, and so does the map: nothing a
// failed earlier load left pending may leak into this one.
void startLoad() {
    LPDisps = 3;
    LPRows = 16;
    LPCols = 16;
    LPRfsh = 1000;
    LPTrans = 1;
    LPDigitBase = 0;
    LPNumDigits = 0;
    LPMode = 0;
    map_entry_size = LEDMAP_ENTRY_WORDS_SINGLE;
    configChangedFlag = 0;
    ledmapChangedFlag = 0;
    LPLogicalCell = 0;
    LPMaxLogicalCell = -1;
    memset(&loadTrace, 0, sizeof loadTrace);
    loadTrace.keyword = NO_KEYWORD;
    loadTrace.keywordLine = 1;
    loadTrace.numberIndex = NO_NUMBER;
}

bool isConfigKeyword(int32_t keyword) { return keyword >= KW_ROWS && keyword <= KW_NUMDIGITS; }
bool isSectionWord(int32_t keyword) { return keyword >= KW_CONFIG && keyword <= KW_PATTERNS; }
bool isMapKeyword(int32_t keyword) { return keyword >= KW_RGB_MAP && keyword <= KW_MONO_MAP; }

// A token refused as a keyword or number, kept with its line.
void noteBadToken(int32_t site, const unsigned char* token, bool tooLong) {
    noteLoadFailure(site, site == LOAD_FAILED_NUMBER ? countNumerics : NO_NUMBER);
    loadTrace.tokenLine = tokenStartLine;
    loadTrace.tokenTooLong = tooLong;
    const size_t length = strnlen(reinterpret_cast<const char*>(token), TOKEN_MAX_LENGTH);
    memcpy(loadTrace.token, token, length);
    loadTrace.token[length] = '\0';
}

// A statement's own refusal, noted with the number at fault (or none).
_RetCode refused(_RetCode code, int32_t numberIndex) {
    noteLoadFailure(LOAD_FAILED_STATEMENT, numberIndex);
    return code;
}

// Checks and stores the one value of a configuration keyword.
_RetCode applyConfigKeyword(int32_t keyword, int32_t count) {
    configChangedFlag = 1;
    if (count != 1) return refused(RC_FILE_VALUE_COUNT, NO_NUMBER);
    const int32_t value = numerics_array[0];
    switch (keyword) {
    case KW_ROWS:
        if (value > LP_MAX_ROWS) return refused(RC_FILE_VALUE_RANGE, 0);
        LPRows = static_cast<unsigned char>(value);
        break;
    case KW_COLUMNS:
        if (value > LP_MAX_COLUMNS) return refused(RC_FILE_VALUE_RANGE, 0);
        LPCols = static_cast<unsigned char>(value);
        break;
    case KW_DISPLAYS:
        if (value > LP_MAX_DISPLAYS) return refused(RC_FILE_VALUE_RANGE, 0);
        LPDisps = static_cast<unsigned char>(value);
        break;
    case KW_RGBMODE:
        if (value != 0 && value != 1) return refused(RC_FILE_VALUE_RANGE, 0);
        LPMode = static_cast<unsigned char>(value);
        map_entry_size = value == 1 ? LEDMAP_ENTRY_WORDS_RGB : LEDMAP_ENTRY_WORDS_SINGLE;
        break;
    case KW_REFRESH: LPRfsh = value; break;
    case KW_TRANSPOSE:
        if (value > LP_MAX_TRANSPOSE) return refused(RC_FILE_VALUE_RANGE, 0);
        LPTrans = static_cast<unsigned char>(value & 3);
        break;
    case KW_DIGITBASE: LPDigitBase = value; break;
    default:  // KW_NUMDIGITS
        if (value > LP_MAX_NUMDIGITS) return refused(RC_FILE_VALUE_RANGE, 0);
        LPNumDigits = static_cast<unsigned char>(value);
        break;
    }
    return RC_OK;
}

// The first map statement since the load began or the configuration was last
// sent starts a new map.
void startMapIfNeeded() {
    if (ledmapChangedFlag) return;
    memset(ledmap_temp, 0, sizeof ledmap_temp);
    LPLogicalCell = 0;
    LPMaxLogicalCell = -1;
    ledmapChangedFlag = 1;
    ++loadTrace.maps;
    loadTrace.mapEntryWords = map_entry_size;
}

uint16_t mapEntryType(int32_t keyword) {
    if (keyword == KW_RGB_MAP) return LEDMAP_THREE_LEDS;
    if (keyword == KW_BI_MAP) return LEDMAP_TWO_LEDS;
    return LEDMAP_ONE_LED;
}

// One LED map entry from "r", "b" or "m" and its numbers.
_RetCode applyMapStatement(int32_t keyword, int32_t count, char keywordKind) {
    startMapIfNeeded();
    if (count == 0) return refused(RC_FILE_VALUE_COUNT, NO_NUMBER);
    // "m12 ..." names its cell; otherwise the statement maps the next cell.
    const bool cellGiven = keywordKind == SEP_DIGIT_FOLLOWS;
    if (cellGiven) LPLogicalCell = numerics_array[0];
    const int32_t cell = LPLogicalCell;
    const int32_t locations = count - (cellGiven ? 1 : 0);
    loadTrace.mapCell = cell;
    loadTrace.mapLocations = locations;
    if (cell > LPMaxLogicalCell) LPMaxLogicalCell = cell;
    const int32_t cellLimit = LPMode == 1 ? MAX_RGB_CELLS : MAX_LOGICAL_CELLS;
    if (cell < 0 || cell >= cellLimit) {
        return refused(RC_FILE_VALUE_RANGE, cellGiven ? 0 : NO_NUMBER);
    }
    const uint16_t type = mapEntryType(keyword);
    if (type != LEDMAP_ONE_LED && LPMode != 1) return refused(RC_NOT_RGB_MODE, NO_NUMBER);
    // Location values must fit the entry of the mode: 3 words (single
    // colour) or 9 (RGB) after the cell and type words.
    if (count < 3 || locations > map_entry_size - 2) {
        return refused(RC_FILE_VALUE_COUNT, NO_NUMBER);
    }

    uint16_t* entry = &ledmap_temp[cell * map_entry_size];
    entry[0] = uint16_t(cell);
    entry[1] = type;
    const int32_t* values = &numerics_array[cellGiven ? 1 : 0];
    for (int32_t i = 0; i < locations; ++i) entry[2 + i] = uint16_t(values[i]);
    LPLogicalCell = cell + 1;
    return RC_OK;
}

}  // namespace

unsigned char Dazzon::LoadPatternFile(const char* fileName) {
    contentWay = &sendToBoard;
    return keepPatternFileOutcome(loadFile(fileName));
}

unsigned char Dazzon::LoadDisplayDescription(const char* fileName) {
    static constexpr ContentWay describeOnly = {&Dazzon::describeDisplayConfig,
                                                &Dazzon::checkSequenceData, &Dazzon::checkPattern};
    contentWay = &describeOnly;
    const unsigned char ok = loadFile(fileName);
    contentWay = &sendToBoard;
    return keepPatternFileOutcome(ok);
}

unsigned char Dazzon::keepPatternFileOutcome(unsigned char ok) {
    PatternFileFailure& f = patternFileFailure;
    f = PatternFileFailure{RC_OK, 0, -1};
    if (ok) return 1;
    f.code = lastError;
    if (loadTrace.site == LOAD_FAILED_OPEN) return 0;
    // A refused configuration names the map's cell once the builder began
    // on the map; the line is then the one the configuration was sent before.
    if (loadTrace.site == LOAD_FAILED_CONFIG && loadTrace.mapExamined) {
        f.line = loadTrace.sendLine;
        f.cell = errorLocation;
    } else if (loadTrace.site == LOAD_FAILED_WORD) {
        // The word is the statement at fault; errorLocation may have counted
        // the line end that ended it.
        f.line = loadTrace.tokenLine;
    } else {
        f.line = errorLocation;
    }
    return 0;
}

unsigned char Dazzon::GetPatternFileFailure(PatternFileFailure* failure) {
    if (failure == nullptr) {
        setLastError(RC_NULL_ARGUMENT);
        return 0;
    }
    *failure = patternFileFailure;
    return 1;
}

unsigned char Dazzon::loadFile(const char* fileName) {
    startLoad();
    fp = fileName == nullptr         ? nullptr
       : loadStreamOpener != nullptr ? loadStreamOpener(fileName)
                                     : fopen(fileName, "r");
    if (fp == nullptr) {
        noteLoadFailure(LOAD_FAILED_OPEN, NO_NUMBER);
        setLastError(RC_FILE_OPEN);
        return 0;
    }
    pattern_file_opened = 1;
    const int32_t locationBefore = errorLocation;
    errorLocation = 1;

    Statement statement{NO_KEYWORD, SEP_NONE, 0, false};
    int32_t line = 1;
    char kind = SEP_BLANK;
    unsigned char token[TOKEN_BUFFER_SIZE];
    int32_t got;
    for (;;) {
        // Plain numbers in bulk, as token by token (readNumberRun); not in a
        // pattern's header, whose end is watched at each number.
        if (statement.keyword != KW_PATTERN || statement.headerFixed) {
            readNumberRun(fp, &line, &kind, &countNumerics);
        }
        got = getCharsTillSeperator(fp, token, &line, &kind);
        if (got <= TOKEN_END_OF_FILE) break;
        if (get_item_type(token[0]) == ITEM_LETTER) {
            // A word completes the statement before it; only then is it looked up.
            if (!actionPreviousKeyword(statement.keyword, countNumerics, statement.headerCount,
                                       statement.keywordKind)) {
                closePatternFile();
                return 0;
            }
            observeLoad(LOAD_EVENT_STATEMENT);
            errorLocation = line;
            statement.keywordKind = kind;
            countNumerics = 0;
            statement.keyword = got == TOKEN_TOO_LONG ? NO_KEYWORD : identifyKeyword(token);
            ++loadTrace.statement;
            loadTrace.keyword = statement.keyword;
            loadTrace.keywordLine = tokenStartLine;
            if (statement.keyword == NO_KEYWORD) {
                noteBadToken(LOAD_FAILED_WORD, token, got == TOKEN_TOO_LONG);
                setLastError(RC_UNKNOWN_KEYWORD);
                closePatternFile();
                return 0;
            }
            if (statement.keyword == KW_PATTERN) {
                statement.headerCount = 0;
                statement.headerFixed = false;
            }
            continue;
        }
        if (got == TOKEN_TOO_LONG) errorLocation = tokenStartLine;
        if (got == TOKEN_TOO_LONG || processNumeric(token, &countNumerics) != 0) {
            noteBadToken(LOAD_FAILED_NUMBER, token, got == TOKEN_TOO_LONG);
            setLastError(RC_BAD_NUMBER);
            closePatternFile();
            return 0;
        }
        // A pattern's header is the numbers on the line of its first number.
        if (statement.keyword == KW_PATTERN && !statement.headerFixed && kind == SEP_LINE_END) {
            statement.headerCount = countNumerics;
            statement.headerFixed = true;
        }
    }

    // A file that cannot be read is one that cannot be opened (a directory
    // among them): nothing pending is sent, errorLocation is as it was.
    if (got == TOKEN_READ_ERROR) {
        errorLocation = locationBefore;
        noteLoadFailure(LOAD_FAILED_OPEN, NO_NUMBER);
        setLastError(RC_FILE_OPEN);
        closePatternFile();
        return 0;
    }
    unsigned char ok = actionPreviousKeyword(statement.keyword, countNumerics,
                                             statement.headerCount, statement.keywordKind);
    if (ok) {
        observeLoad(LOAD_EVENT_STATEMENT);
        loadTrace.atEnd = true;
    }
    if (ok && (configChangedFlag || ledmapChangedFlag)) {
        ok = sendLoadedConfig();
        if (displayConfigCalled) {
            configChangedFlag = 0;
            ledmapChangedFlag = 0;
        }
    }
    closePatternFile();
    return ok;
}

unsigned char Dazzon::actionPreviousKeyword(int32_t keyword, int32_t count, int32_t headerCount,
                                            char keywordKind) {
    if (keyword == NO_KEYWORD || isSectionWord(keyword)) return 1;
    if (keyword < NO_KEYWORD || keyword > KW_LAST) {
        noteLoadFailure(LOAD_FAILED_STATEMENT, NO_NUMBER);
        setLastError(RC_UNKNOWN_KEYWORD);
        return 0;
    }
    _RetCode code = RC_OK;
    if (isConfigKeyword(keyword)) {
        code = applyConfigKeyword(keyword, count);
    } else if (isMapKeyword(keyword)) {
        code = applyMapStatement(keyword, count, keywordKind);
    } else {
        // Sequences and patterns: the board must know the gathered
        // configuration before their records are written.
        if (count == 0) {
            noteLoadFailure(LOAD_FAILED_STATEMENT, NO_NUMBER);
            setLastError(RC_FILE_VALUE_COUNT);
            return 0;
        }
        if ((configChangedFlag || ledmapChangedFlag) && !sendLoadedConfig()) return 0;
        return keyword == KW_SEQUENCE ? buildAndWriteLoadedSequence(count)
                                      : buildAndWriteLoadedPattern(count, headerCount);
    }
    if (code != RC_OK) {
        setLastError(code);
        return 0;
    }
    return 1;
}

unsigned char Dazzon::sendLoadedConfig() {
    displayConfigCalled = false;
    // No map in the file since the last sending: every LED of plane 0.
    loadTrace.defaultMap = configChangedFlag && !ledmapChangedFlag;
    if (loadTrace.defaultMap && !buildDefaultLedmap()) {
        noteLoadFailure(LOAD_FAILED_DEFAULT_MAP, NO_NUMBER);
        return 0;
    }
    const int64_t mapLength = int64_t{map_entry_size} * (int64_t{LPMaxLogicalCell} + 1);
    // Entries gathered in single-colour mode and sent after "rgbmode 1" can
    // name a map longer than the working array; such a cell is out of range
    // for the mode the map is sent in.
    if (mapLength > LEDMAP_TEMP_WORDS) {
        noteLoadFailure(LOAD_FAILED_MAP_LENGTH, NO_NUMBER);
        setLastError(RC_FILE_VALUE_RANGE);
        return 0;
    }
    const int32_t keptLocation = errorLocation;
    displayConfigCalled = true;
    loadTrace.sendLine = keptLocation;
    ledMapSourceIndex = -1;  // the builder sets it at the map's first entry
    const bool configured = (this->*contentWay->configure)(LPDisps, LPRows, LPCols, LPRfsh, LPTrans,
                                                           LPDigitBase, LPNumDigits, LPMode,
                                                           int32_t(mapLength), ledmap_temp);
    loadTrace.mapExamined = ledMapSourceIndex >= 0;
    if (!configured) {
        noteLoadFailure(LOAD_FAILED_CONFIG, NO_NUMBER);
        return 0;  // errorLocation is what the configuration left in it
    }
    errorLocation = keptLocation;
    configChangedFlag = 0;
    ledmapChangedFlag = 0;
    ++loadTrace.sends;
    observeLoad(LOAD_EVENT_SENT);
    return 1;
}
