// The update check of one editor shell: whether a check is due, the query to the
// support server on a worker thread, the offer to a listener (or a Yes/No box),
// the installer download to the desktop, and the registry note of a declined
// offer or a finished download. The notification view's timer drives it.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "CORE/CoreThreads.h"
#include "CORE/mSHA256.h"
#include "oriel/CSimpleHTTPDownloader.h"
#include "oriel/UpdateSettings.h"

namespace httplib {
class Client;
}

namespace Oriel {

class IOrielSessionListener {
public:
    // True when the listener shows a found update and asks the user itself.
    virtual bool handlesPrompt() = 0;
    // Owner of the fallback message box; may be null.
    virtual HWND ownerWindow() = 0;
    virtual void showUpdateAvailable() = 0;
    // The download calls these on its own threads.
    virtual void downloadProgress(float fraction) = 0;
    virtual void downloadFinished() = 0;
    virtual void downloadFailed() = 0;

protected:
    ~IOrielSessionListener() = default;
};

class COrielSession {
public:
    enum EState : int32_t { kDone = -1, kMayBeDue = 0, kDue = 1, kFound = 2, kBusy = 3 };
    enum EKind : int32_t { kDownloadInstaller = 1, kOpenPage = 2 };
    static constexpr size_t kNameLength = 128;
    static constexpr int64_t kCheckInterval = 79200;  // seconds
    static constexpr uint32_t kStartDelayMs = 1000;

    explicit COrielSession(int32_t kind);
    ~COrielSession();
    COrielSession(const COrielSession&) = delete;
    COrielSession& operator=(const COrielSession&) = delete;

    void init(const char* productFolder, const char* webId, int32_t versionCode);
    void setInterfaceName(const char* name);

    // GUI thread.
    void tick(IOrielSessionListener* listener);
    void startDownload(bool confirmed, IOrielSessionListener* listener);
    bool isDone() const { return state_.load() == kDone; }
    void restart();
    void clearListener();

    // The download's event callback (user pointer: the context).
    static int32_t downloadEvent(void* user, int32_t type, int32_t, float value, int32_t);
    int32_t onDownloadEvent(int32_t type, float value);
    void downloadToDesktop();
    // The same into the given file (numbered when the name is taken), on the calling thread.
    int32_t downloadToFile(const char* target);

    // The query of the worker thread; true when the server offers an update that may be downloaded.
    bool queryUpdate();
    void writeCache();
    void readCache();
    // "<common application data>Tarnwick/<product folder>/0.cache".
    std::string cachePath() const;

    int32_t getKind() const { return kind_; }
    int32_t getState() const { return state_.load(); }
    int32_t getInstanceNumber() const { return instanceNumber_; }
    const char* getProductFolder() const { return productFolder_; }
    const char* getWebId() const { return webId_; }
    int32_t getVersionCode() const { return versionCode_; }
    const std::string& getInterfaceName() const { return interfaceName_; }
    // The offer's installer address, without "http://".
    std::string getInstallerUrl() const;
    std::string getProductPage() const;

    // Contexts of this module alive now, and the owner of the check (-1 none).
    static int32_t liveContexts();
    static int32_t ownerNumber();

private:
    // What the query found: the installer's address, the server it came from and
    // the installer's digest when the server sent one.
    struct Offer {
        std::string url;
        UpdateServer server;
        bool hasDigest = false;
        uint8_t digest[CSHA256::kDigestLength] = {};
    };

    static DWORD WINAPI downloadThreadEntry(LPVOID session);
    void beginDownload(IOrielSessionListener* listener);
    void writeLastCheck();
    void stopQuery();
    Offer getOffer() const;
    std::string registryKey() const;

    int32_t instanceNumber_;
    char productFolder_[kNameLength + 1] = {};
    char webId_[kNameLength + 1] = {};
    int32_t versionCode_ = 0;
    std::string interfaceName_;
    int32_t kind_;
    std::atomic<int32_t> state_{kMayBeDue};
    uint64_t tickOrigin_ = 0;
    CThread* queryWorker_ = nullptr;
    HANDLE downloadThread_ = nullptr;
    CSimpleHTTPDownloader downloader_;
    IOrielSessionListener* listener_ = nullptr;
    CCriticalSection lock_;

    // The product page, and what the query found.
    mutable std::mutex offerLock_;
    Offer offer_;
    std::string productPage_;
    std::atomic<bool> queryRunning_{false};
    std::atomic<bool> downloadRunning_{false};
    std::atomic<bool> closing_{false};
    std::mutex clientLock_;  // the query's client against the destructor's stop
    httplib::Client* client_ = nullptr;
};

}  // namespace Oriel
