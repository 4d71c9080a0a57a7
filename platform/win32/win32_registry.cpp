// Registry hives in text files.
//
// A hive file reads:
//   QORHIVE 1
//   [Software\Maker\Product]
//   "Value"=1:480069000000
// Names are UTF-16 units: printable ASCII stands as it is except '%', '"', '['
// and ']', every other unit as '%' and four hex digits. A value line holds the
// type in decimal and the data bytes in hex.
#include "win32/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

namespace qor_platform {
namespace {

const char kHeader[] = "QORHIVE 1";
constexpr uint32_t kKeyMagic = 0x51524B59;

struct KeyObject {
    uint32_t magic = kKeyMagic;
    HKEY root = nullptr;
    std::u16string path;
};

bool isRoot(HKEY key) { return key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE; }

char16_t foldUnit(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool sameName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldUnit(a[i]) != foldUnit(b[i])) return false;
    return true;
}

// Components of a key path joined by '\', empty components dropped.
std::u16string normalizeKey(const std::u16string& path) {
    std::u16string out, part;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == u'\\' || path[i] == u'/') {
            if (!part.empty()) {
                if (!out.empty()) out.push_back(u'\\');
                out += part;
            }
            part.clear();
        } else {
            part.push_back(path[i]);
        }
    }
    return out;
}

std::u16string joinKey(const std::u16string& base, LPCWSTR sub) {
    std::u16string s = base;
    if (sub && sub[0]) {
        if (!s.empty()) s.push_back(u'\\');
        s += sub;
    }
    return normalizeKey(s);
}

bool keyExists(const Hive& hive, const std::u16string& path) {
    if (path.empty()) return true;
    for (const HiveKey& k : hive.keys) {
        if (sameName(k.path, path)) return true;
        if (k.path.size() > path.size() && k.path[path.size()] == u'\\' &&
            sameName(k.path.substr(0, path.size()), path))
            return true;
    }
    return false;
}

HiveKey* findKey(Hive& hive, const std::u16string& path) {
    for (HiveKey& k : hive.keys)
        if (sameName(k.path, path)) return &k;
    return nullptr;
}

HiveValue* findValue(HiveKey& key, const std::u16string& name) {
    for (HiveValue& v : key.values)
        if (sameName(v.name, name)) return &v;
    return nullptr;
}

void encodeName(std::string& out, const std::u16string& name) {
    static const char hex[] = "0123456789ABCDEF";
    for (char16_t c : name) {
        if (c >= 0x20 && c <= 0x7E && c != u'%' && c != u'"' && c != u'[' && c != u']') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(c >> shift) & 0xF]);
        }
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool decodeName(const std::string& text, size_t begin, size_t end, std::u16string& out) {
    out.clear();
    for (size_t i = begin; i < end; ++i) {
        char c = text[i];
        if (c == '%') {
            if (end - i < 5) return false;
            unsigned v = 0;
            for (size_t k = 1; k <= 4; ++k) {
                int d = hexDigit(text[i + k]);
                if (d < 0) return false;
                v = (v << 4) | static_cast<unsigned>(d);
            }
            out.push_back(static_cast<char16_t>(v));
            i += 4;
        } else if (c >= 0x20 && c <= 0x7E && c != '"' && c != '[' && c != ']') {
            out.push_back(static_cast<char16_t>(c));
        } else {
            return false;
        }
    }
    return true;
}

bool parseValueLine(const std::string& line, HiveValue& value) {
    size_t close = line.find('"', 1);
    if (close == std::string::npos || !decodeName(line, 1, close, value.name)) return false;
    size_t i = close + 1;
    if (i >= line.size() || line[i] != '=') return false;
    ++i;
    uint64_t type = 0;
    size_t digits = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits) {
        type = type * 10 + static_cast<uint64_t>(line[i] - '0');
        if (type > 0xFFFFFFFFu) return false;
    }
    if (!digits || i >= line.size() || line[i] != ':') return false;
    ++i;
    if ((line.size() - i) % 2) return false;
    value.type = static_cast<DWORD>(type);
    value.data.clear();
    for (; i < line.size(); i += 2) {
        int hi = hexDigit(line[i]), lo = hexDigit(line[i + 1]);
        if (hi < 0 || lo < 0) return false;
        value.data.push_back(static_cast<char>((hi << 4) | lo));
    }
    return true;
}

std::string configHome() {
    const char* v = std::getenv("XDG_CONFIG_HOME");
    if (v && v[0]) return v;
    const char* home = std::getenv("HOME");
    return home && home[0] ? std::string(home) + "/.config" : std::string();
}

std::string firstConfigDir() {
    const char* v = std::getenv("XDG_CONFIG_DIRS");
    std::string dirs = v ? v : "";
    size_t colon = dirs.find(':');
    std::string first = dirs.substr(0, colon);
    return first.empty() ? std::string("/etc/xdg") : first;
}

LSTATUS loadHive(const std::string& file, Hive& hive) {
    hive.keys.clear();
    if (file.empty()) return ERROR_INVALID_HANDLE;
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return errno == ENOENT || errno == ENOTDIR ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    std::string text;
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return ERROR_ACCESS_DENIED;
    return parseHive(text, hive) ? ERROR_SUCCESS : ERROR_BADDB;
}

bool makeFolders(const std::string& folder) {
    std::string prefix;
    for (size_t i = 0; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == '/') {
            if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
        if (i < folder.size()) prefix.push_back(folder[i]);
    }
    return true;
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Loads the hive under its lock, lets change() edit it and, when it reports a
// change, replaces the file through a temporary file and a rename.
template <typename Change>
LSTATUS updateHive(HKEY root, Change change) {
    std::string file = hiveFilePath(root);
    if (file.empty()) return ERROR_INVALID_HANDLE;
    std::string folder = file.substr(0, file.rfind('/'));
    if (!makeFolders(folder)) return ERROR_ACCESS_DENIED;
    int lock = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) return ERROR_ACCESS_DENIED;
    while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    Hive hive;
    LSTATUS status = loadHive(file, hive);
    if (status == ERROR_SUCCESS) {
        bool changed = false;
        status = change(hive, changed);
        if (status == ERROR_SUCCESS && changed) {
            std::string temp = file + ".tmp." + std::to_string(::getpid());
            int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            bool ok = fd >= 0 && writeAll(fd, serializeHive(hive)) && ::fsync(fd) == 0;
            if (fd >= 0) ok = ::close(fd) == 0 && ok;
            ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
            if (!ok) {
                ::unlink(temp.c_str());
                status = ERROR_ACCESS_DENIED;
            }
        }
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return status;
}

// The root and key path behind a handle; false for a handle that is neither.
bool resolve(HKEY key, HKEY& root, std::u16string& path) {
    if (isRoot(key)) {
        root = key;
        path.clear();
        return true;
    }
    KeyObject* k = reinterpret_cast<KeyObject*>(key);
    if (!k || k->magic != kKeyMagic) return false;
    root = k->root;
    path = k->path;
    return true;
}

HKEY newKey(HKEY root, const std::u16string& path) {
    KeyObject* k = new (std::nothrow) KeyObject;
    if (!k) return nullptr;
    k->root = root;
    k->path = path;
    return reinterpret_cast<HKEY>(k);
}

std::u16string valueName(LPCWSTR name) { return name ? std::u16string(name) : std::u16string(); }

}  // namespace

bool parseHive(const std::string& text, Hive& hive) {
    hive.keys.clear();
    bool header = false;
    HiveKey* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) continue;
        bool ok = false;
        if (!header) {
            ok = header = line == kHeader;
        } else if (line.front() == '[') {
            std::u16string path;
            ok = line.size() >= 2 && line.back() == ']' && decodeName(line, 1, line.size() - 1, path) &&
                 normalizeKey(path) == path;
            if (ok) {
                current = findKey(hive, path);
                if (!current) {
                    hive.keys.push_back(HiveKey{path, {}});
                    current = &hive.keys.back();
                }
            }
        } else if (current && line.front() == '"') {
            HiveValue value;
            ok = parseValueLine(line, value);
            if (ok) {
                if (HiveValue* old = findValue(*current, value.name)) *old = std::move(value);
                else current->values.push_back(std::move(value));
            }
        }
        if (!ok) {
            hive.keys.clear();
            return false;
        }
    }
    if (!header) hive.keys.clear();
    return header;
}

std::string serializeHive(const Hive& hive) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = kHeader;
    out.push_back('\n');
    for (const HiveKey& k : hive.keys) {
        out.push_back('[');
        encodeName(out, k.path);
        out += "]\n";
        for (const HiveValue& v : k.values) {
            out.push_back('"');
            encodeName(out, v.name);
            out += "\"=" + std::to_string(v.type) + ":";
            for (char c : v.data) {
                unsigned char b = static_cast<unsigned char>(c);
                out.push_back(hex[b >> 4]);
                out.push_back(hex[b & 0xF]);
            }
            out.push_back('\n');
        }
    }
    return out;
}

std::string hiveFilePath(HKEY root) {
    if (root == HKEY_CURRENT_USER) {
        std::string base = configHome();
        return base.empty() ? base : base + "/Tarnwick/HKEY_CURRENT_USER.hive";
    }
    if (root == HKEY_LOCAL_MACHINE) return firstConfigDir() + "/Tarnwick/HKEY_LOCAL_MACHINE.hive";
    return {};
}

}  // namespace qor_platform

using namespace qor_platform;

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    HKEY root;
    std::u16string base;
    if (!resolve(key, root, base)) return ERROR_INVALID_HANDLE;
    std::u16string path = joinKey(base, subKey);
    Hive hive;
    LSTATUS status = loadHive(hiveFilePath(root), hive);
    if (status != ERROR_SUCCESS) return status;
    if (!keyExists(hive, path)) return ERROR_FILE_NOT_FOUND;
    *result = newKey(root, path);
    return *result ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                        PHKEY result, LPDWORD disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    HKEY root;
    std::u16string base;
    if (!resolve(key, root, base)) return ERROR_INVALID_HANDLE;
    std::u16string path = joinKey(base, subKey);
    bool created = false;
    LSTATUS status = updateHive(root, [&](Hive& hive, bool& changed) {
        if (!path.empty() && !findKey(hive, path)) {
            created = !keyExists(hive, path);
            hive.keys.push_back(HiveKey{path, {}});
            changed = true;
        }
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
    if (status != ERROR_SUCCESS) return status;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = newKey(root, path);
    return *result ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    HKEY root;
    std::u16string path;
    if (!resolve(key, root, path)) return ERROR_INVALID_HANDLE;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    Hive hive;
    LSTATUS status = loadHive(hiveFilePath(root), hive);
    if (status != ERROR_SUCCESS) return status;
    HiveKey* k = findKey(hive, path);
    HiveValue* v = k ? findValue(*k, valueName(name)) : nullptr;
    if (!v) return ERROR_FILE_NOT_FOUND;
    DWORD needed = static_cast<DWORD>(v->data.size());
    if (type) *type = v->type;
    if (!data) {
        if (size) *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, v->data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    HKEY root;
    std::u16string path;
    if (!resolve(key, root, path)) return ERROR_INVALID_HANDLE;
    if (!data && size) return ERROR_INVALID_PARAMETER;
    std::string bytes(reinterpret_cast<const char*>(data), data ? size : 0);
    return updateHive(root, [&](Hive& hive, bool& changed) {
        HiveKey* k = findKey(hive, path);
        if (!k) {
            hive.keys.push_back(HiveKey{path, {}});
            k = &hive.keys.back();
        }
        HiveValue* v = findValue(*k, valueName(name));
        if (v) {
            v->type = type;
            v->data = bytes;
        } else {
            k->values.push_back(HiveValue{valueName(name), type, bytes});
        }
        changed = true;
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
}

LSTATUS RegFlushKey(HKEY key) {
    HKEY root;
    std::u16string path;
    return resolve(key, root, path) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegCloseKey(HKEY key) {
    if (isRoot(key)) return ERROR_SUCCESS;
    KeyObject* k = reinterpret_cast<KeyObject*>(key);
    if (!k || k->magic != kKeyMagic) return ERROR_INVALID_HANDLE;
    k->magic = 0;
    delete k;
    return ERROR_SUCCESS;
}
