// Winsock over POSIX sockets: start-up counting, sends to a peer that has gone
// (no signal), looking at data without taking it, and shutting a socket down to
// free a receive that waits; and the scripted seconds clock.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <future>

#include <win32/winsock.h>
#include <windows.h>

namespace {

// A connected pair over 127.0.0.1: the client as a SOCKET, the server side as a descriptor.
struct LoopbackPair {
    LoopbackPair() {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 1);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        client = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ok = client != INVALID_SOCKET && connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        server = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        ok = ok && server >= 0;
    }
    ~LoopbackPair() {
        closesocket(client);
        if (server >= 0) ::close(server);
    }
    SOCKET client = INVALID_SOCKET;
    int server = -1;
    bool ok = false;
};

TEST(Winsock, StartupsAreCounted) {
    const int before = qor_platform::winsockStartups();
    WSADATA data;
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    EXPECT_EQ(qor_platform::winsockStartups(), before + 1);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(qor_platform::winsockStartups(), before);
    EXPECT_EQ(closesocket(INVALID_SOCKET), SOCKET_ERROR);
}

TEST(Winsock, PeekLeavesTheBytesAndSendToAClosedPeerRaisesNoSignal) {
    LoopbackPair pair;
    ASSERT_TRUE(pair.ok);
    ASSERT_EQ(::write(pair.server, "hello", 5), 5);
    char buffer[8] = {};
    EXPECT_EQ(recv(pair.client, buffer, 1, MSG_PEEK), 1);
    EXPECT_EQ(buffer[0], 'h');
    EXPECT_EQ(recv(pair.client, buffer, int(sizeof buffer), 0), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    ::close(pair.server);
    pair.server = -1;
    EXPECT_EQ(recv(pair.client, buffer, 1, MSG_PEEK), 0) << "the peer's close";
    // The first send may still be taken; a later one meets the reset, and no signal ends the test.
    int result = 0;
    for (int i = 0; i < 20 && result != SOCKET_ERROR; ++i) {
        result = send(pair.client, "x", 1, 0);
        usleep(1000);
    }
    EXPECT_EQ(result, SOCKET_ERROR);
    EXPECT_EQ(send(pair.client, "x", -1, 0), SOCKET_ERROR);
}

TEST(Winsock, ShutdownFreesAReceiveThatWaits) {
    LoopbackPair pair;
    ASSERT_TRUE(pair.ok);
    auto waiting = std::async(std::launch::async, [&] {
        char byte;
        return recv(pair.client, &byte, 1, 0);
    });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_EQ(shutdown(pair.client, SD_BOTH), 0);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 0);
}

TEST(SecondsClock, FollowsTheScriptThenTheSystem) {
    const int64_t scripted = 1700000000;
    qor_platform::setSecondsClock(&scripted);
    int64_t stored = 0;
    EXPECT_EQ(_time64(&stored), scripted);
    EXPECT_EQ(stored, scripted);
    qor_platform::setSecondsClock(nullptr);
    const int64_t now = int64_t(std::time(nullptr));
    EXPECT_LE(std::abs(_time64(nullptr) - now), 2);
}

}  // namespace
