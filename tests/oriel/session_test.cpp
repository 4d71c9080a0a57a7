// The update check context: when a check is due, the query it sends and the
// replies it takes, the cache, the owner rule, the fallback prompt, the download
// to the desktop and stopping with work still running.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <sstream>

#include "CORE/mSHA256.h"
#include "session_fixture.h"

using namespace Oriel;
using namespace oriel_test;
namespace fs = std::filesystem;

namespace {

// Open sockets of this process.
int socketCount() {
    // The descriptor opendir itself uses points at a directory, so it is not counted. If the
    // listing cannot be opened, the count is 0.
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    while (dirent* entry = fds ? readdir(fds) : nullptr) {
        char target[64] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        // readlink writes no terminator: the zeroed buffer and the byte held back supply it.
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 && std::string(target).rfind("socket:", 0) == 0)
            ++count;
    }
    if (fds) closedir(fds);
    return count;
}

// The set makes comparisons independent of header order. Lines keep their carriage return, which
// is why the blank line is read as "\r" and why expected headers must end in one.
std::set<std::string> headerLines(const std::string& request) {
    std::set<std::string> lines;
    std::istringstream in(request);
    std::string line;
    std::getline(in, line);  // the request line
    while (std::getline(in, line) && line != "\r") lines.insert(line);
    return lines;
}

std::string hex(const uint8_t* digest) {
    char text[2 * CSHA256::kDigestLength + 1];
    sha256DigestToHex(digest, text);
    return text;
}

class Session : public SessionTest {};

// 22 hours are 79200 seconds, and the age must exceed them: 79200 is not due, 79201 is. Text
// without leading digits counts as 0 and so is long overdue, while a time ahead of the clock gives
// a negative age and no check.
TEST_F(Session, CheckIsDueMoreThan22HoursAfterTheStoredTime) {
    const struct {
        const char* name;
        std::optional<std::string> stored;
        bool due;
        std::string storedAfter;
    } cases[] = {
        {"exactly 79200 s old", std::to_string(kNow - 79200), false, std::to_string(kNow - 79200)},
        {"79201 s old", std::to_string(kNow - 79201), true, std::to_string(kNow - 79201)},
        {"missing", std::nullopt, true, "0"},
        {"leading digits only", "12ab", true, "12ab"},
        {"no digits", "abc", true, "abc"},
        {"in the future", std::to_string(kNow + 5), false, std::to_string(kNow + 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qor_test::TempHome home;
        if (c.stored) storeLastCheck(*c.stored);
        // The context goes away with each round, which frees the owner's place. A context left
        // alive would keep the next one from checking.
        std::unique_ptr<COrielSession> session(makeSession());
        Listener listener;
        tickPastDelay(*session, &listener);
        EXPECT_EQ(session->getState(), c.due ? COrielSession::kDue : COrielSession::kDone);
        // Deciding leaves a stored time as it was and writes "0" where none existed.
        EXPECT_EQ(lastCheck(), qor_test::regSzBytes(c.storedAfter));
    }
    EXPECT_EQ(server_.connections(), 0u) << "deciding asks nobody";
}

TEST_F(Session, FirstTickRecordsTheOriginAndTheCheckWaitsMoreThanASecond) {
    std::unique_ptr<COrielSession> session(makeSession());
    Listener listener;
    session->tick(&listener);
    EXPECT_EQ(session->getState(), COrielSession::kMayBeDue);
    // The scripted clock starts at 5000, which the first tick records. At 6000 exactly 1000 ms
    // have passed, which is still too early; 6001 is enough.
    ticks() += 1000;
    session->tick(&listener);
    EXPECT_EQ(session->getState(), COrielSession::kMayBeDue);
    // Reading a missing time would have stored "0", so no value means no read.
    EXPECT_EQ(lastCheck(), std::nullopt) << "nothing read yet";
    ticks() += 1;
    session->tick(&listener);
    EXPECT_EQ(session->getState(), COrielSession::kDue);
    // One state step per tick: the query starts on the next one.
    EXPECT_EQ(server_.connections(), 0u);
    // Scripted before the tick, because the tick starts the query and the server would answer an
    // empty queue with a 500.
    server_.script(httpReply(200, {}, "UPDATE=0"));
    session->tick(&listener);
    EXPECT_TRUE(server_.waitForRequests(1));
    // No tick happens in this wait: the query's own end moves the state to done.
    EXPECT_TRUE(waitFor([&] { return session->getState() == COrielSession::kDone; }));
    // The origin stays: a restarted context checks again at its next tick.
    session->restart();
    // The stored time is still the "0" written by the first decision, since an answered query does
    // not update it; with a fresh time this tick would end in kDone.
    session->tick(&listener);
    EXPECT_EQ(session->getState(), COrielSession::kDue);
}

TEST_F(Session, WithoutAServerNothingIsReadAndNoSocketOpens) {
    setUpdateServer(nullptr, 0);
    // Counted with the fixture's listener already open, so an equal count later means the context
    // opened no socket of its own.
    const int sockets = socketCount();
    std::unique_ptr<COrielSession> session(makeSession());
    Listener listener;
    tickPastDelay(*session, &listener);
    EXPECT_EQ(session->getState(), COrielSession::kDone);
    for (int i = 0; i < 5; ++i) session->tick(&listener);
    EXPECT_EQ(socketCount(), sockets);
    // The server setting is looked at before the stored time; a read would have left "0" here.
    EXPECT_EQ(lastCheck(), std::nullopt);
    EXPECT_FALSE(session->queryUpdate());
    EXPECT_EQ(socketCount(), sockets);
}

TEST_F(Session, QuerySendsOneGetWithExactlyItsFourHeaders) {
    std::unique_ptr<COrielSession> session(makeSession());
    server_.script(httpReply(200, {"Content-Length: 8"}, "UPDATE=0"));
    // queryUpdate blocks until the reply is in, and the server records a request before it
    // answers, so requests() can be read without waiting.
    EXPECT_FALSE(session->queryUpdate());
    ASSERT_EQ(server_.requests().size(), 1u);
    const std::string request = server_.requests()[0];
    EXPECT_EQ(request.substr(0, request.find("\r\n")),
              "GET /update_available.php?WEB_ID=Orbis2&VERSION=1.0.9&INTERFACE=VST3&PLATFORM=WIN_64 HTTP/1.1");
    const std::set<std::string> expected = {"Accept: */*\r", "Connection: close\r", "Host: " + server_.address() + "\r",
                                            "User-Agent: kqtz-lbom/1.0\r"};
    EXPECT_EQ(headerLines(request), expected);
}

TEST_F(Session, QueryValuesArePercentEncoded) {
    std::unique_ptr<COrielSession> session(new COrielSession(1));
    // An unescaped & in "Orb is&2" would end WEB_ID early and start another parameter, so the
    // expected text has %26 there.
    session->init("QOR Orbis2", "Orb is&2", 0x000A0B0C);
    session->setInterfaceName("V=3");
    server_.script(httpReply(200, {}, "UPDATE=0"));
    EXPECT_FALSE(session->queryUpdate());
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(server_.requests()[0].rfind(
                  "GET /update_available.php?WEB_ID=Orb%20is%262&VERSION=10.11.12&INTERFACE=V%3D3&PLATFORM=WIN_64 ", 0),
              0u);
}

// None of the bodies has a URL line, so a false answer alone would prove little. A reply that is
// accepted writes the cache file even without a product page, so it is the missing file that shows
// the reply was dropped. No case may create that file, as the loop shares one home.
TEST_F(Session, RepliesOtherThanA200WithABodyAnswerFalseAndCacheNothing) {
    const struct {
        const char* name;
        std::string reply;
    } cases[] = {
        {"redirect", httpReply(302, {"Location: http://127.0.0.1/update", "Content-Length: 8"}, "UPDATE=1")},
        {"no content", httpReply(204, {}, "")},
        {"server error", httpReply(500, {"Content-Length: 8"}, "UPDATE=1")},
        {"empty body", httpReply(200, {"Content-Length: 0"}, "")},
        {"not http", "UPDATE=1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<COrielSession> session(makeSession());
        const size_t before = server_.requests().size();
        server_.script(c.reply);
        EXPECT_FALSE(session->queryUpdate());
        EXPECT_EQ(server_.requests().size(), before + 1) << "no redirection followed";
        EXPECT_FALSE(fs::exists(cacheFile()));
        EXPECT_EQ(session->getInstallerUrl(), "");
    }
}

TEST_F(Session, OfferedInstallerIsStoredWithoutItsScheme) {
    std::unique_ptr<COrielSession> session(makeSession());
    server_.script(offer("/dir/setup.exe"));
    EXPECT_TRUE(session->queryUpdate());
    EXPECT_EQ(session->getInstallerUrl(), server_.address() + "/dir/setup.exe");
    EXPECT_EQ(session->getProductPage(), "http://page/");
    server_.script(httpReply(200, {}, "UPDATE=1\nURL=127.0.0.1/b.exe"));
    EXPECT_TRUE(session->queryUpdate());
    EXPECT_EQ(session->getInstallerUrl(), "127.0.0.1/b.exe");
}

TEST_F(Session, OnlyAnInstallerOnTheServerWithAPlainPathIsOffered) {
    const std::string server = server_.address();
    // A malformed digest refuses the offer instead of being ignored, and a good address does not
    // help while UPDATE is 0.
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"no address", "UPDATE=1\r\n"},
        {"another host", "UPDATE=1\r\nURL=http://127.0.0.2/setup.exe\r\n"},
        {"another port", "UPDATE=1\r\nURL=http://127.0.0.1:1/setup.exe\r\n"},
        {"another scheme", "UPDATE=1\r\nURL=https://" + server + "/setup.exe\r\n"},
        {"dot-dot", "UPDATE=1\r\nURL=http://" + server + "/../setup.exe\r\n"},
        {"no path", "UPDATE=1\r\nURL=http://" + server + "\r\n"},
        {"a digest that is not 64 hex digits", "UPDATE=1\r\nURL=http://" + server + "/a.exe\r\nSHA256=abc\r\n"},
        {"no update", "UPDATE=0\r\nURL=http://" + server + "/a.exe\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<COrielSession> session(makeSession());
        server_.script(httpReply(200, {}, c.body));
        EXPECT_FALSE(session->queryUpdate());
        EXPECT_EQ(session->getInstallerUrl(), "");
    }
}

TEST_F(Session, ProductPageIsCachedWithACarriageReturnAndReadBack) {
    {
        std::unique_ptr<COrielSession> session(makeSession());
        server_.script(httpReply(200, {}, "PRODUCT_PAGE=x"));
        EXPECT_FALSE(session->queryUpdate());
        EXPECT_EQ(qor_test::readFileBytes(cacheFile()), "PRODUCT_PAGE=x\r\n");
    }
    std::unique_ptr<COrielSession> next(makeSession());
    // This context has sent no query, so its page can come from the cache file alone.
    EXPECT_EQ(next->getProductPage(), "x");
    // A reply without the key caches an empty page; a missing file leaves the page.
    server_.script(httpReply(200, {}, "UPDATE=0"));
    EXPECT_FALSE(next->queryUpdate());
    EXPECT_EQ(qor_test::readFileBytes(cacheFile()), "PRODUCT_PAGE=\r\n");
    fs::remove(cacheFile());
    next->readCache();
    EXPECT_EQ(next->getProductPage(), "");
}

TEST_F(Session, FoundUpdateIsShownAndTheDownloadLandsOnTheDesktop) {
    std::unique_ptr<COrielSession> session(makeSession());
    Listener listener;
    // downloadFinished() looks for this file at the moment it is called, which proves that the
    // file is in place before the report, not just soon after.
    listener.watch = (home_.desktop() / "setup.exe").string();
    // Replies are taken in the order of the connections: the offer answers the query, the nine
    // bytes answer the download.
    server_.script(offer("/dir/setup.exe"));
    server_.script(httpReply(200, {"Content-Length: 9"}, "installer"));
    tickPastDelay(*session, &listener);
    ASSERT_TRUE(tickUntil(*session, &listener, [&] { return listener.shown.load() == 1; }));
    EXPECT_EQ(session->getState(), COrielSession::kBusy) << "the offer waits for the user";
    for (int i = 0; i < 3; ++i) session->tick(&listener);
    EXPECT_EQ(listener.shown.load(), 1);
    // The clock moves on between check and download, so the stored time tells which of the two
    // wrote it: kNow + 60 belongs to the download.
    setSeconds(kNow + 60);
    session->startDownload(true, &listener);
    EXPECT_TRUE(session->isDone());
    ASSERT_TRUE(waitFor([&] { return listener.finished.load() + listener.failed.load() > 0; }));
    EXPECT_EQ(listener.finished.load(), 1);
    EXPECT_TRUE(listener.fileAtFinish.load());
    EXPECT_EQ(qor_test::readFileBytes(home_.desktop() / "setup.exe"), "installer");
    EXPECT_EQ(lastCheck(), qor_test::regSzBytes(std::to_string(kNow + 60)));
    ASSERT_EQ(server_.requests().size(), 2u);
    // Compared byte for byte: the request line has two slashes before the path, and Host has no
    // port, unlike the query's Host.
    EXPECT_EQ(server_.requests()[1], "GET //dir/setup.exe HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

TEST_F(Session, SavedFileIsNewPlainAndVerifiedWhenADigestCame) {
    const std::string body = "new installer";
    uint8_t digest[CSHA256::kDigestLength];
    sha256OfBytes(body.data(), body.size(), digest);
    std::string wrong = hex(digest);
    // Changing one digit keeps 64 valid hex digits, so the offer is accepted and the mismatch
    // shows up after the download. A malformed digest would already be refused by queryUpdate.
    wrong[0] = wrong[0] == '0' ? '1' : '0';
    home_.writeFile("home/Desktop/setup.exe", "old");
    // The order of the cases counts, with "setup.exe" already taken: the wrong digest writes
    // nothing, the right one then gets "setup (1).exe", and the last finds that taken too and gets
    // "setup (2).exe".
    const struct {
        const char* name;
        std::string more;
        bool written;
    } cases[] = {
        {"wrong digest", "SHA256=" + wrong + "\r\n", false},
        {"right digest", "SHA256=" + hex(digest) + "\r\n", true},
        {"no digest", "", true},
    };
    int64_t seconds = kNow;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset to "7" and a new second for each round show whether this round wrote the time
        // or an earlier one did.
        storeLastCheck("7");
        setSeconds(++seconds);
        std::unique_ptr<COrielSession> session(makeSession());
        server_.script(offer("/set*up?.exe", c.more));
        server_.script(httpReply(200, {"Content-Length: 13"}, body));
        ASSERT_TRUE(session->queryUpdate());
        Listener listener;
        const fs::path numbered = home_.desktop() / (c.written && c.more.empty() ? "setup (2).exe" : "setup (1).exe");
        listener.watch = numbered.string();
        session->startDownload(true, &listener);
        ASSERT_TRUE(waitFor([&] { return listener.finished.load() + listener.failed.load() > 0; }));
        EXPECT_EQ(listener.finished.load(), c.written ? 1 : 0);
        EXPECT_EQ(listener.failed.load(), c.written ? 0 : 1);
        EXPECT_EQ(qor_test::readFileBytes(home_.desktop() / "setup.exe"), "old");
        if (c.written) {
            EXPECT_TRUE(listener.fileAtFinish.load());
            EXPECT_EQ(qor_test::readFileBytes(numbered), body);
            struct stat info;
            ASSERT_EQ(stat(numbered.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0111, 0u);
            EXPECT_EQ(lastCheck(), qor_test::regSzBytes(std::to_string(seconds)));
        } else {
            EXPECT_FALSE(fs::exists(numbered));
            // A failed download leaves the stored time alone, so it does not put off the next
            // check.
            EXPECT_EQ(lastCheck(), qor_test::regSzBytes("7"));
        }
    }
    // Request 0 is the first round's query and request 1 its download. The path is sent with its *
    // and ?, which are removed from the file name alone.
    EXPECT_EQ(server_.requests()[1].rfind("GET //set*up?.exe HTTP/1.1\r\n", 0), 0u);
}

TEST_F(Session, FailedDownloadWritesNothing) {
    std::unique_ptr<COrielSession> session(makeSession());
    server_.script(offer("/setup.exe"));
    server_.script(httpReply(404, {"Content-Length: 0"}, ""));
    ASSERT_TRUE(session->queryUpdate());
    Listener listener;
    session->startDownload(true, &listener);
    ASSERT_TRUE(waitFor([&] { return listener.failed.load() == 1; }));
    EXPECT_EQ(listener.finished.load(), 0);
    EXPECT_EQ(lastCheck(), std::nullopt);
    EXPECT_TRUE(fs::is_empty(home_.desktop()));
}

TEST_F(Session, StartDownloadNeedsConfirmationAndAListenerThatPrompts) {
    std::unique_ptr<COrielSession> session(makeSession());
    server_.script(offer("/setup.exe"));
    ASSERT_TRUE(session->queryUpdate());
    Listener quiet;
    quiet.prompt = false;
    Listener prompting;
    // Each call lacks one condition: the confirmation, a listener that handles prompts, or a
    // listener at all. The state is still kMayBeDue because queryUpdate, called without a tick,
    // does not change it.
    session->startDownload(false, &prompting);
    session->startDownload(true, &quiet);
    session->startDownload(true, nullptr);
    EXPECT_EQ(session->getState(), COrielSession::kMayBeDue);
    // Gives a wrongly started download time to connect; the one connection counted is the query's.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(server_.connections(), 1u);
}

TEST_F(Session, OnlyTheFirstContextThatTicksChecks) {
    auto* first = makeSession();
    std::unique_ptr<COrielSession> second(makeSession());
    EXPECT_EQ(first->getInstanceNumber() + 1, second->getInstanceNumber());
    Listener listener;
    server_.script(httpReply(200, {}, "UPDATE=0"));
    // The second context ticks first and takes the owner's place, so being made first gives no
    // claim.
    tickPastDelay(*second, &listener);
    EXPECT_EQ(COrielSession::ownerNumber(), second->getInstanceNumber());
    tickPastDelay(*first, &listener);
    EXPECT_EQ(first->getState(), COrielSession::kMayBeDue);
    // A context made after the first one went away never shares the owner's number.
    delete first;
    // With one of two contexts gone, a number derived from the count of live ones would come out
    // equal to the second's.
    std::unique_ptr<COrielSession> third(makeSession());
    EXPECT_NE(third->getInstanceNumber(), second->getInstanceNumber());
    tickPastDelay(*third, &listener);
    EXPECT_EQ(third->getState(), COrielSession::kMayBeDue);
    ASSERT_TRUE(tickUntil(*second, &listener, [&] { return second->isDone(); }));
    for (int i = 0; i < 5; ++i) third->tick(&listener);
    EXPECT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(COrielSession::liveContexts(), 2);
    // The owner is freed only when every context is gone.
    const int32_t owner = second->getInstanceNumber();
    // The owner goes while another context lives: its number stays in place, so the third does not
    // take over the check.
    second.reset();
    EXPECT_EQ(COrielSession::ownerNumber(), owner);
    third.reset();
    EXPECT_EQ(COrielSession::ownerNumber(), -1);
    EXPECT_EQ(COrielSession::liveContexts(), 0);
}

TEST_F(Session, FallbackPromptAsksAndNoStoresTheTime) {
    // No has to come first: its request count covers the server's whole life, and a Yes round
    // before it would have added two.
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        // The count of one dialog below holds in the second round only if the first round's dialog
        // is forgotten.
        qor_platform::resetDialogScript();
        // The No round stores kNow, with which the next round's check would not be due; "0" makes
        // it due again.
        storeLastCheck("0");
        std::unique_ptr<COrielSession> session(makeSession());
        Listener listener;
        listener.prompt = false;
        listener.watch = (home_.desktop() / "setup.exe").string();
        server_.script(offer("/setup.exe"));
        // Scripted for Yes alone: after a No it would stay queued and answer the next round's
        // query.
        if (answer == IDYES) server_.script(httpReply(200, {"Content-Length: 2"}, "ok"));
        qor_test::answerDialog("messagebox", answer);
        tickPastDelay(*session, &listener);
        ASSERT_TRUE(tickUntil(*session, &listener, [&] { return session->isDone(); }));
        const auto asked = qor_platform::dialogRequests();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].caption, "Update Available");
        EXPECT_EQ(asked[0].text, "A update for QOR Orbis2 is available, should it be downloaded to your desktop?");
        EXPECT_EQ(listener.shown.load(), 0);
        if (answer == IDNO) {
            // No counts as a check done now, so the next one is due after more than 22 hours.
            EXPECT_EQ(lastCheck(), qor_test::regSzBytes(std::to_string(kNow)));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(server_.requests().size(), 1u) << "no download";
        } else {
            ASSERT_TRUE(waitFor([&] { return listener.finished.load() == 1; }));
            EXPECT_TRUE(listener.fileAtFinish.load());
        }
    }
}

TEST_F(Session, RestartLeavesARunningQueryAlone) {
    // The silent reply keeps the query in flight, and waiting for its request makes sure restart()
    // arrives in the middle of it. Resetting the state then would let later ticks start a second
    // query beside the first.
    server_.script(Reply{"", true});
    std::unique_ptr<COrielSession> session(makeSession());
    Listener listener;
    tickPastDelay(*session, &listener);
    session->tick(&listener);
    ASSERT_TRUE(server_.waitForRequests(1));
    EXPECT_EQ(session->getState(), COrielSession::kBusy);
    session->restart();
    EXPECT_EQ(session->getState(), COrielSession::kBusy);
}

TEST_F(Session, ContextIsDestroyedWhileTheServerNeverAnswers) {
    // The server holds its reply until it stops, and the request's own timeout
    // is ten seconds: a session gone within the bounded wait (some five
    // seconds of sleeps, more on a loaded machine) broke the request off.
    const auto destroyedBeforeTheTimeout = [](COrielSession* session) {
        std::atomic<bool> destroyed{false};
        // Deleting on a second thread lets the test measure the time even if the destructor
        // blocks. The join follows the measurement, so a slow destructor gives false but still
        // finishes before the captured locals go.
        std::thread deleting([&] {
            delete session;
            destroyed = true;
        });
        const bool inTime = qor_test::waitForFlag(destroyed);
        deleting.join();
        return inTime;
    };
    {
        SCOPED_TRACE("query");
        server_.script(Reply{"", true});
        auto* session = makeSession();
        Listener listener;
        tickPastDelay(*session, &listener);
        session->tick(&listener);
        ASSERT_TRUE(server_.waitForRequests(1));
        EXPECT_TRUE(destroyedBeforeTheTimeout(session));
    }
    {
        SCOPED_TRACE("download");
        auto* session = makeSession();
        server_.script(offer("/setup.exe"));
        server_.script(Reply{"", true});
        ASSERT_TRUE(session->queryUpdate());
        Listener listener;
        session->startDownload(true, &listener);
        // Requests add up over both blocks: the first query, the query for the offer and the
        // download make three.
        ASSERT_TRUE(server_.waitForRequests(3));
        EXPECT_TRUE(destroyedBeforeTheTimeout(session));
        // A download broken off leaves nothing on the desktop, not even a partial file.
        EXPECT_TRUE(fs::is_empty(home_.desktop()));
    }
}

}  // namespace
