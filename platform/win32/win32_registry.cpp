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

#include "file_identity.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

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

// The hash of a name as sameName compares it (letter case folded).
uint64_t foldedHash(std::u16string_view name) {
    uint64_t h = 1469598103934665603ull;
    for (char16_t c : name) h = (h ^ foldUnit(c)) * 1099511628211ull;
    return h;
}

bool sameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldUnit(a[i]) != foldUnit(b[i])) return false;
    return true;
}

// Hash to the first entry of a chain, open addressing over a power-of-two table.
class FlatIndex {
public:
    static constexpr uint32_t kNone = UINT32_MAX;
    void reserve(size_t count) {
        size_t capacity = 16;
        while (capacity < count * 2) capacity *= 2;
        if (capacity > slots_.size()) rehash(capacity);
    }
    uint32_t first(uint64_t hash) const {
        if (slots_.empty()) return kNone;
        for (size_t i = size_t(hash) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].first == kNone) return kNone;
            if (slots_[i].hash == hash) return slots_[i].first;
        }
    }
    // Makes entry the first of its hash's chain; answers the one it displaces, or kNone.
    uint32_t push(uint64_t hash, uint32_t entry) {
        if ((used_ + 1) * 2 > slots_.size()) rehash(std::max<size_t>(16, slots_.size() * 2));
        for (size_t i = size_t(hash) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].first == kNone) {
                slots_[i] = Slot{hash, entry};
                ++used_;
                return kNone;
            }
            if (slots_[i].hash == hash) return std::exchange(slots_[i].first, entry);
        }
    }

private:
    struct Slot {
        uint64_t hash = 0;
        uint32_t first = kNone;
    };
    void rehash(size_t capacity) {
        std::vector<Slot> old(capacity);
        old.swap(slots_);
        used_ = 0;
        for (const Slot& slot : old)
            if (slot.first != kNone) push(slot.hash, slot.first);
    }
    std::vector<Slot> slots_;
    size_t used_ = 0;
};

// The folded hash of a path, and that of each parent path: the hash as it stood
// at each '\' (parents[i] is the prefix ending before the i-th '\').
uint64_t hashWithParents(std::u16string_view path, std::vector<std::pair<uint32_t, uint64_t>>& parents) {
    parents.clear();
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == u'\\') parents.emplace_back(uint32_t(i), h);
        h = (h ^ foldUnit(path[i])) * 1099511628211ull;
    }
    return h;
}

// A hive with its keys found through an index by the hash of the folded path,
// and the parent keys of every key (which exist as soon as a key below them
// does) by the hash of theirs. Equal hashes are told apart by the names.
struct IndexedHive {
    static constexpr uint32_t kNone = FlatIndex::kNone;
    // A parent path: the length of that prefix of a key's path.
    struct Parent {
        uint32_t key;
        uint32_t length;
        uint32_t next;  // the next parent of the same hash
    };
    Hive hive;
    FlatIndex firstKey;             // hash to the last key added that has it
    std::vector<uint32_t> nextKey;  // per key: the next key of the same hash
    FlatIndex firstParent;
    std::vector<Parent> parents;

    IndexedHive() = default;
    // Reads the text of a hive file; false (and an empty hive) when it does not parse.
    bool parse(const std::string& text);

    uint32_t indexOf(std::u16string_view path, uint64_t hash) const {
        for (uint32_t i = firstKey.first(hash); i != kNone; i = nextKey[i])
            if (sameName(hive.keys[i].path, path)) return i;
        return kNone;
    }
    bool isParent(std::u16string_view path, uint64_t hash) const {
        for (uint32_t e = firstParent.first(hash); e != kNone; e = parents[e].next)
            if (parents[e].length == path.size() &&
                sameName(std::u16string_view(hive.keys[parents[e].key].path).substr(0, path.size()), path))
                return true;
        return false;
    }
    // A new key's parents from the nearest up, until one is known (and with it all above it).
    void addParents(uint32_t key, const std::vector<std::pair<uint32_t, uint64_t>>& prefixes) {
        const std::u16string_view path = hive.keys[key].path;
        for (size_t n = prefixes.size(); n-- > 0;) {
            const auto [length, hash] = prefixes[n];
            if (length == 0) break;
            if (isParent(path.substr(0, length), hash)) break;
            const uint32_t e = uint32_t(parents.size());
            parents.push_back(Parent{key, length, firstParent.push(hash, e)});
        }
    }
    const HiveKey* find(const std::u16string& path) const {
        const uint32_t i = indexOf(path, foldedHash(path));
        return i == kNone ? nullptr : &hive.keys[i];
    }
    HiveKey& findOrAdd(const std::u16string& path) {
        std::vector<std::pair<uint32_t, uint64_t>> prefixes;
        return findOrAdd(path, prefixes);
    }
    // With a buffer for the parents' hashes that a caller adding many keys reuses.
    HiveKey& findOrAdd(const std::u16string& path, std::vector<std::pair<uint32_t, uint64_t>>& prefixes) {
        const uint64_t hash = hashWithParents(path, prefixes);
        uint32_t i = indexOf(path, hash);
        if (i != kNone) return hive.keys[i];
        i = uint32_t(hive.keys.size());
        hive.keys.push_back(HiveKey{path, {}});
        nextKey.push_back(firstKey.push(hash, i));
        addParents(i, prefixes);
        return hive.keys[i];
    }
    bool exists(const std::u16string& path) const {
        if (path.empty()) return true;
        const uint64_t hash = foldedHash(path);
        return indexOf(path, hash) != kNone || isParent(path, hash);
    }
};

template <typename Key>
auto findValue(Key& key, const std::u16string& name) -> decltype(&key.values[0]) {
    for (auto& v : key.values)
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

bool decodeName(std::string_view text, std::u16string& out) {
    out.resize(text.size());
    char16_t* to = out.data();
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (text.size() - i < 5) return false;
            unsigned v = 0;
            for (size_t k = 1; k <= 4; ++k) {
                int d = hexDigit(text[i + k]);
                if (d < 0) return false;
                v = (v << 4) | static_cast<unsigned>(d);
            }
            *to++ = static_cast<char16_t>(v);
            i += 4;
        } else if (c >= 0x20 && c <= 0x7E && c != '"' && c != '[' && c != ']') {
            *to++ = static_cast<char16_t>(c);
        } else {
            return false;
        }
    }
    out.resize(size_t(to - out.data()));
    return true;
}

// A key path as normalizeKey leaves it: components joined by single '\\'.
bool isNormalKey(const std::u16string& path) {
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == u'/') return false;
        if (path[i] == u'\\' && (i == 0 || i + 1 == path.size() || path[i + 1] == u'\\')) return false;
    }
    return true;
}

bool parseValueLine(std::string_view line, HiveValue& value) {
    size_t close = line.find('"', 1);
    if (close == std::string_view::npos || !decodeName(line.substr(1, close - 1), value.name)) return false;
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
    value.data.reserve((line.size() - i) / 2);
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

// Each hive file is parsed once per change; a file that does not parse is
// remembered as such (no hive) until it changes. File times are coarse: a file
// changed within the last seconds may still show the time and size it had. A
// hive is trusted on its file's identity alone once its bytes were known equal
// to the file's at a time past that grain since the file's last change (a later
// change moves the change time); until then its bytes are read again and
// compared with the parsed ones.
struct CachedHive {
    CachedHive(const FileIdentity& id, std::string bytes, std::shared_ptr<const IndexedHive> parsed, time_t when)
        : identity(id), text(std::move(bytes)), hive(std::move(parsed)), verified(when) {}
    FileIdentity identity;
    std::string text;
    std::shared_ptr<const IndexedHive> hive;
    // When the file last held exactly text, as far as is known.
    mutable std::atomic<time_t> verified;
};
std::mutex gCacheLock;
std::unordered_map<std::string, std::shared_ptr<const CachedHive>> gCache;
constexpr size_t kCachedFiles = 8;

// when: a time at or before which the file was read (or written) as text.
void remember(const std::string& file, const FileIdentity& identity, std::string text,
              std::shared_ptr<const IndexedHive> hive, time_t when) {
    std::lock_guard<std::mutex> guard(gCacheLock);
    // Only the hives in use are kept: the two roots' files under the current folders.
    if (gCache.size() >= kCachedFiles && !gCache.count(file)) gCache.clear();
    gCache[file] = std::make_shared<const CachedHive>(identity, std::move(text), std::move(hive), when);
}

// The cached hive of the file with this identity, or null.
std::shared_ptr<const CachedHive> cachedHive(const std::string& file, const FileIdentity& identity) {
    std::lock_guard<std::mutex> guard(gCacheLock);
    auto it = gCache.find(file);
    return it != gCache.end() && it->second->identity == identity ? it->second : nullptr;
}

bool trusted(const CachedHive& known) {
    return trustedSince(known.identity, known.verified.load(std::memory_order_relaxed));
}

LSTATUS answer(const CachedHive& known, std::shared_ptr<const IndexedHive>& out) {
    if (!known.hive) return ERROR_BADDB;
    out = known.hive;
    return ERROR_SUCCESS;
}

const std::shared_ptr<const IndexedHive>& emptyHive() {
    static const std::shared_ptr<const IndexedHive> empty = std::make_shared<const IndexedHive>();
    return empty;
}

// The hive a file holds. A missing file, or one that is not a regular file
// (a FIFO, a device, a folder), reads as an empty hive; the open never waits.
LSTATUS loadHive(const std::string& file, std::shared_ptr<const IndexedHive>& out) {
    out = emptyHive();
    if (file.empty()) return ERROR_INVALID_HANDLE;
    // Neither a missing file nor a trusted hive whose file is unchanged needs an open.
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return ERROR_SUCCESS;
    } else if (S_ISREG(st.st_mode)) {
        const std::shared_ptr<const CachedHive> known = cachedHive(file, identityOf(st));
        if (known && trusted(*known)) return answer(*known, out);
    }
    const time_t now = std::time(nullptr);
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ERROR_SUCCESS;
    }
    const FileIdentity identity = identityOf(st);
    // A hive seen before whose file may have changed within its time stamp's
    // grain: its bytes are compared piece by piece with the parsed ones.
    if (const std::shared_ptr<const CachedHive> known = cachedHive(file, identity)) {
        if (trusted(*known) || sameBytes(fd, known->text)) {
            ::close(fd);
            if (known->verified.load(std::memory_order_relaxed) < now)
                known->verified.store(now, std::memory_order_relaxed);
            return answer(*known, out);
        }
    }
    std::string text;
    text.reserve(size_t(st.st_size));
    const bool read = ::lseek(fd, 0, SEEK_SET) == 0 && readAll(fd, text);
    ::close(fd);
    if (!read) return ERROR_ACCESS_DENIED;
    auto parsed = std::make_shared<IndexedHive>();
    if (!parsed->parse(text)) {
        remember(file, identity, std::move(text), nullptr, now);
        return ERROR_BADDB;
    }
    out = std::move(parsed);
    remember(file, identity, std::move(text), out, now);
    return ERROR_SUCCESS;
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

// Loads the hive under its lock, lets change() edit a copy and, when it reports
// a change, replaces the file through a temporary file and a rename. A hive
// path that holds anything but a regular file is never written over.
template <typename Change>
LSTATUS updateHive(HKEY root, Change change) {
    std::string file = hiveFilePath(root);
    if (file.empty()) return ERROR_INVALID_HANDLE;
    std::string folder = file.substr(0, file.rfind('/'));
    if (!makeFolders(folder)) return ERROR_ACCESS_DENIED;
    int lock = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (lock < 0) return ERROR_ACCESS_DENIED;
    while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat st;
    std::shared_ptr<const IndexedHive> current;
    LSTATUS status =
        ::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? ERROR_ACCESS_DENIED : loadHive(file, current);
    if (status == ERROR_SUCCESS) {
        IndexedHive edited(*current);
        bool changed = false;
        status = change(edited, changed);
        if (status == ERROR_SUCCESS && changed) {
            std::string temp = file + ".tmp." + std::to_string(::getpid());
            std::string text = serializeHive(edited.hive);
            int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            bool ok = fd >= 0 && writeAll(fd, text) && ::fsync(fd) == 0 && ::fstat(fd, &st) == 0;
            if (fd >= 0) ok = ::close(fd) == 0 && ok;
            const time_t written = std::time(nullptr);
            ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
            if (ok) {
                remember(file, identityOf(st), std::move(text), std::make_shared<const IndexedHive>(std::move(edited)),
                         written);
            } else {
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

bool IndexedHive::parse(const std::string& text) {
    *this = IndexedHive();
    // At most one key per '[' of the text.
    const size_t sections = size_t(std::count(text.begin(), text.end(), '['));
    hive.keys.reserve(sections);
    nextKey.reserve(sections);
    firstKey.reserve(sections);
    std::vector<std::pair<uint32_t, uint64_t>> prefixes;
    bool header = false;
    HiveKey* current = nullptr;
    size_t pos = 0;
    std::u16string path;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (line.empty()) continue;
        bool ok = false;
        if (!header) {
            ok = header = line == kHeader;
        } else if (line.front() == '[') {
            ok = line.size() >= 2 && line.back() == ']' && decodeName(line.substr(1, line.size() - 2), path) &&
                 isNormalKey(path);
            if (ok) current = &findOrAdd(path, prefixes);
        } else if (current && line.front() == '"') {
            HiveValue value;
            ok = parseValueLine(line, value);
            if (ok) {
                if (HiveValue* old = findValue(*current, value.name))
                    *old = std::move(value);
                else
                    current->values.push_back(std::move(value));
            }
        }
        if (!ok) {
            *this = IndexedHive();
            return false;
        }
    }
    if (!header) *this = IndexedHive();
    return header;
}

}  // namespace

bool parseHive(const std::string& text, Hive& hive) {
    IndexedHive parsed;
    const bool ok = parsed.parse(text);
    hive = std::move(parsed.hive);
    return ok;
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

std::shared_ptr<const void> currentHive(HKEY root) {
    std::shared_ptr<const IndexedHive> hive;
    if (!isRoot(root) || loadHive(hiveFilePath(root), hive) != ERROR_SUCCESS) return nullptr;
    // No file (or no regular one) holds nothing to be read again.
    return hive == emptyHive() ? nullptr : hive;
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
    std::shared_ptr<const IndexedHive> hive;
    LSTATUS status = loadHive(hiveFilePath(root), hive);
    if (status != ERROR_SUCCESS) return status;
    if (!hive->exists(path)) return ERROR_FILE_NOT_FOUND;
    *result = newKey(root, path);
    return *result ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY result,
                        LPDWORD disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    HKEY root;
    std::u16string base;
    if (!resolve(key, root, base)) return ERROR_INVALID_HANDLE;
    std::u16string path = joinKey(base, subKey);
    bool created = false;
    LSTATUS status = updateHive(root, [&](IndexedHive& hive, bool& changed) {
        if (!path.empty() && !hive.find(path)) {
            created = !hive.exists(path);
            hive.findOrAdd(path);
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
    std::shared_ptr<const IndexedHive> hive;
    LSTATUS status = loadHive(hiveFilePath(root), hive);
    if (status != ERROR_SUCCESS) return status;
    const HiveKey* k = hive->find(path);
    const HiveValue* v = k ? findValue(*k, valueName(name)) : nullptr;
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
    return updateHive(root, [&](IndexedHive& hive, bool& changed) {
        HiveKey* k = &hive.findOrAdd(path);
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
