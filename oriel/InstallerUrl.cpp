/*
 * Pure string work on an installer address: taking it apart, judging it against the update server
 * and deriving a local file name from its path. isOfferableInstallerUrl splits with
 * splitInstallerUrl and checks both halves, while the two file name functions work on plain names.
 * No function keeps state between calls.
 */
#include "oriel/InstallerUrl.h"

#include <cstdio>

namespace Oriel {

namespace {

const char kScheme[] = "http://";
constexpr size_t kSchemeLength = sizeof kScheme - 1;
constexpr size_t kFileNameLength = 100;

bool isAlphaNumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

void splitInstallerUrl(const std::string& url, std::string& host, std::string& path) {
    const size_t start = url.compare(0, kSchemeLength, kScheme) == 0 ? kSchemeLength : 0;
    const size_t slash = url.find('/', start);
    host = url.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    path = slash == std::string::npos ? std::string() : url.substr(slash);
}

bool isOfferableInstallerUrl(const std::string& url, const UpdateServer& server) {
    if (!server.isSet()) return false;
    std::string host, path;
    splitInstallerUrl(url, host, path);
    // An exact comparison: another letter case or a subdomain is refused.
    if (host != server.host && host != server.host + ":" + std::to_string(server.port)) return false;
    if (path.empty() || path.find("..") != std::string::npos) return false;
    for (char c : path)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

std::string installerFileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string name;
    for (char c : last) {
        if (name.size() == kFileNameLength) break;
        // Dots are dropped until a first character is kept, so "..a?b.exe" becomes "ab.exe".
        if (c == '.' && name.empty()) continue;
        if (isAlphaNumeric(c) || c == ' ' || c == '.' || c == '-' || c == '_') name.push_back(c);
    }
    return name.empty() ? "installer" : name;
}

std::string numberedFileName(const std::string& name, int number) {
    const size_t dot = name.find_last_of('.');
    const std::string suffix = " (" + std::to_string(number) + ")";
    // A name whose only dot comes first has no extension to protect: ".cfg" and 1 give ".cfg (1)".
    if (dot == std::string::npos || dot == 0) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

std::string percentEncode(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (isAlphaNumeric(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(c);
        } else {
            char escaped[4];
            // The cast keeps bytes above 0x7F from being sign-extended: 0xE4 gives "%E4", which
            // with its terminator fills the four chars.
            std::snprintf(escaped, sizeof escaped, "%%%02X", unsigned(static_cast<unsigned char>(c)));
            out += escaped;
        }
    }
    return out;
}

}  // namespace Oriel
