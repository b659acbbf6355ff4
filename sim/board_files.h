// SPDX-License-Identifier: MIT
// The files of a board directory as bytes: a board's state file, where it
// lies, and replacing a file so that a reader meets the old or the new
// content whole, never a part of either.
#ifndef DAZZON_SIM_BOARD_FILES_H
#define DAZZON_SIM_BOARD_FILES_H

#include <string>

#include "virtual_board.h"

namespace vboard {

// The longest text a state file keeps (product, speed, firmware); boards.conf
// refuses longer ones, which the file could not give back.
constexpr size_t kMaxStateText = 4096;

// Far above any state file (memory and three texts at their longest).
constexpr size_t kMaxStateFile = 2 * kMemorySize;

// DIR/boardN.state.
std::string statePath(const std::string& dir, unsigned n);

// The state file's bytes for the board: identity, configuration, planes,
// display test count and memory.
std::string stateFileBytes(const Board& board);
// The board described by a state file's bytes, into *board (identity and
// state); false, and *board untouched, for bytes of another kind, version
// or size.
bool boardFromStateFile(const std::string& bytes, Board* board);
// What a board holds besides its identity, faults and log: memory,
// configuration, planes, display test count.
void copyBoardState(const Board& from, Board* to);

// The whole file, when it is a regular file of at most maxBytes; false
// with errno set otherwise (EFBIG when it is longer).
bool readWholeFile(const std::string& path, size_t maxBytes, std::string* bytes);
// Writes the bytes to a temporary file beside path and renames it into
// place; the file keeps the mode of the one it replaces (else 0666 less the
// umask). False with the reason in *why; nothing is left behind then.
bool replaceFile(const std::string& path, const std::string& bytes, std::string* why);

}  // namespace vboard

#endif
