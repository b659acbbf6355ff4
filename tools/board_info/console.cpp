#include "console.h"

#include <stdio.h>
#include <termios.h>
#include <unistd.h>

// Program-wide, as the terminal itself is.
static struct termios orig_ts;
static struct termios new_ts;
static int peek = -1;
static int GetchNewline = 0;
static int ConsoleInitialised = 0;

// Attributes take effect at once; pending input stays where it is.
static void apply(const struct termios* ts) { tcsetattr(STDIN_FILENO, TCSANOW, ts); }

void InitialiseConsole() {
    tcgetattr(STDIN_FILENO, &orig_ts);
    new_ts = orig_ts;
    new_ts.c_lflag &= ~(ICANON | ECHO | ISIG);
    new_ts.c_cc[VMIN] = 1;
    new_ts.c_cc[VTIME] = 0;
    apply(&new_ts);
    ConsoleInitialised = 1;
}

void CloseConsole() {
    if (ConsoleInitialised == 1) apply(&orig_ts);
    ConsoleInitialised = 0;
}

int getch() {
    if (peek != -1) {
        char ch = (char)peek;
        peek = -1;
        return ch;
    }
    if (GetchNewline == 1) printf("\n");
    // At end of input nothing is read; the key then reads as 0.
    char ch = 0;
    ssize_t got = read(STDIN_FILENO, &ch, 1);
    (void)got;
    return ch;
}

int _kbhit() {
    if (peek != -1) return 1;
    new_ts.c_cc[VMIN] = 0;
    apply(&new_ts);
    unsigned char ch;
    ssize_t got = read(STDIN_FILENO, &ch, 1);
    new_ts.c_cc[VMIN] = 1;
    apply(&new_ts);
    if (got != 1) return 0;
    // A 0xFF byte is stored as -1 and so looks like no key at all.
    peek = (signed char)ch;
    return 1;
}

void EnableEcho() {
    new_ts.c_lflag |= ECHO;
    apply(&new_ts);
}

void DisableEcho() {
    new_ts.c_lflag &= ~ECHO;
    apply(&new_ts);
}

void EnableGetchNewline() { GetchNewline = 1; }

void DisableGetchNewline() { GetchNewline = 0; }
