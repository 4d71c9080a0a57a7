// The update query to the support server, and the product page's cache file.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CORE/CoreFile.h"
#include "CORE/CoreHTTPLib.h"
#include "CORE/CorePath.h"
#include "CORE/CoreSpecialFolder.h"
#include "oriel/COrielSession.h"
#include "oriel/CKeyValueReply.h"
#include "oriel/InstallerUrl.h"

namespace Oriel {

namespace {

const char kScheme[] = "http://";
constexpr size_t kPathLength = 1023;
constexpr time_t kTimeoutSeconds = 10;

}  // namespace

bool COrielSession::queryUpdate() {
    const UpdateServer server = getUpdateServer();
    if (!server.isSet() || closing_.load()) return false;
    char version[16];
    makeVersionText(version, versionCode_);
    const std::string path = "/update_available.php?WEB_ID=" + percentEncode(webId_) +
                             "&VERSION=" + percentEncode(version) + "&INTERFACE=" + percentEncode(interfaceName_) +
                             "&PLATFORM=WIN_64";
    // The length is checked after encoding, where one byte can have become three; a longer path is
    // refused, not cut.
    if (path.size() > kPathLength) return false;

    // One request and one reply that the server ends ("Connection: close").
    httplib::Client client(server.host, server.port);
    // A redirect is not followed, so it fails the status 200 test below and no other server is
    // asked.
    client.set_follow_location(false);
    // The values are already percent-encoded; a second pass would turn "%20" into "%2520".
    client.set_url_encode(false);
    client.set_decompress(false);
    client.set_keep_alive(false);
    client.set_connection_timeout(kTimeoutSeconds);
    client.set_read_timeout(kTimeoutSeconds);
    client.set_write_timeout(kTimeoutSeconds);
    const httplib::Headers headers = {
        {"Host", server.host + ":" + std::to_string(server.port)}, {"Accept", "*/*"}, {"User-Agent", "kqtz-lbom/1.0"}};
    {
        std::lock_guard<std::mutex> guard(clientLock_);
        // closing_ is tested again under the lock, because it may have been set since the first
        // test. From here until the pointer is cleared, stopQuery can reach the client.
        if (closing_.load()) return false;
        client_ = &client;
    }
    httplib::Result result = client.Get(path, headers);
    {
        // The client is a local object, so its pointer must be withdrawn under the lock before
        // this function returns and destroys it.
        std::lock_guard<std::mutex> guard(clientLock_);
        client_ = nullptr;
    }
    if (!result || result->status != 200 || result->body.empty()) return false;

    CKeyValueReply reply(result->body.c_str(), result->body.size());
    {
        // Stored and cached before the UPDATE test, so a reply without an offer still refreshes
        // the product page.
        std::lock_guard<std::mutex> guard(offerLock_);
        productPage_ = reply.getValue("PRODUCT_PAGE");
    }
    writeCache();
    if (!reply.isTrue("UPDATE")) return false;

    // The offer is built locally and published in one assignment at the end; a refusal on the way
    // leaves the earlier offer_ as it was.
    Offer offer;
    offer.server = server;
    offer.url = reply.getValue("URL");
    if (offer.url.compare(0, sizeof kScheme - 1, kScheme) == 0) offer.url.erase(0, sizeof kScheme - 1);
    // Only an installer on the server asked, and one that matches the digest when it sends one.
    if (!isOfferableInstallerUrl(offer.url, server)) return false;
    const std::string digest = reply.getValue("SHA256");
    // A reply without a digest is accepted, but a digest that does not parse refuses the whole
    // offer.
    if (!digest.empty()) {
        if (!sha256FromHex(digest.c_str(), digest.size(), offer.digest)) return false;
        offer.hasDigest = true;
    }
    std::lock_guard<std::mutex> guard(offerLock_);
    offer_ = offer;
    return true;
}

void COrielSession::stopQuery() {
    // The client only stops a request it has begun, so ask until the worker is through.
    while (queryRunning_.load()) {
        {
            // Holding the lock keeps queryUpdate from clearing the pointer and destroying the
            // client during stop(). It is released before the sleep so that queryUpdate can get
            // on.
            std::lock_guard<std::mutex> guard(clientLock_);
            if (client_) client_->stop();
        }
        sleepMs(5);
    }
}

std::string COrielSession::cachePath() const {
    char path[kSpecialFolderCapacity];
    const std::string name = std::string("Tarnwick/") + productFolder_ + "/0.cache";
    getSpecialFolderPath(path, kSpecialFolderCommonAppData, name.c_str());
    return path;
}

void COrielSession::writeCache() {
    const std::string path = cachePath();
    // fopen creates the file but not its folders. A file that still cannot be opened is skipped
    // silently, as the cache is not needed for the query's result.
    createDirectoryPathCore(getFolderPathString(path.c_str()).c_str());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    // The line ends as a text-mode write ends it.
    const std::string line = "PRODUCT_PAGE=" + getProductPage() + "\r\n";
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

void COrielSession::readCache() {
    const std::string path = cachePath();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return;
    const int64_t size = getFileSize(path.c_str());
    // The extra zeroed byte ends the text and makes an empty file a valid one-byte allocation. A
    // negative size takes the same way out as a failed allocation.
    char* buffer = size >= 0 ? static_cast<char*>(std::calloc(size_t(size) + 1, 1)) : nullptr;
    if (!buffer) {
        std::fclose(file);
        return;
    }
    const size_t got = std::fread(buffer, 1, size_t(size), file);
    std::fclose(file);
    // The count really read is passed on, as it can be less than the size asked for.
    CKeyValueReply reply(buffer, got);
    // The page is a string of its own, so the buffer can be freed before the lock is taken.
    const std::string page = reply.getValue("PRODUCT_PAGE");
    std::free(buffer);
    std::lock_guard<std::mutex> guard(offerLock_);
    productPage_ = page;
}

}  // namespace Oriel
