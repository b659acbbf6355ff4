// SPDX-License-Identifier: MIT
// A board directory as every process run on it shares it, as a real board
// is one board for every program: each command is carried out under the
// directory's lock on the state its board's file holds, the file is then
// replaced by the new state (a temporary file renamed into place), and the
// command gets one whole line in commands.log. So every command of every
// process lands, and a reader of a state file always meets a whole state.
#ifndef DAZZON_SIM_BOARD_DIRECTORY_H
#define DAZZON_SIM_BOARD_DIRECTORY_H

#include <sys/types.h>

#include <map>
#include <set>
#include <string>

#include "virtual_board.h"

namespace vboard {

class BoardDirectory {
public:
    // Reads DIR's boards.conf into the driver (Driver::loadDirectory) and
    // opens the lock and the log. False, with the reason in *error, when
    // the directory cannot be used (a path too long for its files, a
    // directory that cannot be written); the driver is not touched then.
    bool open(const std::string& dir, Driver& driver, std::string* error);
    // Board n's side of one command ioctl (Board::ioctl), with the board's
    // state as the directory holds it before and after.
    int command(unsigned n, Board& board, IoBlock* block);

    // The lock held while a command is carried out, and the log.
    static constexpr const char* kLockName = "vboard.lock";
    static constexpr const char* kLogName = "commands.log";

private:
    bool openLock(std::string* error);
    bool lock();
    void unlock();
    void refresh(unsigned n, Board& board);
    void store(unsigned n, const Board& board);
    void log(unsigned n, const Command& c);
    void warnOnce(const std::string& message);

    std::string dir_;
    int lockFd_ = -1;
    pid_t lockOwner_ = 0;  // a forked child opens a lock of its own
    int logFd_ = -1;
    // Each board's state file as this process last read or wrote it.
    std::map<unsigned, std::string> known_;
    std::set<std::string> warned_;
};

}  // namespace vboard

#endif
