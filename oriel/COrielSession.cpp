/*
 * Runs the update check as a state machine that tick() advances, and carries out the download that
 * may follow. Of the contexts in a module only the one whose number is in gOwner gets past the
 * first lines of tick(). It goes from kMayBeDue to kDue by the registry time, then a worker thread
 * runs the query and stores kFound or kDone. An accepted offer starts a second thread, whose
 * events come back through onDownloadEvent(). The state and running flags are atomics, the
 * listener is guarded by lock_, and the offer by offerLock_.
 */
#include "oriel/COrielSession.h"

#include <cstdio>
#include <cstring>

#include "CORE/CoreFile.h"
#include "CORE/CoreMessageBox.h"
#include "CORE/CoreRegistry.h"
#include "CORE/CoreSpecialFolder.h"
#include "oriel/CKeyValueReply.h"
#include "oriel/InstallerUrl.h"

namespace Oriel {

namespace {

// Once per module: the modules hide their symbols.
std::atomic<int32_t> gLiveContexts{0};
// Instance numbers only grow, so no two contexts of a module ever share one.
std::atomic<int32_t> gIssuedNumbers{0};
// Instance numbers start at 1, so -1 can stand for no owner.
std::atomic<int32_t> gOwner{-1};

const char kLastCheckValue[] = "LastUpdateCheck";

// Clearing one byte more than strncpy may fill keeps the field terminated even when a longer text
// is cut; null gives an empty name.
void copyName(char* field, const char* text) {
    std::memset(field, 0, COrielSession::kNameLength + 1);
    if (text) std::strncpy(field, text, COrielSession::kNameLength);
}

}  // namespace

COrielSession::COrielSession(int32_t kind) : instanceNumber_(gIssuedNumbers.fetch_add(1) + 1), kind_(kind) {
    gLiveContexts.fetch_add(1);
    lock_.create();
}

COrielSession::~COrielSession() {
    // Both threads use this object, so they are ended and waited for before lock_ is destroyed.
    // The downloader is stopped first, otherwise the wait for the download thread could last as
    // long as the transfer.
    closing_.store(true);
    downloader_.stop();
    if (queryWorker_) {
        stopQuery();
        queryWorker_->join();
        queryWorker_->destroy(1);
        queryWorker_ = nullptr;
    }
    if (downloadThread_) {
        waitForHandle(downloadThread_);
        closeHandleIfSet(downloadThread_);
        downloadThread_ = nullptr;
    }
    // Ownership is given up only with the last context, so it does not pass to another one while
    // any are alive.
    if (gLiveContexts.fetch_sub(1) == 1) gOwner.store(-1);
    lock_.destroy();
}

int32_t COrielSession::liveContexts() { return gLiveContexts.load(); }
int32_t COrielSession::ownerNumber() { return gOwner.load(); }

void COrielSession::init(const char* productFolder, const char* webId, int32_t versionCode) {
    copyName(productFolder_, productFolder);
    copyName(webId_, webId);
    versionCode_ = versionCode;
    readCache();
}

void COrielSession::setInterfaceName(const char* name) { interfaceName_ = name ? name : ""; }

std::string COrielSession::registryKey() const {
    char key[2 * kNameLength + 32];
    makeVendorKeyPath(key, "TARNWICK", productFolder_);
    return key;
}

// Stored as decimal seconds, the form that parseDecimal() reads back in tick().
void COrielSession::writeLastCheck() {
    char now[32];
    std::snprintf(now, sizeof now, "%llu", static_cast<unsigned long long>(_time64(nullptr)));
    writeRegistryStringCore(registryKey().c_str(), kLastCheckValue, now);
}

void COrielSession::tick(IOrielSessionListener* listener) {
    int32_t state = state_.load();
    if (state == kDone) return;
    int32_t owner = gOwner.load();
    if (owner < 0) {
        // A failed exchange leaves the number of the context that came first.
        owner = -1;
        if (gOwner.compare_exchange_strong(owner, instanceNumber_)) owner = instanceNumber_;
    }
    if (owner != instanceNumber_) return;
    const uint64_t now = getTickCount();
    // The delay counts from the first tick that gets here as owner, not from construction.
    if (tickOrigin_ == 0) tickOrigin_ = now;
    if (now - tickOrigin_ <= kStartDelayMs) return;

    switch (state) {
    case kMayBeDue: {
        // Without a server there is nothing to ask, and nothing is read or written.
        if (!getUpdateServer().isSet()) {
            state_.store(kDone);
            break;
        }
        char stored[1024];
        readRegistryStringCore(registryKey().c_str(), kLastCheckValue, stored, "0");
        const int64_t last = parseDecimal(stored);
        // A missing or non-numeric entry reads as 0 and makes the check due. An entry exactly
        // 79200 seconds old is not due yet, one of 79201 is.
        state_.store(_time64(nullptr) - last > kCheckInterval ? kDue : kDone);
        break;
    }
    case kDue:
        // Set before the worker starts, because the worker stores the result itself and a later
        // kBusy could overwrite it.
        state_.store(kBusy);
        // After a restart() the worker of the previous query is still held here.
        if (queryWorker_) {
            queryWorker_->join();
            queryWorker_->destroy(1);
            queryWorker_ = nullptr;
        }
        queryRunning_.store(true);
        queryWorker_ = new CThread(
            [this] {
                const bool found = queryUpdate();
                // The result is stored before the flag is cleared; the other way round, restart()
                // could set kMayBeDue and have it overwritten by this late result.
                state_.store(found ? kFound : kDone);
                queryRunning_.store(false);
            },
            0);
        // No thread will clear the flag in this case, and restart() would stay blocked.
        if (!queryWorker_->getHandle()) queryRunning_.store(false);
        break;
    case kFound:
        // Further timer ticks while the message box is open find kBusy and do not ask again.
        state_.store(kBusy);
        if (!listener) break;
        if (listener->handlesPrompt()) {
            listener->showUpdateAvailable();
            break;
        }
        // A refusal notes the time at once. After a yes the time is noted only when the download
        // finishes, so a failed one leaves the check due.
        if (showMessageBoxForWindow(listener->ownerWindow(), kMessageQuestion, "Update Available",
                                    "A update for %s is available, should it be downloaded to your desktop?",
                                    productFolder_))
            beginDownload(listener);
        else
            writeLastCheck();
        state_.store(kDone);
        break;
    default: break;
    }
}

void COrielSession::startDownload(bool confirmed, IOrielSessionListener* listener) {
    if (!confirmed || !listener || !listener->handlesPrompt()) return;
    beginDownload(listener);
    state_.store(kDone);
}

void COrielSession::beginDownload(IOrielSessionListener* listener) {
    // One download at a time: they share the downloader's connection.
    if (downloadRunning_.load()) return;
    lock_.enter();
    listener_ = listener;
    lock_.leave();
    if (downloadThread_) {
        waitForHandle(downloadThread_);
        closeHandleIfSet(downloadThread_);
    }
    // Raised before the thread exists, since the thread lowers it at its end and could otherwise
    // be overtaken.
    downloadRunning_.store(true);
    downloadThread_ = startThread(&downloadThreadEntry, this, THREAD_PRIORITY_BELOW_NORMAL);
    if (!downloadThread_) downloadRunning_.store(false);
}

DWORD WINAPI COrielSession::downloadThreadEntry(LPVOID session) {
    auto* self = static_cast<COrielSession*>(session);
    self->downloadToDesktop();
    self->downloadRunning_.store(false);
    return 0;
}

void COrielSession::restart() {
    // A running query would overwrite the new state with its own result.
    if (!queryRunning_.load()) state_.store(kMayBeDue);
}

void COrielSession::clearListener() {
    // onDownloadEvent() holds this lock while it calls the listener, so entering waits for a call
    // in progress on the download's threads.
    lock_.enter();
    listener_ = nullptr;
    lock_.leave();
}

int32_t COrielSession::downloadEvent(void* user, int32_t type, int32_t, float value, int32_t) {
    return static_cast<COrielSession*>(user)->onDownloadEvent(type, value);
}

int32_t COrielSession::onDownloadEvent(int32_t type, float value) {
    // The event does not wait for the lock: if another thread holds it, the listener misses this
    // event, but a finished download is still noted in the registry.
    const bool locked = lock_.tryEnter();
    IOrielSessionListener* listener = locked ? listener_ : nullptr;
    switch (type) {
    case kDownloadProgress:
        if (listener) listener->downloadProgress(value);
        break;
    case kDownloadFinished:
        writeLastCheck();
        if (listener) listener->downloadFinished();
        break;
    case kDownloadFailed:
        if (listener) listener->downloadFailed();
        break;
    default: break;
    }
    if (locked) lock_.leave();
    // For kDownloadMayRead, which takes the default case, 1 is the answer that lets the reader
    // fetch the body.
    return 1;
}

COrielSession::Offer COrielSession::getOffer() const {
    // Copied under one lock, so address, server and digest belong to the same offer.
    std::lock_guard<std::mutex> guard(offerLock_);
    return offer_;
}

std::string COrielSession::getInstallerUrl() const {
    std::lock_guard<std::mutex> guard(offerLock_);
    return offer_.url;
}

std::string COrielSession::getProductPage() const {
    std::lock_guard<std::mutex> guard(offerLock_);
    return productPage_;
}

void COrielSession::downloadToDesktop() {
    std::string host, path;
    splitInstallerUrl(getInstallerUrl(), host, path);
    char desktop[kSpecialFolderCapacity];
    getSpecialFolderPath(desktop, kSpecialFolderDesktop, nullptr);
    if (!desktop[0]) {
        onDownloadEvent(kDownloadFailed, 0.0f);
        return;
    }
    // Nothing is put between the two parts, so the folder text has to end with its own slash.
    downloadToFile((std::string(desktop) + installerFileName(path)).c_str());
}

int32_t COrielSession::downloadToFile(const char* target) {
    // Only an address the query accepted, and only from the server it asked.
    const Offer offer = getOffer();
    if (!isOfferableInstallerUrl(offer.url, offer.server)) {
        onDownloadEvent(kDownloadFailed, 0.0f);
        return 1;
    }
    std::string host, path;
    splitInstallerUrl(offer.url, host, path);
    // The connection uses the server stored with the offer, and only the path is taken from the
    // address. The digest points into the local copy, which outlives this blocking call.
    return downloader_.download(offer.server.host.c_str(), offer.server.port, path.c_str(), target, &downloadEvent,
                                this, offer.hasDigest ? offer.digest : nullptr);
}

}  // namespace Oriel
