// SPDX-License-Identifier: MIT
#include "studio_server.h"

#include <httplib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "board_send.h"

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

std::string programPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

// Runs `dazzon-studio CHOICE --send FILE` and takes what it says; its exit
// status tells whether the board took the file.
SendAnswer sendInProcess(const dztool::BoardChoice& choice, const std::string& file) {
    const SendAnswer stopped = {false, "The load stopped abnormally."};
    std::vector<std::string> args = {programPath()};
    for (const std::string& a : choiceArguments(choice)) args.push_back(a);
    args.push_back("--send");
    args.push_back(file);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) return stopped;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    std::string said;
    char buf[4096];
    ssize_t n;
    while (spawned == 0 &&
           ((n = read(channel[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)))
        if (n > 0) said.append(buf, std::size_t(n));
    close(channel[0]);
    if (spawned != 0) return stopped;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    while (!said.empty() && said.back() == '\n') said.pop_back();
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1 || said.empty()) return stopped;
    return {WEXITSTATUS(status) == 0, said};
}

// Sends the text from a file of its own (the loader reads a seekable file).
SendAnswer sendToBoard(const dztool::BoardChoice& choice, const std::string& text) {
    const SendAnswer unkept = {false, "The studio cannot keep the file to send."};
    const char* dir = std::getenv("TMPDIR");
    std::string path =
        std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/dazzon-studio.XXXXXX";
    const int fd = mkostemp(&path[0], O_CLOEXEC);
    if (fd < 0) return unkept;
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    const SendAnswer answer = written ? sendInProcess(choice, path) : unkept;
    unlink(path.c_str());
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

bool configure(httplib::Server& server, const Settings& settings, const std::string& token,
               const int& port, const SendAction& send) {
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
    // Not SO_REUSEPORT, httplib's default: a second studio on the same port
    // would share its connections instead of being refused the port.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
        const bool action = req.path.compare(0, 5, "/api/") == 0;
        Refusal r = admit({req.get_header_value("Host"), req.get_header_value("Origin"),
                           req.get_header_value(kTokenHeader)},
                          port, token, action);
        // Decided before the body is read: a form's body would be held to
        // httplib's 8 KiB limit for forms, not to the file's.
        if (r.status == 0 && req.method == "POST" &&
            req.get_header_value("Content-Type").compare(0, 10, "text/plain") != 0)
            r = {415, "send the file as text/plain"};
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
        const SendAnswer answer = send(req.body);
        reply(res, 200, {{"ok", answer.ok}, {"message", answer.message}});
    });
    // httplib's own refusals (a body too large, no such file) come without
    // a body: they get one the page can show.
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        std::string message = "the request was refused (HTTP " + std::to_string(res.status) + ")";
        if (res.status == 404) message = "no such file";
        if (res.status == 413)
            message = "the file is larger than any the board could hold (at most " +
                      std::to_string(kMaxBody) + " bytes)";
        reply(res, res.status, {{"ok", false}, {"message", message}});
    });
    return server.set_mount_point("/", settings.pageDir);
}

int serve(const Settings& settings) {
    httplib::Server server;
    const std::string token = newToken();
    int port = settings.port;
    std::mutex boardTurn;  // the library serves one thread at a time
    const SendAction send = [&](const std::string& text) {
        std::lock_guard<std::mutex> turn(boardTurn);
        return sendToBoard(settings.board, text);
    };
    if (!configure(server, settings, token, port, send)) {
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
