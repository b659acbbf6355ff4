// SPDX-License-Identifier: MIT
#include "console.h"

#include <signal.h>
#include <stdio.h>
#include <termios.h>
#include <unistd.h>

// Program-wide, as the terminal itself is.
static struct termios orig_ts;
static struct termios new_ts;
static int peek = -1;
static int GetchNewline = 0;
static volatile sig_atomic_t ConsoleInitialised = 0;

// Attributes take effect at once; pending input stays where it is.
static void apply(const struct termios* ts) { tcsetattr(STDIN_FILENO, TCSANOW, ts); }

// Signals that end the program while the terminal is in single-key mode
// (sent by another process, or SIGPIPE from a closed output) must not leave
// the terminal without line mode, echo and signals.
static const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
static const int kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];
static struct sigaction previousActions[kEndingSignalCount];

// Puts the terminal back, then lets the signal end the process as it would
// have: the default action runs once the handler returns.
static void restoreAndEnd(int sig) {
    if (ConsoleInitialised == 1) apply(&orig_ts);
    ConsoleInitialised = 0;
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    raise(sig);
}

static void catchEndingSignals() {
    struct sigaction catcher = {};
    catcher.sa_handler = restoreAndEnd;
    sigemptyset(&catcher.sa_mask);
    for (int i = 0; i < kEndingSignalCount; i++) sigaddset(&catcher.sa_mask, kEndingSignals[i]);
    for (int i = 0; i < kEndingSignalCount; i++) {
        sigaction(kEndingSignals[i], nullptr, &previousActions[i]);
        // A signal the program was started to ignore stays ignored.
        if (previousActions[i].sa_handler == SIG_IGN) continue;
        sigaction(kEndingSignals[i], &catcher, nullptr);
    }
}

static void releaseEndingSignals() {
    for (int i = 0; i < kEndingSignalCount; i++)
        sigaction(kEndingSignals[i], &previousActions[i], nullptr);
}

void InitialiseConsole() {
    tcgetattr(STDIN_FILENO, &orig_ts);
    new_ts = orig_ts;
    new_ts.c_lflag &= ~(ICANON | ECHO | ISIG);
    new_ts.c_cc[VMIN] = 1;
    new_ts.c_cc[VTIME] = 0;
    catchEndingSignals();
    // Set first, so that a signal arriving as the mode changes still restores.
    ConsoleInitialised = 1;
    apply(&new_ts);
}

void CloseConsole() {
    if (ConsoleInitialised == 1) {
        apply(&orig_ts);
        releaseEndingSignals();
    }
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
