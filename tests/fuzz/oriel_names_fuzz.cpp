// Installer addresses over arbitrary text: the split gives the text back, an
// offered address names the server and has a plain path, the file name holds only
// plain characters, and the percent-encoding holds only unreserved ones and escapes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "oriel/InstallerUrl.h"

namespace {

bool plainNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '.' ||
           c == '-' || c == '_';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    std::string host, path;
    Oriel::splitInstallerUrl(url, host, path);
    const std::string scheme = url.compare(0, 7, "http://") == 0 ? "http://" : "";
    if (scheme + host + path != url || host.find('/') != std::string::npos || (!path.empty() && path[0] != '/'))
        std::abort();

    Oriel::UpdateServer server;
    server.host = "127.0.0.1";
    server.port = 8080;
    if (Oriel::isOfferableInstallerUrl(url, server)) {
        if ((host != "127.0.0.1" && host != "127.0.0.1:8080") || path.empty() || path.find("..") != std::string::npos)
            std::abort();
        for (char c : path)
            if (c < 0x20 || c > 0x7E) std::abort();
    }

    const std::string name = Oriel::installerFileName(path);
    if (name.empty() || name.size() > 100 || name[0] == '.') std::abort();
    for (char c : name)
        if (!plainNameChar(c)) std::abort();
    const std::string numbered = Oriel::numberedFileName(name, 7);
    if (numbered.find(" (7)") == std::string::npos || numbered.size() != name.size() + 4) std::abort();

    const std::string encoded = Oriel::percentEncode(url);
    for (size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '%') {
            if (i + 2 >= encoded.size()) std::abort();
            i += 2;
        } else if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~')) {
            std::abort();
        }
    }
    return 0;
}
