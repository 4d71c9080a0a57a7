/*
 * Carries Winsock calls over to POSIX sockets, with a SOCKET holding the file descriptor and
 * failures reported as SOCKET_ERROR. Startups are merely counted; the socket calls do not check
 * that count.
 */
#include "win32/winsock.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

std::atomic<int> gStartups{0};

int descriptor(SOCKET socket) { return socket == INVALID_SOCKET ? -1 : int(socket); }

}  // namespace

int WSAStartup(WORD version, LPWSADATA data) {
    if (data) {
        std::memset(data, 0, sizeof *data);
        data->wVersion = version;
        data->wHighVersion = MAKEWORD(2, 2);
        std::strcpy(data->szDescription, "POSIX sockets");
        std::strcpy(data->szSystemStatus, "Running");
    }
    gStartups.fetch_add(1);
    return 0;
}

int WSACleanup() {
    int now = gStartups.load();
    // Lowers the count only while it is positive; a failed exchange reloads now and tries again.
    // After one startup, the first cleanup returns 0 and a second SOCKET_ERROR.
    while (now > 0 && !gStartups.compare_exchange_weak(now, now - 1)) {
    }
    return now > 0 ? 0 : SOCKET_ERROR;
}

int closesocket(SOCKET socket) {
    const int fd = descriptor(socket);
    if (fd < 0) return SOCKET_ERROR;
    return ::close(fd) == 0 ? 0 : SOCKET_ERROR;
}

int send(SOCKET socket, const char* buffer, int length, int flags) {
    if (length < 0) return SOCKET_ERROR;
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE, which by
        // default ends the process.
        const ssize_t n =
            ::send(descriptor(socket), static_cast<const void*>(buffer), size_t(length), flags | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? SOCKET_ERROR : int(n);
    }
}

int recv(SOCKET socket, char* buffer, int length, int flags) {
    if (length < 0) return SOCKET_ERROR;
    for (;;) {
        const ssize_t n = ::recv(descriptor(socket), static_cast<void*>(buffer), size_t(length), flags);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? SOCKET_ERROR : int(n);
    }
}

namespace qor_platform {

int winsockStartups() { return gStartups.load(); }

}  // namespace qor_platform
