// SPDX-License-Identifier: MIT
#include "console.h"

#include <errno.h>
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

// A signal that ends or stops the program while the terminal is in
// single-key mode (sent by another process, or SIGPIPE from a closed
// output) must not leave the terminal without line mode, echo and signals:
// every signal whose default action ends or stops the process is caught
// meanwhile. One that stops it puts single-key mode back when the program
// goes on in the foreground, as SIGCONT does after a stop that cannot be
// caught (SIGSTOP).
static struct sigaction previousActions[NSIG];
static bool caught[NSIG];

// Neither ends nor stops the process by default, or cannot be caught.
static bool leftAlone(int sig) {
    return sig == SIGCHLD || sig == SIGURG || sig == SIGWINCH || sig == SIGKILL || sig == SIGSTOP;
}

static bool stops(int sig) { return sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU; }

// Only the program in the foreground owns the terminal's mode; standard
// input that is not the controlling terminal knows no background.
static bool inForeground() {
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground < 0 || foreground == getpgrp();
}

static void backToSingleKeyMode(int) {
    const int saved = errno;
    if (ConsoleInitialised == 1 && inForeground()) apply(&new_ts);
    errno = saved;
}

// Puts the terminal back, then lets the signal end the process as it would
// have: the earlier action runs once the handler returns.
static void restoreAndEnd(int sig) {
    if (ConsoleInitialised == 1) apply(&orig_ts);
    ConsoleInitialised = 0;
    sigaction(sig, &previousActions[sig], nullptr);
    raise(sig);
}

static void catchSignal(int sig);

// Puts the terminal back and stops as the signal would have; going on (or
// not stopped at all, as in an orphaned process group) it is caught again
// and the terminal back in single-key mode.
static void restoreAndStop(int sig) {
    const int saved = errno;
    if (ConsoleInitialised == 1) apply(&orig_ts);
    sigaction(sig, &previousActions[sig], nullptr);
    raise(sig);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);  // the stop happens here
    catchSignal(sig);
    backToSingleKeyMode(sig);
    errno = saved;
}

static void catchSignal(int sig) {
    struct sigaction catcher = {};
    catcher.sa_handler = sig == SIGCONT ? backToSingleKeyMode
                       : stops(sig)     ? restoreAndStop
                                        : restoreAndEnd;
    // While one is handled the others wait; the key wait goes on after one
    // that does not end the program.
    sigemptyset(&catcher.sa_mask);
    for (int other = 1; other < NSIG; other++)
        if (caught[other]) sigaddset(&catcher.sa_mask, other);
    catcher.sa_flags = SA_RESTART;
    sigaction(sig, &catcher, nullptr);
}

static void catchEndingSignals() {
    for (int sig = 1; sig < NSIG; sig++) {
        caught[sig] = false;
        // glibc keeps a few real-time signals for itself: those cannot be read.
        if (leftAlone(sig) || sigaction(sig, nullptr, &previousActions[sig]) != 0) continue;
        // A signal the program was started to ignore stays ignored.
        caught[sig] = previousActions[sig].sa_handler != SIG_IGN;
    }
    for (int sig = 1; sig < NSIG; sig++)
        if (caught[sig]) catchSignal(sig);
}

static void releaseEndingSignals() {
    for (int sig = 1; sig < NSIG; sig++)
        if (caught[sig]) sigaction(sig, &previousActions[sig], nullptr);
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
        char ch = char(peek);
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
