// The installer download against a loopback server: the request it sends, the
// replies that complete and the ones that must fail without a file, the new-file
// rule, the digest check and stopping a transfer the server never answers.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "CORE/mSHA256.h"
#include "loopback_server.h"
#include "oriel/CSimpleHTTPDownloader.h"
#include "tests/support/test_support.h"

using namespace Oriel;
using oriel_test::httpReply;
using oriel_test::LoopbackServer;
namespace fs = std::filesystem;

namespace {

// Records the callback's events; event 2 also notes whether the file was there.
struct Events {
    // Static so that it can be passed as a plain function pointer; the user argument brings back
    // the Events object. The return value carries an answer only for kDownloadMayRead, and other
    // events get 0.
    static int32_t callback(void* user, int32_t type, int32_t, float value, int32_t) {
        auto* self = static_cast<Events*>(user);
        // The stop test runs its transfer on another thread, so recording and counting take the
        // same lock.
        std::lock_guard<std::mutex> guard(self->lock);
        self->types.push_back(type);
        if (type == kDownloadProgress) self->shares.push_back(value);
        // Looked up at the moment of the event, because a check after the download returns
        // couldn't tell whether the write came before or after it.
        if (type == kDownloadFinished) self->fileAtFinish = !self->target.empty() && fs::exists(self->target);
        // Says no to the first `refusals` questions and yes from then on. With 3, the asks
        // numbered 0, 1 and 2 get 0 and the fourth gets 1; with the default 0 the first ask is
        // granted.
        if (type == kDownloadMayRead) return self->asks++ < self->refusals ? 0 : 1;
        return 0;
    }
    int count(int32_t type) {
        std::lock_guard<std::mutex> guard(lock);
        return int(std::count(types.begin(), types.end(), type));
    }
    std::mutex lock;
    std::vector<int32_t> types;
    std::vector<float> shares;
    // Filled in by run(). While it is empty, fileAtFinish stays false whatever is on disk.
    std::string target;
    bool fileAtFinish = false;
    // Runs on across the transfers of a test, so refusals are used up once and not again for each
    // download.
    int asks = 0;
    int refusals = 0;
};

class Download : public qor_test::HomeTest {
protected:
    std::string target(const char* name = "setup.exe") const { return (home_.desktop() / name).string(); }
    // Sorted because a directory iterator gives its entries in no fixed order.
    std::vector<std::string> desktopFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(home_.desktop())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Answers 0 for a finished download, 1 for a failed transfer and 2 when the file can't be
    // made. Events pile up from one run to the next, so a test that counts them per run clears
    // types first.
    int32_t run(const char* path, const std::string& file, const uint8_t* digest = nullptr) {
        // Set before the transfer starts, as the callback reads it while the transfer is going on.
        events_.target = file;
        return downloader_.download("127.0.0.1", server_.port(), path, file.c_str(), &Events::callback, &events_,
                                    digest);
    }

    // Declared before the downloader so that it is destroyed after it.
    LoopbackServer server_;
    CSimpleHTTPDownloader downloader_;
    Events events_;
};

TEST_F(Download, SendsThePathWithBlanksEncodedAndWritesTheBodyBeforeEvent2) {
    server_.script(httpReply(200, {"Content-Length: 3"}, "abc"));
    EXPECT_EQ(run("/my file.exe", target()), 0);
    ASSERT_EQ(server_.requests().size(), 1u);
    // The request puts its own slash before the path, so a path that already starts with one goes
    // out with two. The blank becomes %20.
    EXPECT_EQ(server_.requests()[0], "GET //my%20file.exe HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(qor_test::readFileBytes(target()), "abc");
    EXPECT_GE(events_.count(kDownloadMayRead), 1) << "asked while the header waits";
    EXPECT_EQ(events_.count(kDownloadFinished), 1);
    EXPECT_EQ(events_.count(kDownloadFailed), 0);
    EXPECT_TRUE(events_.fileAtFinish) << "event 2 comes after the write";
    // Nothing may follow the finish event, not even a late progress report.
    EXPECT_EQ(events_.types.back(), kDownloadFinished);
    for (float share : events_.shares) {
        EXPECT_GE(share, 0.0f);
        EXPECT_LE(share, 1.0f);
    }
}

TEST_F(Download, CompleteBodiesWithAndWithoutALength) {
    // Sent without a length, so only the closing of the connection marks the end of these 100000
    // bytes.
    const std::string big(100000, 'q');
    // The length header counts in any letter case and with several blanks before its number, and a
    // 201 is as good as a 200. Bytes past the announced length are dropped: "abcdef" with length 3
    // leaves "abc".
    const struct {
        const char* name;
        std::string reply;
        std::string body;
    } cases[] = {
        {"lower-case length", httpReply(200, {"content-length: 5"}, "hello"), "hello"},
        {"length with other headers", httpReply(201, {"Server: x", "CONTENT-LENGTH:   4", "X: 1"}, "abcd"), "abcd"},
        {"no length, read to the close", httpReply(200, {}, big), big},
        {"a longer body is read to its length", httpReply(200, {"Content-Length: 3"}, "abcdef"), "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An existing file is never replaced, so without this the next body would go to "setup
        // (1).exe" and the check would read the previous case's file.
        fs::remove(target());
        server_.script(c.reply);
        EXPECT_EQ(run("/setup.exe", target()), 0);
        EXPECT_EQ(qor_test::readFileBytes(target()), c.body);
        EXPECT_EQ(events_.count(kDownloadFailed), 0);
    }
}

TEST_F(Download, BrokenRepliesFailWithEvent4AndNoFile) {
    // Each reply breaks one rule. A repeated length fails even when both values agree, 268435457
    // is 256 MiB plus one byte, and the number of twenty nines doesn't fit in 64 bits, so the
    // parser must not let it wrap to a small length.
    const struct {
        const char* name;
        std::string reply;
    } cases[] = {
        {"redirect", httpReply(302, {"Location: http://127.0.0.1/other.exe", "Content-Length: 0"}, "")},
        {"no content", httpReply(204, {}, "")},
        {"server error", httpReply(500, {"Content-Length: 3"}, "abc")},
        {"closed 10 bytes short", httpReply(200, {"Content-Length: 20"}, "0123456789")},
        {"length 0", httpReply(200, {"Content-Length: 0"}, "")},
        {"empty without a length", httpReply(200, {}, "")},
        {"negative length", httpReply(200, {"Content-Length: -5"}, "abc")},
        {"length not a number", httpReply(200, {"Content-Length: 12ab"}, "abc")},
        {"length missing", httpReply(200, {"Content-Length:"}, "abc")},
        {"length twice", httpReply(200, {"Content-Length: 3", "Content-Length: 3"}, "abc")},
        {"length over the limit", httpReply(200, {"Content-Length: 268435457"}, "abc")},
        {"length far over the limit", httpReply(200, {"Content-Length: 99999999999999999999"}, "abc")},
        {"no status line", "Content-Length: 3\r\n\r\nabc"},
        {"header line too long", httpReply(200, {"X-Long: " + std::string(600, 'a'), "Content-Length: 3"}, "abc")},
        {"closed in the header", "HTTP/1.1 200 OK\r\nContent-Le"},
        {"chunked", httpReply(200, {"Transfer-Encoding: chunked"}, "3\r\nabc\r\n0\r\n\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the count of one below belongs to this reply alone.
        events_.types.clear();
        server_.script(c.reply);
        EXPECT_EQ(run("/setup.exe", target()), 1);
        EXPECT_EQ(events_.count(kDownloadFailed), 1);
        EXPECT_EQ(events_.count(kDownloadFinished), 0);
        // The whole desktop is checked and not just the target, so a partial file or one under
        // another name would show as well.
        EXPECT_TRUE(desktopFiles().empty());
    }
}

TEST_F(Download, TooLongHostPathOrRequestFailsBeforeAnythingIsSent) {
    // The slash makes this 256 characters, one more than is accepted; the last check of this test
    // sends 255 and succeeds.
    const std::string longPath = "/" + std::string(255, 'p');
    const struct {
        const char* name;
        std::string host;
        std::string path;
    } cases[] = {
        {"host of 256", std::string(256, 'h'), "/a"},
        {"path of 256", "127.0.0.1", longPath},
        {"line break in the path", "127.0.0.1", "/a\r\nX: y"},
        {"no host", "", "/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events_.types.clear();
        EXPECT_EQ(downloader_.download(c.host.c_str(), server_.port(), c.path.c_str(), target().c_str(),
                                       &Events::callback, &events_),
                  1);
        EXPECT_EQ(events_.count(kDownloadFailed), 1);
        EXPECT_TRUE(desktopFiles().empty());
    }
    // The test demands only that no request went out; it passes with an empty list too.
    for (const std::string& request : server_.requests()) EXPECT_EQ(request.find("GET"), std::string::npos);
    // 255 characters are still fine when the request fits.
    server_.script(httpReply(200, {"Content-Length: 2"}, "ok"));
    EXPECT_EQ(run(("/" + std::string(254, 'p')).c_str(), target()), 0);
}

TEST(DownloadRequest, RequestOver1023BytesIsNeverSent) {
    // A blank counts three in the request: a long host and a path of blanks pass 1023.
    int pair[2];
    // A socket pair takes the place of the server: exchange() gets one end, and the other shows
    // exactly what was sent.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    CSimpleHTTPConnection connection;
    // Each part is within its own limit of 255, but together they are too long. The path takes 1 +
    // 254 * 3 = 763 bytes and the host 255, and the fixed text of the request adds 26, which makes
    // 1044.
    const std::string host(255, 'h'), path = "/" + std::string(254, ' ');
    EXPECT_EQ(connection.exchange(UINT_PTR(pair[0]), host.c_str(), path.c_str(), true), CSimpleHTTPConnection::kFailed);
    char byte;
    // A result of 0 is the end of the stream: the other end was closed and nothing sent. A byte
    // sent would give 1, and an end still open would give -1 at once because of MSG_DONTWAIT.
    // exchange() has thus closed its socket, and the test closes only its own.
    EXPECT_EQ(recv(pair[1], &byte, 1, MSG_DONTWAIT), 0) << "closed without a byte sent";
    close(pair[1]);
}

TEST_F(Download, NeverReplacesAFileAndMakesNoneExecutable) {
    const std::string existing = "old installer";
    home_.writeFile("home/Desktop/setup.exe", existing);
    // setup.exe is taken, so the first body goes to "setup (1).exe" and the second, finding that
    // taken too, to "setup (2).exe". Both runs still answer 0.
    for (const char* body : {"first", "second"}) {
        server_.script(httpReply(200, {"Content-Length: " + std::to_string(std::strlen(body))}, body));
        EXPECT_EQ(run("/setup.exe", target()), 0);
    }
    EXPECT_EQ(qor_test::readFileBytes(target()), existing);
    EXPECT_EQ(qor_test::readFileBytes(target("setup (1).exe")), "first");
    EXPECT_EQ(qor_test::readFileBytes(target("setup (2).exe")), "second");
    struct stat info;
    ASSERT_EQ(stat(target("setup (1).exe").c_str(), &info), 0);
    // No execute bit for owner, group or others, and below no write bit for group or others.
    EXPECT_EQ(info.st_mode & 0111, 0u);
    EXPECT_EQ(info.st_mode & 0022, 0u);
    // A target that cannot be made: answer 2 after event 4.
    server_.script(httpReply(200, {"Content-Length: 2"}, "ok"));
    events_.types.clear();
    // The parent folders don't exist and aren't created. The transfer itself succeeds, which is
    // why the answer is 2 and not 1.
    EXPECT_EQ(run("/setup.exe", (home_.root() / "missing/folder/setup.exe").string()), 2);
    EXPECT_EQ(events_.count(kDownloadFailed), 1);
    EXPECT_EQ(events_.count(kDownloadFinished), 0);
}

TEST_F(Download, DigestIsCheckedBeforeTheWrite) {
    const std::string body = "installer bytes";
    uint8_t right[CSHA256::kDigestLength];
    sha256OfBytes(body.data(), body.size(), right);
    uint8_t wrong[CSHA256::kDigestLength];
    std::memcpy(wrong, right, sizeof wrong);
    // Flips one bit in the last of the 32 bytes, so a check that compared only the start of the
    // digest would let it through.
    wrong[31] ^= 1;
    server_.script(httpReply(200, {"Content-Length: 15"}, body));
    EXPECT_EQ(run("/setup.exe", target(), wrong), 1);
    EXPECT_EQ(events_.count(kDownloadFailed), 1);
    // The mismatch must leave no file at all, so the digest has to be compared while the body is
    // still in memory.
    EXPECT_TRUE(desktopFiles().empty());
    server_.script(httpReply(200, {"Content-Length: 15"}, body));
    EXPECT_EQ(run("/setup.exe", target(), right), 0);
    EXPECT_EQ(qor_test::readFileBytes(target()), body);
    EXPECT_TRUE(events_.fileAtFinish);
}

TEST_F(Download, BodyWaitsForPermissionAndIsReadAtOnceWithoutACallback) {
    events_.refusals = 3;
    server_.script(httpReply(200, {"Content-Length: 2"}, "ok"));
    EXPECT_EQ(run("/setup.exe", target()), 0);
    // Three refusals and then the grant make four questions at least.
    EXPECT_GE(events_.asks, 4);
    EXPECT_EQ(qor_test::readFileBytes(target()), "ok");

    server_.script(httpReply(200, {"Content-Length: 4"}, "body"));
    uint8_t* body = nullptr;
    uint32_t size = 0;
    // With no callback there is nobody to ask, so the body is read straight away. It is handed
    // over in a buffer that the caller releases with std::free, and its length comes only through
    // size.
    EXPECT_EQ(downloader_.request("127.0.0.1", server_.port(), "/x", &body, &size, nullptr, nullptr), 0);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(body), size), "body");
    std::free(body);
}

TEST_F(Download, StopEndsATransferTheServerNeverAnswers) {
    server_.script(oriel_test::Reply{"", true});
    // A real thread is needed, since run() blocks until the transfer ends; a deferred call would
    // not start before get().
    auto result = std::async(std::launch::async, [&] { return run("/setup.exe", target()); });
    // Makes sure the request has reached the server, so that stop() meets a transfer under way and
    // not one yet to begin.
    ASSERT_TRUE(server_.waitForRequests(1));
    // The server holds its reply until it stops and the transfer has no timeout
    // of its own: only the stop can end it.
    downloader_.stop();
    // The 20 seconds only bound the wait when stop() fails to end the transfer; they are no part
    // of its expected timing.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(result.get(), 1);
    EXPECT_EQ(events_.count(kDownloadFailed), 1);
    EXPECT_TRUE(desktopFiles().empty());
    // A stopped downloader takes no more transfers; stopping again returns at once.
    events_.types.clear();
    EXPECT_EQ(run("/setup.exe", target()), 1);
    EXPECT_EQ(events_.count(kDownloadFailed), 1);
    downloader_.stop();
    // Still the one connection of the first run: the second failed without connecting.
    EXPECT_EQ(server_.connections(), 1u);
}

TEST(DownloadIdle, StopOnAnIdleDownloaderReturnsAtOnce) {
    CSimpleHTTPDownloader downloader;
    downloader.stop();
    // Stopping marks the connection as failed even when no transfer was ever started.
    EXPECT_EQ(downloader.getConnection().getState(), CSimpleHTTPConnection::kFailed);
}

TEST_F(Download, RefusedConnectionFails) {
    // Takes a port the system has just handed out, then destroys the server on return, so nothing
    // listens there and the connection is refused, provided no other program takes the port in
    // between.
    const int freePort = [] {
        LoopbackServer gone;
        return gone.port();
    }();
    EXPECT_EQ(downloader_.download("127.0.0.1", freePort, "/a.exe", target().c_str(), &Events::callback, &events_), 1);
    EXPECT_EQ(events_.count(kDownloadFailed), 1);
    EXPECT_TRUE(desktopFiles().empty());
}

}  // namespace
