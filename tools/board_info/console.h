// SPDX-License-Identifier: MIT
// Raw console routines for standard input: single-key mode without echo, in
// which the interrupt and quit keys arrive as plain bytes.
#ifndef DAZZON_TOOLS_BOARD_INFO_CONSOLE_H
#define DAZZON_TOOLS_BOARD_INFO_CONSOLE_H

// Saves the terminal's attributes and switches to single-key mode. Until
// CloseConsole, every signal whose default action ends or stops the process
// (unless ignored) puts the attributes back before it does; once the
// process goes on in the foreground (SIGCONT), single-key mode is back.
void InitialiseConsole();
// Puts back the attributes saved by InitialiseConsole, if it ran, and the
// signals' earlier actions.
void CloseConsole();
// Returns the key read ahead by _kbhit, else reads one byte (0 at end of
// input); prints a newline first while getch newlines are enabled.
int getch();
// 1 when a key is waiting (it is kept for getch), else 0; does not block.
int _kbhit();
void EnableEcho();
void DisableEcho();
void EnableGetchNewline();
void DisableGetchNewline();

#endif
