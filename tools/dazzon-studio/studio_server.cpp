// SPDX-License-Identifier: MIT
#include "studio_server.h"

#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "dazzon.h"
#include "retcode_names.h"

namespace dzstudio {
namespace {

using json = nlohmann::ordered_json;

const char kLoopback[] = "127.0.0.1";
const char kTokenHeader[] = "X-Studio-Token";

// The names this server answers to: the address it listens on, and
// localhost, which only ever means this machine.
bool ownHost(const std::string& host, int port) {
    const std::string suffix = ":" + std::to_string(port);
    return host == kLoopback + suffix || host == "localhost" + suffix;
}

bool ownOrigin(const std::string& origin, int port) {
    const std::string scheme = "http://";
    return origin.compare(0, scheme.size(), scheme) == 0 &&
           ownHost(origin.substr(scheme.size()), port);
}

// Compares all of both, so that the time taken says nothing of the token.
bool sameToken(const std::string& given, const std::string& token) {
    unsigned char differ = given.size() == token.size() ? 0 : 1;
    for (std::size_t i = 0; i < token.size(); ++i)
        differ |= static_cast<unsigned char>((i < given.size() ? given[i] : 0) ^ token[i]);
    return differ == 0;
}

std::string newToken() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) {
            std::perror("dazzon-studio: getrandom");
            std::exit(1);
        }
        got += std::size_t(n);
    }
    std::string text;
    char hex[3];
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", unsigned(b));
        text += hex;
    }
    return text;
}

std::string loadMessage(Dazzon& board, bool loaded) {
    if (loaded) return "Loaded onto the board.";
    const int32_t code = board.GetLastError();
    std::string text = "The board did not take the file: " + dztool::retCodeSentence(code) + " (" +
                       dztool::retCodeName(code) + " " + std::to_string(code) + ")";
    if (board.errorLocation > 0) text += ", line " + std::to_string(board.errorLocation);
    return text + ".";
}

// Loads the text onto the chosen board through the library, from a file
// of its own (the loader reads a seekable file).
json sendToBoard(const dztool::BoardChoice& choice, const std::string& text) {
    const char* dir = std::getenv("TMPDIR");
    std::string path =
        std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/dazzon-studio.XXXXXX";
    const int fd = mkstemp(&path[0]);
    if (fd < 0) return {{"ok", false}, {"message", "The studio cannot keep the file to send."}};
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    json answer;
    if (!written) {
        answer = {{"ok", false}, {"message", "The studio cannot keep the file to send."}};
    } else {
        Dazzon board;
        std::string why;
        if (!dztool::connectChoice(board, choice, &why)) {
            answer = {{"ok", false},
                      {"message", "The studio cannot reach " + dztool::describeChoice(choice) +
                                      ": " + (why.empty() ? loadMessage(board, false) : why)}};
        } else {
            const bool loaded = board.LoadPatternFile(path.c_str()) == 1;
            answer = {{"ok", loaded}, {"message", loadMessage(board, loaded)}};
            if (!loaded) {
                answer["code"] = board.GetLastError();
                answer["line"] = board.errorLocation;
            }
        }
    }
    unlink(path.c_str());
    return answer;
}

// The load runs in a child process: the library's display and loader state
// is process-wide, so every file starts from it as a fresh program would.
// The child ends through exit(), so that a virtual board keeps what it was
// sent, as a real one does.
json inChild(const std::function<json()>& work) {
    int channel[2];
    if (pipe(channel) != 0) return {{"ok", false}, {"message", "The studio cannot start a load."}};
    std::fflush(stdout);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        const std::string text = work().dump(-1, ' ', false, json::error_handler_t::replace);
        const bool sent = write(channel[1], text.data(), text.size()) == ssize_t(text.size());
        close(channel[1]);
        std::exit(sent ? 0 : 1);
    }
    close(channel[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while (pid > 0 && ((n = read(channel[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)))
        if (n > 0) text.append(buf, std::size_t(n));
    close(channel[0]);
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const json answer = json::parse(text, nullptr, false);
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !answer.is_object())
        return {{"ok", false}, {"message", "The load stopped abnormally."}};
    return answer;
}

void reply(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

}  // namespace

Refusal admit(const Origins& request, int port, const std::string& token, bool action) {
    if (!ownHost(request.host, port)) return {421, "this server answers only to its own address"};
    if (!request.origin.empty() && !ownOrigin(request.origin, port))
        return {403, "requests from other pages are refused"};
    if (action && !sameToken(request.token, token)) return {403, "the token is missing or wrong"};
    return {};
}

int serve(const Settings& settings) {
    httplib::Server server;
    const std::string token = newToken();
    int port = settings.port;
    std::mutex boardTurn;  // the library serves one thread at a time

    // One worker and one request per connection: requests take turns, and
    // a connection kept open by a browser holds no one up.
    server.new_task_queue = [] { return new httplib::ThreadPool(1); };
    server.set_keep_alive_max_count(1);
    server.set_payload_max_length(kMaxBody);
    server.set_file_extension_and_mimetype_mapping("wasm", "application/wasm");
    server.set_file_extension_and_mimetype_mapping("js", "text/javascript");
    server.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                                {"Cache-Control", "no-store"},
                                {"Referrer-Policy", "no-referrer"}});
    server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
        const bool action = req.path.compare(0, 5, "/api/") == 0;
        const Refusal r = admit({req.get_header_value("Host"), req.get_header_value("Origin"),
                                 req.get_header_value(kTokenHeader)},
                                port, token, action);
        if (r.status == 0) return httplib::Server::HandlerResponse::Unhandled;
        reply(res, r.status, {{"ok", false}, {"message", r.reason}});
        return httplib::Server::HandlerResponse::Handled;
    });
    server.Get("/api/board", [&](const httplib::Request&, httplib::Response& res) {
        if (settings.board.kind == dztool::BoardChoice::kNone) {
            reply(res, 404, {{"ok", false}, {"message", "the studio was started without a board"}});
            return;
        }
        reply(res, 200, {{"ok", true}, {"board", dztool::describeChoice(settings.board)}});
    });
    server.Post("/api/send", [&](const httplib::Request& req, httplib::Response& res) {
        if (settings.board.kind == dztool::BoardChoice::kNone) {
            reply(res, 404, {{"ok", false}, {"message", "the studio was started without a board"}});
            return;
        }
        std::lock_guard<std::mutex> turn(boardTurn);
        const json answer = inChild([&] { return sendToBoard(settings.board, req.body); });
        reply(res, 200, answer);
    });
    if (!server.set_mount_point("/", settings.pageDir)) {
        std::fprintf(stderr, "dazzon-studio: cannot serve %s\n", settings.pageDir.c_str());
        return 1;
    }

    // The signals that end it are taken by this thread, which then stops
    // the server, so that the process ends through main as usual.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    if (port == 0) {
        port = server.bind_to_any_port(kLoopback);
    } else if (!server.bind_to_port(kLoopback, port)) {
        port = -1;
    }
    if (port <= 0) {
        std::fprintf(stderr, "dazzon-studio: cannot listen on %s port %d\n", kLoopback,
                     settings.port);
        return 1;
    }
    std::printf("dazzon-studio: http://%s:%d/?token=%s\n", kLoopback, port, token.c_str());
    if (settings.board.kind != dztool::BoardChoice::kNone)
        std::printf("dazzon-studio: \"Send to board\" loads the file onto %s\n",
                    dztool::describeChoice(settings.board).c_str());
    std::fflush(stdout);

    std::thread listening([&server] { server.listen_after_bind(); });
    int signal = 0;
    sigwait(&ending, &signal);
    server.stop();
    listening.join();
    return 0;
}

}  // namespace dzstudio
