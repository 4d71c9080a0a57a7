// A context of the update check under test: a loopback support server, scripted
// tick and seconds clocks, a private home for the registry, cache and desktop, and
// a listener that records what reaches it.
#pragma once
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "CORE/CoreRegistry.h"
#include "loopback_server.h"
#include "oriel/COrielSession.h"
#include "oriel/UpdateSettings.h"
#include "registry_seed.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_for.h"
#include "win32/process.h"

namespace oriel_test {

inline constexpr char kUpdateKey[] = "Software\\TARNWICK\\QOR Orbis2\\";
inline constexpr int64_t kNow = 1700000000;

struct Listener : Oriel::IOrielSessionListener {
    bool handlesPrompt() override { return prompt; }
    HWND ownerWindow() override { return owner; }
    void showUpdateAvailable() override { ++shown; }
    void downloadProgress(float) override { ++progress; }
    void downloadFinished() override {
        fileAtFinish = !watch.empty() && std::filesystem::exists(watch);
        ++finished;
    }
    void downloadFailed() override { ++failed; }

    bool prompt = true;
    HWND owner = nullptr;
    std::string watch;  // a file that must exist when the download is reported finished
    std::atomic<int> shown{0}, progress{0}, finished{0}, failed{0};
    std::atomic<bool> fileAtFinish{false};
};

class SessionTest : public qor_test::HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        ticks().store(5000);
        qor_platform::setTimerClock(&tickClock);
        setSeconds(kNow);
        Oriel::setUpdateServer("127.0.0.1", server_.port());
        qor_platform::setShellOpener(QOR_ARGV_PROBE);
    }
    void TearDown() override {
        Oriel::setUpdateServer(nullptr, 0);
        Oriel::setDownloadPage(nullptr);
        qor_platform::setShellOpener("");
        qor_platform::setTimerClock(nullptr);
        qor_platform::setSecondsClock(nullptr);
        HomeTest::TearDown();
    }

    static std::atomic<DWORD>& ticks() {
        static std::atomic<DWORD> t{0};
        return t;
    }
    static DWORD tickClock() { return ticks().load(); }
    static void setSeconds(int64_t seconds) { qor_platform::setSecondsClock(&seconds); }

    static Oriel::COrielSession* makeSession(int32_t kind = 1) {
        auto* session = new Oriel::COrielSession(kind);
        session->init("QOR Orbis2", "Orbis2", 0x00010009);
        session->setInterfaceName("VST3");
        return session;
    }
    // The first tick and one past the start delay.
    static void tickPastDelay(Oriel::COrielSession& session, Oriel::IOrielSessionListener* listener) {
        session.tick(listener);
        ticks() += 1001;
        session.tick(listener);
    }
    // Ticks every 15 ms of the scripted clock until done() holds; false after
    // the bounded wait of qor_test::waitUntil.
    static bool tickUntil(Oriel::COrielSession& session, Oriel::IOrielSessionListener* listener,
                          const std::function<bool()>& done) {
        return qor_test::waitUntil([&] {
            session.tick(listener);
            ticks() += 15;
            return done();
        });
    }
    static bool waitFor(const std::function<bool()>& done) { return qor_test::waitUntil(done); }

    static std::optional<std::string> lastCheck() {
        return qor_test::registryBytes(HKEY_CURRENT_USER, kUpdateKey, "LastUpdateCheck");
    }
    static void storeLastCheck(const std::string& text) {
        writeRegistryStringCore(kUpdateKey, "LastUpdateCheck", text.c_str());
    }

    // A reply offering the installer at that path of the loopback server.
    std::string offer(const std::string& path, const std::string& more = "") const {
        return httpReply(
            200, {}, "PRODUCT_PAGE=http://page/\r\nUPDATE=1\r\nURL=http://" + server_.address() + path + "\r\n" + more);
    }
    std::filesystem::path cacheFile() const { return home_.dataHome() / "Tarnwick/QOR Orbis2/0.cache"; }

    LoopbackServer server_;
};

}  // namespace oriel_test
