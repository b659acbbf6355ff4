// SPDX-License-Identifier: MIT
// libFuzzer target: every input is what a client sends dazzon-studio on one
// connection, answered by the server the tool builds (its admission, its
// actions and its page's files) as if it had come over the socket. Besides
// memory errors, undefined behaviour and leaks, it looks for a request that
// reaches the board without naming the server and carrying the token, and
// for an answer holding a file from outside the page's directory.
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "studio_server.h"

namespace {

constexpr int kPort = 8123;
// The seeds carry it; a token the fuzzer must guess would hide the actions.
const std::string kToken = "0123456789abcdef0123456789abcdef";
const char kSecret[] = "not-for-the-page-7f3a9c";

// One connection: the input is what the client sends, the answer is kept.
class InputStream : public httplib::Stream {
public:
    InputStream(const uint8_t* data, size_t size) : data_(data), left_(size) {}
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        const size_t n = size < left_ ? size : left_;
        if (n > 0) std::memcpy(ptr, data_, n);
        data_ += n;
        left_ -= n;
        return ssize_t(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        answer.append(ptr, size);
        return ssize_t(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = kPort;
    }
    socket_t socket() const override { return 0; }

    std::string answer;

private:
    const uint8_t* data_;
    size_t left_;
};

class StudioServer : public httplib::Server {
public:
    using httplib::Server::process_request;
};

std::string g_dir;
int g_port = kPort;
bool g_sent = false;
dzstudio::Settings g_settings;

void removeFiles() {
    for (const char* f : {"/page/index.html", "/page/js/studio.js", "/secret.txt"})
        unlink((g_dir + f).c_str());
    rmdir((g_dir + "/page/js").c_str());
    rmdir((g_dir + "/page").c_str());
    rmdir(g_dir.c_str());
}

void writeFile(const std::string& path, const char* text) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr || std::fputs(text, f) < 0 || std::fclose(f) != 0) std::abort();
}

// The page's directory, and beside it a file no request may be answered with.
void makeFiles() {
    char dir[] = "/tmp/dazzon-studio-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr) std::abort();
    g_dir = dir;
    std::atexit(removeFiles);
    if (mkdir((g_dir + "/page").c_str(), 0700) != 0 ||
        mkdir((g_dir + "/page/js").c_str(), 0700) != 0)
        std::abort();
    writeFile(g_dir + "/page/index.html", "<!DOCTYPE html><title>studio</title>\n");
    writeFile(g_dir + "/page/js/studio.js", "export {};\n");
    writeFile(g_dir + "/secret.txt", kSecret);
}

bool contains(const uint8_t* data, size_t size, const std::string& text) {
    return std::search(data, data + size, text.begin(), text.end()) != data + size;
}

StudioServer& server() {
    static StudioServer* s = [] {
        makeFiles();
        g_settings.pageDir = g_dir + "/page";
        g_settings.port = kPort;
        g_settings.board.kind = dztool::BoardChoice::kNumber;
        g_settings.board.value = 0;
        static const dzstudio::SendAction send = [](const std::string&) {
            g_sent = true;
            return dzstudio::SendAnswer{true, "sent"};
        };
        auto* made = new StudioServer;
        if (!dzstudio::configure(*made, g_settings, kToken, g_port, send)) std::abort();
        return made;
    }();
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StudioServer& s = server();
    InputStream connection(data, size);
    g_sent = false;
    bool closed = false;
    s.process_request(connection, true, closed, nullptr);
    const std::string port = ":" + std::to_string(kPort);
    if (g_sent && (!contains(data, size, kToken) || !(contains(data, size, "127.0.0.1" + port) ||
                                                      contains(data, size, "localhost" + port))))
        std::abort();
    if (connection.answer.find(kSecret) != std::string::npos) std::abort();
    return 0;
}
