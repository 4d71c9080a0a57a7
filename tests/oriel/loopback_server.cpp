/*
 * Runs the server on one background thread that takes connections one at a time: serve() accepts,
 * answer() reads up to the blank line, records the request, takes the next scripted reply and
 * sends it. That thread and the test share replies_ and requests_ under lock_, and changed_ wakes
 * a test that waits for a request. Short polls let both loops notice stopping_, so the destructor
 * can join. Script a reply before causing its connection, since an empty queue yields the 500.
 */
#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace oriel_test {

namespace {

constexpr int kPollMs = 20;
constexpr auto kRequestLimit = std::chrono::seconds(5);

// Also true on hang-up or error, which poll reports unasked; the recv that follows then returns 0
// or less and ends the read.
bool readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

void sendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 2000) <= 0) return;
        // send may take only part of the bytes, so the loop goes on from done. MSG_NOSIGNAL turns
        // a closed peer into an error instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += size_t(n);
    }
}

}  // namespace

LoopbackServer::LoopbackServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 here, so the kernel picks a free one, which getsockname then reads back.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no loopback listener");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
    stopping_.store(true);
    // Joining comes before the closes because the thread uses held_ and listener_ without a lock.
    thread_.join();
    for (int fd : held_) ::close(fd);
    ::close(listener_);
}

std::string LoopbackServer::address() const { return "127.0.0.1:" + std::to_string(port_); }

void LoopbackServer::script(const Reply& reply) {
    std::lock_guard<std::mutex> guard(lock_);
    replies_.push_back(reply);
}

std::vector<std::string> LoopbackServer::requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

bool LoopbackServer::waitForRequests(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, limit, [&] { return requests_.size() >= count; });
}

void LoopbackServer::serve() {
    while (!stopping_.load()) {
        if (!readable(listener_, kPollMs)) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        connections_.fetch_add(1);
        answer(client);
    }
}

void LoopbackServer::answer(int client) {
    std::string request;
    const auto until = std::chrono::steady_clock::now() + kRequestLimit;
    while (request.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < until &&
           !stopping_.load()) {
        if (!readable(client, kPollMs)) continue;
        char buffer[4096];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, size_t(n));
    }
    Reply reply{"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n", false, 0};
    {
        std::lock_guard<std::mutex> guard(lock_);
        const size_t end = request.find("\r\n\r\n");
        // Cuts off body bytes that arrived along with the header; a request broken off early is
        // recorded as it came.
        requests_.push_back(end == std::string::npos ? request : request.substr(0, end + 4));
        if (!replies_.empty()) {
            reply = replies_.front();
            replies_.pop_front();
        }
    }
    changed_.notify_all();
    if (reply.silent) {
        // Returning without a close lets serve() take the next connection while this one stays
        // open.
        held_.push_back(client);
        return;
    }
    if (reply.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
    sendAll(client, reply.bytes);
    ::shutdown(client, SHUT_WR);
    // Lets the peer read everything before the close.
    for (int i = 0; i < 100 && readable(client, kPollMs);) {
        char buffer[256];
        if (::recv(client, buffer, sizeof buffer, 0) <= 0) break;
        ++i;
    }
    ::close(client);
}

std::string httpReply(int status, const std::vector<std::string>& headers, const std::string& body) {
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
    for (const std::string& header : headers) reply += header + "\r\n";
    return reply + "\r\n" + body;
}

}  // namespace oriel_test
