// SPDX-License-Identifier: MIT
// dazzon-studio's server: the page's files and, with a board, the one
// action that reaches it (loading the edited file), on the loopback
// address only. Every request must name this server as its Host (so that
// no other name, DNS rebinding included, reaches it), may come only from a
// page of its own Origin, and the action needs the token of the URL it
// prints.
#ifndef DAZZON_STUDIO_SERVER_H
#define DAZZON_STUDIO_SERVER_H

#include <cstddef>
#include <functional>
#include <string>

#include "board_choice.h"

namespace httplib {
class Server;
}  // namespace httplib

namespace dzstudio {

// No pattern file that the board's 128 KiB could hold comes near this:
// 32 bytes of text (a number of up to 31 characters and its separator) for
// every byte of board memory.
constexpr std::size_t kMaxBody = std::size_t(32) * 0x20000;

// What a request says of where it comes from; empty: not said.
struct Origins {
    std::string host;
    std::string origin;
    std::string token;
};

// Why a request is refused (its HTTP status and reason), or 0 when it may
// go on. `action` marks a request that reaches the board.
struct Refusal {
    int status = 0;
    std::string reason;
};
Refusal admit(const Origins& request, int port, const std::string& token, bool action);

struct Settings {
    std::string pageDir;
    int port = 0;  // 0: any free port
    dztool::BoardChoice board;
    std::string sendFile;  // --send: load this file and serve nothing
};

// What "Send to board" answered: whether the board took the file, and one
// sentence on it.
struct SendAnswer {
    bool ok = false;
    std::string message;
};
using SendAction = std::function<SendAnswer(const std::string& text)>;

// Puts the admission, the actions and the page's files on `server`; a
// request reaches `send` only once admitted with `token`. `port` is read at
// each request, since with port 0 it is known only once the server is
// bound; it, `token`, `settings` and `send` must outlive the server. False
// when the page's directory cannot be served.
bool configure(httplib::Server& server, const Settings& settings, const std::string& token,
               const int& port, const SendAction& send);

// Serves until SIGINT or SIGTERM; prints the page's URL once it listens.
// Returns the tool's exit status.
int serve(const Settings& settings);

}  // namespace dzstudio

#endif
