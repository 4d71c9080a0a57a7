// The installer address of an update offer: splitting it, deciding whether it may
// be offered, and the desktop file name it is saved under.
#pragma once
#include <string>

#include "oriel/UpdateSettings.h"

namespace Oriel {

// Without a leading "http://": the host is what stands before the first '/', the
// path is the rest from that '/' (empty when there is none).
void splitInstallerUrl(const std::string& url, std::string& host, std::string& path);
// The address (without "http://") names the server as "host" or "host:port" and
// has a path of printable characters (blanks included) without "..".
bool isOfferableInstallerUrl(const std::string& url, const UpdateServer& server);
// The path's last component with only letters, digits, ' ', '.', '-' and '_'
// kept, no leading '.', at most 100 bytes; "installer" when nothing is left.
std::string installerFileName(const std::string& path);
// The name with " (n)" before its extension: "setup.exe" and 2 give "setup (2).exe".
std::string numberedFileName(const std::string& name, int number);
// RFC 3986: every byte but the unreserved ones as %XX.
std::string percentEncode(const std::string& text);

}  // namespace Oriel
