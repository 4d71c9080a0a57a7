// A TCP server on 127.0.0.1 at a free port for the update tests: it records every
// request it reads and answers each connection with the next scripted reply.
// Every wait, its own and the test's, is bounded.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace oriel_test {

struct Reply {
    std::string bytes;
    // Keeps the connection open without answering until the server stops.
    bool silent = false;
    // Waits this long before answering.
    int delayMs = 0;
};

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // "127.0.0.1:<port>".
    std::string address() const;
    // Replies in order; without one left a connection gets "HTTP/1.1 500" and is closed.
    void script(const Reply& reply);
    void script(const std::string& bytes) { script(Reply{bytes, false, 0}); }
    // Each request's bytes up to and including its blank line.
    std::vector<std::string> requests() const;
    size_t connections() const { return connections_.load(); }
    // True once that many requests came in; false after the limit.
    bool waitForRequests(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

private:
    void serve();
    void answer(int client);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<size_t> connections_{0};
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::deque<Reply> replies_;
    std::vector<std::string> requests_;
    std::vector<int> held_;
    std::thread thread_;
};

// A full reply: the status line, the header lines and the body.
std::string httpReply(int status, const std::vector<std::string>& headers, const std::string& body);

}  // namespace oriel_test
