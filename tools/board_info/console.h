// Raw console routines for standard input: single-key mode without echo, in
// which the interrupt and quit keys arrive as plain bytes.
#ifndef DAZZON_TOOLS_BOARD_INFO_CONSOLE_H
#define DAZZON_TOOLS_BOARD_INFO_CONSOLE_H

// Saves the terminal's attributes and switches to single-key mode.
void InitialiseConsole();
// Puts back the attributes saved by InitialiseConsole, if it ran.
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
