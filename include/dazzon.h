// SPDX-License-Identifier: MIT
/*
 * dazzon.h - host library for the Dazzon Board LED display controller.
 *
 * One class, Dazzon, is the whole programming interface to one board. Create
 * an object, connect it with Init() or InitUSBBoard() (or, leaving what the
 * board shows alone, OpenBoard() or OpenUSBBoard()), describe the displays
 * with SetDisplayConfig() (or a pattern file with LoadPatternFile()), write
 * patterns and sequences into board memory and drive the display planes.
 *
 * Conventions that hold for every operation:
 *  - The result is a boolean byte: 1 for success, 0 for failure.
 *  - A failure records a _RetCode in the object (GetLastError()); success
 *    never clears it. A code that is not in _RetCode is the board's own
 *    status byte, read as a signed 8-bit value.
 *  - The display description (planes, cells, colour mode, pattern size) is
 *    shared by every Dazzon object of a process: the last SetDisplayConfig()
 *    made through any object sets the limits for all of them.
 *  - Nothing is allocated on the heap, nothing is printed, no thread is
 *    started; drive the library from one thread at a time.
 *  - Callers own every buffer they pass.
 */
#ifndef DAZZON_H
#define DAZZON_H

#include <stdint.h>
#include <stdio.h>

#if defined(__GNUC__)
#define DAZZON_API __attribute__((visibility("default")))
#else
#define DAZZON_API
#endif

/* The package version; Dazzon::LibraryVersion() gives the same as text. */
#define DAZZON_VERSION_MAJOR 1
#define DAZZON_VERSION_MINOR 2
#define DAZZON_VERSION_PATCH 0

/* Error codes. The values are fixed (programs print them) and have gaps. */
enum _RetCode : int32_t {
    RC_OK = 0,
    RC_NULL_ARGUMENT = 2,     /* a required pointer argument is null */
    RC_OUT_OF_RANGE = 3,      /* an argument outside its range */
    RC_IO_FAILED = 22,        /* the driver call failed, or not connected */
    RC_BAD_LENGTH = 23,       /* request over 255 bytes; bad status reply size */
    RC_REPLY_MISMATCH = 25,   /* the reply does not echo the command code */
    RC_BAD_REPLY_LENGTH = 26, /* reply length below 2 or above 255, or a
                                 memory read reply of no or too many bytes */
    RC_SRAM_ADDRESS = 37,     /* address range leaves board memory, or a
                                 write below 0x4000 */
    RC_SEQUENCE_LENGTH = 41,  /* sequence data count not from 2 to 254 */
    RC_SEQUENCE_WRITE = 42,   /* writing the sequence record failed */
    RC_FILE_OPEN = 43,        /* the pattern file cannot be opened */
    RC_UNKNOWN_KEYWORD = 44,  /* a word of the pattern file is no keyword */
    RC_BAD_NUMBER = 45,       /* a token of the pattern file is no number */
    RC_FILE_VALUE_RANGE = 46, /* a pattern file value out of range */
    RC_FILE_VALUE_COUNT = 47, /* a keyword with a wrong number of values */
    RC_PATTERN_LENGTH = 48,   /* a file pattern with no or too many values */
    RC_PATTERN_NUMBER = 49,   /* a pattern number not below maxNumPatterns */
    RC_BAD_DIGIT_CHAR = 50,   /* a character with no seven-segment form */
    RC_NOT_RGB_MODE = 51,     /* an RGB-only LED map entry in single colour */
    RC_BAD_PLANES = 52,       /* planes not from 1 to 3 */
    RC_BAD_ROWS = 53,         /* rows not from 1 to 64 */
    RC_BAD_COLUMNS = 54,      /* columns not from 1 to 64 */
    RC_TOO_MANY_CELLS = 55,   /* rows x columns above 1536 */
    RC_BAD_REFRESH = 56,      /* refresh rate not from 1000 to 5000 */
    RC_BAD_RGB_MODE = 59,     /* RGB mode flag above 1 */
    RC_BAD_MAP_TYPE = 60,     /* an LED map entry of unknown type */
    RC_MAP_TRUNCATED = 61,    /* the LED map source is empty or cut short */
    RC_CELL_REDEFINED = 62,   /* a logical cell is mapped twice */
    RC_CELL_RANGE = 63,       /* a logical cell beyond the map's range */
    RC_PLANE_RANGE = 64,      /* a physical plane not below the planes */
    RC_ROW_RANGE = 65,        /* a physical row not below the rows */
    RC_COLUMN_RANGE = 66,     /* a physical column not below the columns */
    RC_PATTERN_LOOKUP = 69    /* the pattern's address could not be read */
};

/* USB speed of the connected board, found when connecting. */
enum USBBoardSpeed : int32_t {
    USB_SPEED_UNKNOWN = 0,
    USB_FULL_SPEED = 1, /* 12 Mbit/s: board memory moves in 55/58-byte pieces */
    USB_HIGH_SPEED = 2  /* 480 Mbit/s: 247/250-byte pieces */
};

/* Board command codes, the first byte of every request. */
enum : unsigned char {
    CMD_GET_FIRMWARE_VERSION = 10,
    CMD_GET_DIP_SWITCHES = 12,
    CMD_SET_DISPLAY_CONFIG = 70,
    CMD_DISABLE_DISPLAY = 71,
    CMD_ENABLE_DISPLAY = 72,
    CMD_FADE_DISPLAY = 73,
    CMD_GET_DISPLAY_STATUS = 74,
    CMD_CLEAR_DISPLAY = 75,
    CMD_SELECT_PATTERN = 76,
    CMD_START_SEQUENCE = 77,
    CMD_SET_NEXT_SEQUENCE = 78,
    CMD_STOP_SEQUENCE = 79,
    CMD_TEST_DISPLAYS = 80,
    CMD_WRITE_SRAM = 90,
    CMD_READ_SRAM = 91
};

/* LED map source entry types (see BuildLedMap). */
enum : uint16_t {
    LEDMAP_NO_LED = 0,    /* the cell has no LED */
    LEDMAP_ONE_LED = 1,   /* one location */
    LEDMAP_TWO_LEDS = 2,  /* two locations, RGB mode only */
    LEDMAP_THREE_LEDS = 3 /* three locations, RGB mode only */
};

/* A display plane's status, filled by GetDisplayStatus(). The statusByte
 * fields are the board's reply bytes in order; the two fields between them
 * are the library's own numLogicalCellsDefined and maxNumPatterns. */
struct _DisplayStatusStruct {
    unsigned char statusByte0;
    unsigned char statusByte1;
    unsigned char statusByte2;
    unsigned char statusByte3;
    unsigned char statusByte4;
    unsigned char statusByte5;
    int32_t numLogicalCellsDefined;
    unsigned char maxNumPatterns;
    unsigned char statusByte6;
    unsigned char statusByte7;
    unsigned char statusByte8;
    unsigned char statusByte9;
};

/* What ProbeBoard() found at one board number. The texts are the
 * attributes as read (at most 128 bytes), cut at the first line end and
 * NUL-terminated; empty when the attribute is missing. The node is tried
 * only for a board of this kind with a known speed: elsewhere nodeOpens
 * and openErrno stay 0. */
struct BoardProbe {
    unsigned char present;   /* the driver has a product attribute here */
    unsigned char isDazzon;  /* it begins "Dazzon Board" */
    USBBoardSpeed speed;     /* from the speed attribute; USB_SPEED_UNKNOWN
                                when it is missing or names another speed */
    unsigned char nodeOpens; /* the device node opened read-write (and was
                                closed again) */
    int32_t openErrno;       /* errno of the open that failed (EACCES:
                                permission denied, ENOENT: no node), else 0 */
    char node[32];           /* the device node's path, "/dev/Kelvo_N" */
    char product[129];
    char speedText[129];
};

/* OpenBoard(): the lowest-numbered usable board. A macro, so that a client
 * can test with #ifdef whether the library has OpenBoard(). */
#define DAZZON_ANY_BOARD 0xFFFFFFFFu

/* The display description every content operation takes its limits from,
 * filled by GetDisplayDescription(): what the last SetDisplayConfig() of
 * the process (through any object, or a pattern file) set, and before any
 * the values at library load (3 planes of 16 x 16, single colour, 256
 * cells, 256-byte patterns, 255 patterns, no digits, refresh 2, transpose
 * 1). */
struct DisplayDescription {
    unsigned char planes;            /* display planes: plane numbers below it */
    unsigned char rows;              /* rows per plane */
    unsigned char columns;           /* columns per plane */
    unsigned char rgbMode;           /* 0 single colour, 1 RGB (3 bytes a cell) */
    int32_t maxLogicalCells;         /* rows x columns: LED map cells below it */
    int32_t numLogicalCellsDefined;  /* cells the LED map defines: pattern
                                        cells below it */
    int32_t patternSize;             /* bytes in one pattern record */
    int32_t maxNumPatterns;          /* pattern numbers below it (at most 255) */
    int32_t digitBase;               /* logical cell where digit 0 begins */
    unsigned char numDigits;         /* seven-segment digits: indices below it */
    unsigned char refreshRateScaled; /* the refresh rate / 500 as sent (2-10) */
    unsigned char transpose;         /* bit 0 of transpose: rows and columns
                                        exchanged in the LED map */
};

/* Where a pattern file load stopped, filled by GetPatternFileFailure(). */
struct PatternFileFailure {
    int32_t code; /* the code the load left; RC_OK after a load that succeeded */
    int32_t line; /* the line of the statement at fault, as errorLocation gives a
                     line, but for a word that is no keyword the line it stands
                     on (errorLocation has counted the line end that ended it
                     when it ends its line); for a configuration refused as sent,
                     the line of the statement it was sent before (the last one's
                     at the end of the file); 0 when the file could not be opened
                     or read */
    int32_t cell; /* when errorLocation named a logical cell, that cell (the
                     entry at fault after an LED map code, the map's last cell
                     after its upload or command 70 failed); else -1 */
};

class Dazzon {
public:
    /* ---- Object and errors ------------------------------------------- */

    /* A new object is unconnected, with no error recorded. */
    DAZZON_API Dazzon();
    /* The copy gets its own duplicate of the source's open descriptor, so
     * each object closes only what it owns. */
    DAZZON_API Dazzon(Dazzon& other);
    /* Copies every member; self-assignment changes nothing. A connected
     * target releases its own descriptor first and takes a duplicate. */
    DAZZON_API Dazzon& operator=(Dazzon& other);
    /* Closes the board's device node if one is open. */
    DAZZON_API ~Dazzon();

    /* The code of the most recent failure (RC_OK if none). Call it in a
     * statement after the failing call: in printf("%d %d", b->WriteDigit(...),
     * b->GetLastError()) the arguments may be evaluated in any order, so the
     * code can be read before the call has run. */
    DAZZON_API _RetCode GetLastError();
    /* Sets the last error to RC_OK and errorLocation to 0; returns 1. */
    DAZZON_API unsigned char ClearErrors();

    /* The words for a code, e.g. to print what GetLastError() returned.
     * They need no object, allocate nothing, return constant text and may
     * be called from any thread. */
    /* The enumerator's name ("RC_BAD_ROWS" for 53, "RC_OK" for 0), or
     * "RC_UNKNOWN" for a value no enumerator has (a board status byte). */
    DAZZON_API static const char* ErrorName(int code);
    /* One sentence on what went wrong; for a value no enumerator has, one
     * that says it is the board's own status byte. */
    DAZZON_API static const char* ErrorText(int code);
    /* The library's version, "1.2.0" (the DAZZON_VERSION_* macros). */
    DAZZON_API static const char* LibraryVersion();

    /* ---- Connection ---------------------------------------------------- */

    /* Connects to the lowest-numbered board (0 to 7) that names itself
     * "Dazzon Board", has a known USB speed and opens; then stops the
     * sequences on planes 0, 1 and 2. No board found: 0 with RC_OK left. */
    DAZZON_API unsigned char Init();
    /* As Init(), but takes the first board whose DIP switch address
     * (switch byte AND 7) equals switchAddress. Above 7: RC_OUT_OF_RANGE.
     * No matching board: 0 with the last error left as it was. */
    DAZZON_API unsigned char InitUSBBoard(unsigned int switchAddress);
    /* Connects to board 0-7, or with DAZZON_ANY_BOARD to the lowest-numbered
     * usable one (as Init() searches), without stopping its sequences: it
     * sends no command, so what the board shows goes on. As with Init(), a
     * connected object gives up its descriptor once it tries another node,
     * and keeps it where no board of this kind is found. No usable board: 0
     * with RC_OK left; another number above 7: RC_OUT_OF_RANGE. */
    DAZZON_API unsigned char OpenBoard(unsigned int board);
    /* As InitUSBBoard() (each candidate is asked for its switch byte,
     * command 12), but stops no sequence: it sends command 12 only. Above
     * 7: RC_OUT_OF_RANGE. No matching board: 0 with the last error left as
     * it was, or as a failed switch query left it; call ClearErrors() first
     * to tell the two apart. */
    DAZZON_API unsigned char OpenUSBBoard(unsigned int switchAddress);
    /* Says what board number 0-7 holds without connecting: reads its
     * product and speed attributes and, only where they name a usable board
     * (the product "Dazzon Board" and a known speed), opens the device node
     * read-write and closes it again. No board command is sent, the object
     * is unchanged and nothing stays open. Returns 1 whatever it found.
     * Codes: RC_OUT_OF_RANGE (number above 7), RC_NULL_ARGUMENT. */
    DAZZON_API unsigned char ProbeBoard(unsigned int board, BoardProbe* probe);
    /* Closes a pattern file the loader still holds open; returns 1. It does
     * not disconnect from the board. */
    DAZZON_API unsigned char Close();
    /* Stores the USB speed found when connecting. Null: RC_NULL_ARGUMENT. */
    DAZZON_API unsigned char GetBoardSpeed(USBBoardSpeed* speed);

    /* ---- Board information --------------------------------------------- */

    /* Writes the firmware version text the board returns (command 10) into
     * text, unterminated: pass a zero-filled buffer of at least 254 bytes.
     * Codes: RC_NULL_ARGUMENT, transport codes. */
    DAZZON_API unsigned char GetFirmwareVersion(unsigned char* text);
    /* Stores the board's DIP switch byte (command 12). Codes:
     * RC_NULL_ARGUMENT, RC_BAD_LENGTH (a reply without the byte), transport
     * codes. */
    DAZZON_API unsigned char GetDIPSwitches(unsigned char* switches);
    /* Writes "12" and a zero byte (3 bytes); no board traffic. */
    DAZZON_API unsigned char GetAPIVersion(unsigned char* text);
    /* Writes "2" and a zero byte (never more than 10 bytes); no traffic. */
    DAZZON_API unsigned char GetProductVersion(unsigned char* text);

    /* ---- Board memory (128 KiB) ---------------------------------------- */

    /* Reads length bytes from board address addr (range must end at or
     * below 0x20000) in commands of up to 250 (high speed) or 58 bytes that
     * never cross a 16 KiB page. Codes: RC_SRAM_ADDRESS, RC_NULL_ARGUMENT,
     * RC_BAD_REPLY_LENGTH (a reply of no or too many bytes), transport. */
    DAZZON_API unsigned char ReadSRAM(uint32_t addr, unsigned char* buffer, uint32_t length);
    /* Writes length bytes at addr (from 0x4000 up to 0x20000) in commands of
     * up to 247 or 55 bytes that never cross a page. A failing command ends
     * the transfer; earlier pieces stay written. Codes: RC_SRAM_ADDRESS,
     * RC_NULL_ARGUMENT, transport codes. */
    DAZZON_API unsigned char WriteSRAM(uint32_t addr, const unsigned char* data, uint32_t length);
    /* Reads the 3-byte entry of the board's pattern address table at
     * 0x8C00 + 3 x pattern and stores the record address (one read command;
     * the table is not cached). Codes: RC_NULL_ARGUMENT, ReadSRAM's. */
    DAZZON_API unsigned char LookupPatternAddress(unsigned char pattern, uint32_t* address);

    /* ---- Display configuration ----------------------------------------- */

    /* Checks planes (1-3, RC_BAD_PLANES), rows (1-64, RC_BAD_ROWS), columns
     * (1-64, RC_BAD_COLUMNS), rows x columns (<= 1536, RC_TOO_MANY_CELLS),
     * refresh (1000-5000, RC_BAD_REFRESH) and rgbMode (0-1,
     * RC_BAD_RGB_MODE); builds the LED map from ledMap (ledMapLength words,
     * see BuildLedMap), writes it to board memory at 0x8000 and then sends
     * command 70. Sets the library-wide limits (cells defined, pattern size,
     * number of patterns). On an LED map error errorLocation names the cell.
     * digitBase is the logical cell (not the LED) where seven-segment digit
     * 0 begins; numDigits digits of 8 cells each follow it. */
    DAZZON_API unsigned char SetDisplayConfig(unsigned char planes, unsigned char rows,
                                              unsigned char columns, int32_t refreshRate,
                                              unsigned char transpose, int32_t digitBase,
                                              unsigned char numDigits, unsigned char rgbMode,
                                              int32_t ledMapLength, const uint16_t* ledMap);
    /* Fills description with the library-wide display description (see
     * DisplayDescription). No board traffic; works unconnected. Codes:
     * RC_NULL_ARGUMENT. */
    DAZZON_API unsigned char GetDisplayDescription(DisplayDescription* description);
    /* Checks the LED map source (entries of 5 words, or 11 in RGB mode:
     * cell, type, then plane/row/column per LED; an entry whose first two
     * words are 0 is an empty slot) and fills the 1536-word board map;
     * *cellsDefined becomes the highest cell named + 1. No board traffic.
     * RGB mode holds at most 512 cells (three map words each): cell 512 and
     * above fail with RC_CELL_RANGE (63) even where rows x columns is more.
     * A one-LED cell in RGB mode shows the cell's first (red) pattern byte;
     * a two-LED cell its red and green bytes.
     * Codes: RC_MAP_TRUNCATED, RC_NULL_ARGUMENT, RC_CELL_RANGE,
     * RC_CELL_REDEFINED, RC_BAD_MAP_TYPE, RC_NOT_RGB_MODE, RC_PLANE_RANGE,
     * RC_ROW_RANGE, RC_COLUMN_RANGE; errorLocation names the cell. */
    DAZZON_API unsigned char BuildLedMap(unsigned char planes, unsigned char rows,
                                         unsigned char columns, int32_t length,
                                         const uint16_t* source, uint16_t* boardMap,
                                         int32_t* cellsDefined, unsigned char transpose);

    /* ---- Display planes ------------------------------------------------- */

    /* Each takes a plane below the configured planes (else RC_OUT_OF_RANGE,
     * nothing sent) and sends one command; codes otherwise the transport's. */
    DAZZON_API unsigned char TestDisplays();                      /* command 80 */
    DAZZON_API unsigned char EnableDisplay(unsigned char plane);  /* 72 */
    DAZZON_API unsigned char DisableDisplay(unsigned char plane); /* 71 */
    DAZZON_API unsigned char FadeDisplay(unsigned char plane);    /* 73 */
    DAZZON_API unsigned char ClearDisplay(unsigned char plane);   /* 75 */
    DAZZON_API unsigned char StopSequence(unsigned char plane);   /* 79 */
    /* Shows a pattern (command 76); pattern not below the number of
     * patterns: RC_PATTERN_NUMBER. */
    DAZZON_API unsigned char SelectPattern(unsigned char plane, unsigned char pattern);
    /* Starts sequence 0-15 (command 77). sequenceOption means what the board
     * makes of it: the library sends it unchecked as the third request byte.
     * rgb_bars_demo sends 255 for a sequence that runs in an endless loop. */
    DAZZON_API unsigned char StartSequence(unsigned char plane, unsigned char sequence,
                                           unsigned char sequenceOption);
    /* Names the sequence to run next (command 78). */
    DAZZON_API unsigned char SetNextSequence(unsigned char plane, unsigned char sequence,
                                             unsigned char sequenceOption);
    /* Reads a plane's status (command 74). Codes: RC_OUT_OF_RANGE,
     * RC_NULL_ARGUMENT, RC_BAD_LENGTH (reply not 10 bytes), transport. */
    DAZZON_API unsigned char GetDisplayStatus(unsigned char plane, _DisplayStatusStruct* status);

    /* ---- Patterns, sequences, digits ------------------------------------ */

    /* Sets cells first..last of a pattern to values (one byte per cell, three
     * in RGB mode: red, green, blue), each halved: 0-255 is stored as 0-127
     * (the digit writers do not halve). startFromZero blanks the rest of the
     * record instead of reading it from the board. Codes: RC_PATTERN_NUMBER,
     * RC_OUT_OF_RANGE (cells), RC_NULL_ARGUMENT, memory codes; RC_SRAM_ADDRESS
     * also when the table entry puts the record, or any part of it, below
     * 0x4000 or past 0x20000 (then only the lookup is sent). */
    DAZZON_API unsigned char WritePattern(unsigned char pattern, uint32_t firstCell,
                                          uint32_t lastCell, const unsigned char* values,
                                          bool startFromZero);
    /* As WritePattern with the record kept, but sends only the changed
     * bytes: one lookup read, then a write of cells first..last alone
     * (halved; three bytes a cell in RGB mode) in the fewest commands of up
     * to 247/55 bytes within a page; no record read (one cell: 2 commands).
     * Codes as WritePattern: RC_PATTERN_NUMBER, RC_OUT_OF_RANGE,
     * RC_NULL_ARGUMENT (nothing sent), RC_SRAM_ADDRESS for a record that
     * is not all in writable memory, even where the cells changed are (only
     * the lookup sent), memory codes. A failing command ends it; pieces
     * already written stay written. */
    DAZZON_API unsigned char UpdatePattern(unsigned char pattern, uint32_t firstCell,
                                           uint32_t lastCell, const unsigned char* values);
    /* Zeroes a whole pattern record. Bad pattern number: RC_OUT_OF_RANGE. */
    DAZZON_API unsigned char ClearPattern(unsigned char pattern);
    /* Writes sequence 0-15: length (2-254) step bytes, pattern number then
     * duration byte, at 0x4000 + 256 x sequence. The duration's unit is the
     * board's: the library gives it none (the loader stores a tenth of the
     * file's value) and the virtual board's viewer assumes d x 10 ms. Codes:
     * RC_OUT_OF_RANGE, RC_NULL_ARGUMENT, RC_SEQUENCE_LENGTH,
     * RC_PATTERN_NUMBER, RC_SEQUENCE_WRITE. */
    DAZZON_API unsigned char WriteSequenceData(unsigned char sequence, const unsigned char* data,
                                               unsigned char length);
    /* Writes one seven-segment character (0-9, A-F, a-f, '.', ' ') into a
     * digit of a pattern at the given brightness (not halved, unlike
     * WritePattern). Digit d is cells digitBase + 8d to + 8d + 7 (segments a
     * to g, then the point); in RGB mode each goes to the cell's first (red)
     * byte. '.' takes a digit of its own: "1.5" fills three digits. */
    DAZZON_API unsigned char WriteDigit(unsigned char pattern, unsigned char digit, char c,
                                        unsigned char brightness);
    /* Writes up to count characters of text (stopping at a NUL or the last
     * digit) into consecutive digits. Codes: RC_OUT_OF_RANGE (pattern 255,
     * first digit), RC_NULL_ARGUMENT, RC_PATTERN_LOOKUP, RC_SRAM_ADDRESS (a
     * record below 0x4000 or past 0x20000, as WritePattern), RC_BAD_DIGIT_CHAR
     * (then nothing is written), memory codes. */
    DAZZON_API unsigned char WriteDigitString(unsigned char pattern, unsigned char firstDigit,
                                              unsigned char count, const unsigned char* text,
                                              unsigned char brightness);
    /* As WriteDigitString (checks, cell values), but sends only the digits'
     * bytes: one lookup read and a write of their cells (8 digits: 2
     * commands at high speed, 3 at full); in RGB mode, where a digit sets the
     * first byte of each cell, a read and a write of the run those bytes span
     * (8 digits at high speed: 3). Each page edge or piece size crossed adds
     * one. Codes: RC_OUT_OF_RANGE (pattern 255, first digit),
     * RC_NULL_ARGUMENT, RC_BAD_DIGIT_CHAR (all of them sending nothing: the
     * text is converted first), RC_PATTERN_LOOKUP, RC_SRAM_ADDRESS (as
     * UpdatePattern: the whole record, only the lookup sent), memory codes.
     * A text that changes no byte sends nothing and succeeds. A failing
     * command ends it; pieces already written stay written. */
    DAZZON_API unsigned char UpdateDigitString(unsigned char pattern, unsigned char firstDigit,
                                               unsigned char count, const unsigned char* text,
                                               unsigned char brightness);
    /* Fills 8 cell values (segments a-g, point) for a character; 0 if it has
     * no seven-segment form. Records no error. */
    DAZZON_API unsigned char ConvertCharTo7SegData(char c, unsigned char* cells,
                                                   unsigned char brightness);
    /* Stores the seven-segment table index of a character; 0 if none. */
    DAZZON_API unsigned char ConvertHexCharToIndex(char c, unsigned char* index);

    /* ---- Pattern files --------------------------------------------------- */

    /* Reads a pattern text file (keywords rows, columns, displays, rgbmode,
     * refresh, transpose, digitbase, numdigits; LED map statements r, b, m;
     * sequences s; patterns p) and sends what it describes: the gathered
     * configuration and LED map through SetDisplayConfig just before the first
     * sequence or pattern after a change (or at the end of the file), each
     * sequence through WriteSequenceData, each pattern through WritePattern.
     * Stops at the first failure; what was sent stays sent. Codes:
     * RC_FILE_OPEN when the file cannot be opened or read (a directory, a read
     * error): errorLocation keeps its value from before the call, and a read
     * error part-way stops the load there, with nothing made of what the
     * failing read cut short and no pending configuration sent.
     * RC_UNKNOWN_KEYWORD, RC_BAD_NUMBER, RC_FILE_VALUE_RANGE,
     * RC_FILE_VALUE_COUNT, RC_PATTERN_LENGTH, RC_OUT_OF_RANGE,
     * RC_NOT_RGB_MODE, and those of the operations it calls: errorLocation
     * then holds the line of the failing statement, or a logical cell in two
     * cases: after an LED map code (the cell at fault), and after a memory,
     * transport or board code met while the configuration was sent, its LED
     * map upload or command 70 (the map's last cell).
     * GetPatternFileFailure() says which it is, with the line of the statement
     * at fault either way. */
    DAZZON_API unsigned char LoadPatternFile(const char* fileName);
    /* As LoadPatternFile (the same files, checks, result, code, and on success
     * the same board memory, configuration and display description), in
     * fewer commands: the pattern address table is read once after each
     * configuration (and at the start), only the entries of the patterns
     * named, in as few reads as cover them; a pattern that starts from zero
     * is written whole without a read; any other writes only the cells it
     * sets (halved), reading nothing; a sequence is its record, as
     * WriteSequenceData writes it. Sequences and patterns wait until their
     * table entries are known and then go out in file order, writes that
     * meet or overlap joined into one run, cut only by the piece size and the
     * page edges (a later statement's bytes join an earlier one's at the
     * run's end, or where the joined run is one command). A configuration
     * first sends what waits.
     * Failures the file causes (every loader code, and the checks of the
     * operations it calls) leave LoadPatternFile's code and errorLocation,
     * and the board holds what the statements before the failing one
     * describe. A board or transport failure leaves the failing command's
     * code (RC_SEQUENCE_WRITE when its earliest bytes are a sequence's) and
     * in errorLocation the line of the earliest statement whose bytes or
     * table entries that command carried (a configuration's failure leaves
     * what LoadPatternFile leaves). The board then holds what the statements
     * before that one describe and part of that one: a prefix of the file,
     * but not always the bytes LoadPatternFile would have left, since the
     * two send different commands.
     * Commands, high speed / full speed (S: record bytes, n: bytes a
     * statement changes, each page edge crossed adding one):
     *   configuration (both): 13 / 56 LED map writes and command 70;
     *   sequence of L step bytes (both): ceil((L + 1) / 247) / ceil((L + 1) / 55);
     *   pattern, LoadPatternFile: a 3-byte lookup, then unless it starts from
     *     zero ceil(S / 250) / ceil(S / 58) reads, and ceil(S / 247) /
     *     ceil(S / 55) writes;
     *   pattern, LoadPatternFileFast: from zero ceil(S / 247) / ceil(S / 55)
     *     writes, else ceil(n / 247) / ceil(n / 55); writes that join share
     *     commands; per configuration, a read of up to 83 / 19 table entries
     *     for each group of patterns named (more where over 512 statements,
     *     or 32 KiB of their bytes, would wait at once: what waits goes out,
     *     and entries named after it are read then).
     * The demonstration file: 267 / 904 commands, and 58 / 175 here. */
    DAZZON_API unsigned char LoadPatternFileFast(const char* fileName);
    /* Takes the display description from a pattern file without sending
     * anything, so that a fresh process can write digits or patterns to a
     * board that an earlier process configured with that file. The board is
     * not contacted (an unconnected object will do); the library-wide values
     * that GetDisplayDescription gives (planes, cells defined, pattern size,
     * number of patterns, colour mode, digits) end as LoadPatternFile would
     * have left them. The file is read and checked as LoadPatternFile reads
     * it, the LED map built as SetDisplayConfig builds it, sequences and
     * patterns checked as WriteSequenceData and WritePattern check them, and
     * then dropped. A file that fails gets LoadPatternFile's code and
     * errorLocation; what only a board can refuse (its status bytes, transport
     * codes, a pattern table entry outside memory) is not found here. */
    DAZZON_API unsigned char LoadDisplayDescription(const char* fileName);
    /* Where the last LoadPatternFile, LoadPatternFileFast or
     * LoadDisplayDescription of the process (through any object) stopped:
     * its code, the line of the statement at fault, and the logical cell when
     * errorLocation named one (see PatternFileFailure). No board traffic.
     * Codes: RC_NULL_ARGUMENT. */
    DAZZON_API unsigned char GetPatternFileFailure(PatternFileFailure* failure);

protected:
    /* Internal steps; not exported from the shared library. */
    void setLastError(_RetCode code);
    unsigned char initPort(unsigned int board);
    unsigned char connectLowestUsable();
    unsigned char connectBySwitchAddress(unsigned int switchAddress);
    void releasePort();
    unsigned char stopAllSequences();
    unsigned char performUSBIO(unsigned char command, const unsigned char* data,
                               unsigned int dataCount, unsigned char* reply,
                               unsigned int* replyCount);
    unsigned char sendPlaneCommand(unsigned char command, const unsigned char* data,
                                   unsigned int dataCount);
    unsigned char checkPlane(unsigned char plane);
    unsigned char planeCommand(unsigned char command, unsigned char plane);
    unsigned char sequenceCommand(unsigned char command, unsigned char plane,
                                  unsigned char sequence, unsigned char sequenceOption);
    unsigned char checkTransfer(uint32_t lowest, uint32_t addr, uint32_t length,
                                const unsigned char* buffer);
    unsigned char transferChunk(unsigned char command, uint32_t addr, uint32_t count,
                                const unsigned char* bytes, unsigned char* reply,
                                unsigned int* replyCount);
    void addLE(unsigned char* buffer, uint32_t* length, const unsigned char* value,
               unsigned char count);
    /* SetDisplayConfig up to its sending: the checks, the library-wide
     * state and the LED map built into boardMap. */
    unsigned char applyDisplayConfig(unsigned char planes, unsigned char rows,
                                     unsigned char columns, int32_t refreshRate,
                                     unsigned char transpose, int32_t digitBase,
                                     unsigned char numDigits, unsigned char rgbMode,
                                     int32_t ledMapLength, const uint16_t* ledMap,
                                     uint16_t* boardMap);
    /* As SetDisplayConfig, WriteSequenceData and WritePattern, each without
     * sending: their checks and, for the configuration, its state. */
    unsigned char describeDisplayConfig(unsigned char planes, unsigned char rows,
                                        unsigned char columns, int32_t refreshRate,
                                        unsigned char transpose, int32_t digitBase,
                                        unsigned char numDigits, unsigned char rgbMode,
                                        int32_t ledMapLength, const uint16_t* ledMap);
    unsigned char checkSequenceData(unsigned char sequence, const unsigned char* data,
                                    unsigned char length);
    /* LoadPatternFileFast's way of sending (lib/loader/fast_loader.cpp): the
     * configuration after what is kept; sequences and patterns checked and
     * kept as the bytes they change until their table entries are read. */
    unsigned char sendChangesThenConfigure(unsigned char planes, unsigned char rows,
                                           unsigned char columns, int32_t refreshRate,
                                           unsigned char transpose, int32_t digitBase,
                                           unsigned char numDigits, unsigned char rgbMode,
                                           int32_t ledMapLength, const uint16_t* ledMap);
    unsigned char keepSequenceChange(unsigned char sequence, const unsigned char* data,
                                     unsigned char length);
    unsigned char keepPatternChange(unsigned char pattern, uint32_t firstCell, uint32_t lastCell,
                                    const unsigned char* values, bool startFromZero);
    unsigned char keepChange(unsigned char kind, unsigned char target, uint32_t offset,
                             const unsigned char* bytes, uint32_t length, bool halve,
                             uint32_t firstCell, uint32_t lastCell);
    unsigned char sendChanges(bool wholeRun);
    unsigned char checkPattern(unsigned char pattern, uint32_t firstCell, uint32_t lastCell,
                               const unsigned char* values, bool startFromZero);
    unsigned char checkPackLoc(uint16_t* packed, int32_t* index, uint16_t plane, uint16_t row,
                               uint16_t column, unsigned char planes, unsigned char rows,
                               unsigned char columns, unsigned char planeShiftArg,
                               unsigned char rowShiftArg, unsigned char columnShiftArg,
                               unsigned char planeMaskArg, unsigned char rowMaskArg,
                               unsigned char columnMaskArg, unsigned char transpose);

    /* Pattern file tokenizer and interpreter. */
    int32_t get_item_type(unsigned char byte);
    int32_t strip_crlf(FILE* stream, unsigned char byte, int32_t* lineCounter);
    int32_t checkAndConsumeSeparators(FILE* stream, unsigned char byte, int32_t* lineCounter,
                                      char* sepKind);
    int32_t getCharsTillSeperator(FILE* stream, unsigned char* token, int32_t* lineCounter,
                                  char* sepKind);
    int32_t identifyKeyword(const unsigned char* token);
    int32_t processNumeric(const unsigned char* token, int32_t* count);
    unsigned char loadFile(const char* fileName);
    unsigned char keepPatternFileOutcome(unsigned char ok);
    unsigned char actionPreviousKeyword(int32_t keyword, int32_t count, int32_t headerCount,
                                        char keywordSepKind);
    unsigned char sendLoadedConfig();
    unsigned char buildDefaultLedmap();
    unsigned char buildAndWriteLoadedPattern(int32_t count, int32_t headerCount);
    unsigned char buildAndWriteLoadedSequence(int32_t count);

    int32_t portHandle;       /* open device node, -1 when not connected */
    USBBoardSpeed boardSpeed; /* speed found when connecting */
    _RetCode lastError;

public:
    /* Where the last error arose: the line of a pattern file statement while
     * loading, or the logical cell at fault after an LED map error. */
    int32_t errorLocation;

protected:
    /* Packing of board LED map words; constant after construction. */
    unsigned char planeShift;
    unsigned char planeMask;
    unsigned char rowShift;
    unsigned char rowMask;
    unsigned char columnShift;
    unsigned char columnMask;
};

#endif /* DAZZON_H */
