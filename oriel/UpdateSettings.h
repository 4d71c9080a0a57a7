// Where the update check may go: the support server and the download page, both
// build settings that are empty unless the build names them. Without a server the
// update check never starts; nothing else is ever contacted.
#pragma once
#include <string>

namespace Oriel {

struct UpdateServer {
    std::string host;
    int port = 80;
    bool isSet() const { return !host.empty(); }
};

// "host" (port 80) or "host:port"; false, and an unset server, for an empty host,
// a host with characters outside letters, digits, '.' and '-', or a port outside 1 to 65535.
bool parseUpdateServer(const char* text, UpdateServer& server);

// The server of this module: the build setting until a caller sets another. An
// empty or invalid host (or a port outside 1 to 65535) unsets it.
UpdateServer getUpdateServer();
void setUpdateServer(const char* host, int port);

// The page the system page's update button opens; empty opens nothing.
std::string getDownloadPage();
void setDownloadPage(const char* address);
void openDownloadPage();

}  // namespace Oriel
