/*
 * Holds the update server and the download page for the whole module in one shared object behind a
 * mutex. The build settings fill it on first use, and the setters replace them later. Getters
 * return copies, so callers work on their values without the lock.
 */
#include "oriel/UpdateSettings.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "CORE/CoreMessageBox.h"

#ifndef QOR_UPDATE_SERVER
#define QOR_UPDATE_SERVER ""
#endif
#ifndef QOR_UPDATE_PAGE
#define QOR_UPDATE_PAGE ""
#endif

namespace Oriel {

namespace {

bool isHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool validHost(const std::string& host) {
    if (host.empty() || host.size() > 255) return false;
    for (char c : host)
        if (!isHostChar(c)) return false;
    return true;
}

struct Settings {
    Settings() {
        // A setting that does not parse leaves the server unset, as parseUpdateServer clears it
        // first.
        parseUpdateServer(QOR_UPDATE_SERVER, server);
        page = QOR_UPDATE_PAGE;
    }
    std::mutex lock;
    UpdateServer server;
    std::string page;
};

Settings& settings() {
    // Built on the first call, and once only even if several threads arrive together.
    static Settings s;
    return s;
}

}  // namespace

bool parseUpdateServer(const char* text, UpdateServer& server) {
    // Cleared up front so that each early return leaves an unset server.
    server = UpdateServer();
    if (!text) return false;
    const char* colon = std::strchr(text, ':');
    std::string host = colon ? std::string(text, size_t(colon - text)) : std::string(text);
    int port = 80;
    if (colon) {
        const char* digits = colon + 1;
        // "host:" is refused. Five digits keep atoi within int; "99999" passes here and fails the
        // range test below.
        if (!*digits || std::strlen(digits) > 5) return false;
        for (const char* p = digits; *p; ++p)
            if (*p < '0' || *p > '9') return false;
        port = std::atoi(digits);
    }
    if (!validHost(host) || port < 1 || port > 65535) return false;
    server.host = host;
    server.port = port;
    return true;
}

UpdateServer getUpdateServer() {
    Settings& s = settings();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.server;
}

void setUpdateServer(const char* host, int port) {
    Settings& s = settings();
    std::lock_guard<std::mutex> guard(s.lock);
    // Cleared before the test, so invalid arguments unset the server instead of keeping the old
    // one.
    s.server = UpdateServer();
    if (host && validHost(host) && port >= 1 && port <= 65535) {
        s.server.host = host;
        s.server.port = port;
    }
}

std::string getDownloadPage() {
    Settings& s = settings();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.page;
}

void setDownloadPage(const char* address) {
    Settings& s = settings();
    std::lock_guard<std::mutex> guard(s.lock);
    s.page = address ? address : "";
}

void openDownloadPage() {
    // Works on a copy, so the lock is not held while the shell opens the page.
    const std::string page = getDownloadPage();
    if (!page.empty()) openWithShell(page.c_str());
}

}  // namespace Oriel
