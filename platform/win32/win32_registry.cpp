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
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A name without escapes, whose bytes are its units, against another; from
// the end, since paths tend to share their beginnings.
bool sameName(std::string_view plain, std::u16string_view b) {
    if (plain.size() != b.size()) return false;
    for (size_t i = plain.size(); i-- > 0;)
        if (foldUnit(char16_t(plain[i])) != foldUnit(b[i])) return false;
    return true;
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

// A hive parsed whole, as writes edit it, with its keys found through an index
// by the hash of the folded path, and the parent keys of every key (which exist
// as soon as a key below them does) by the hash of theirs. Equal hashes are
// told apart by the names.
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
    bool parse(std::string_view text);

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

// Per byte: its value as a hex digit (or -1), and whether it stands for itself in a name.
struct CharClasses {
    signed char hex[256] = {};
    bool plain[256] = {};
    constexpr CharClasses() {
        for (int c = 0; c < 256; ++c) {
            hex[c] = c >= '0' && c <= '9'   ? c - '0'
                     : c >= 'A' && c <= 'F' ? c - 'A' + 10
                     : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                            : -1;
            plain[c] = c >= 0x20 && c <= 0x7E && c != '%' && c != '"' && c != '[' && c != ']';
        }
    }
};
constexpr CharClasses kChars;

int hexDigit(char c) { return kChars.hex[static_cast<unsigned char>(c)]; }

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

// Whether decodeName would take the text; escaped tells whether it holds any '%'.
bool checkName(std::string_view text, bool& escaped) {
    escaped = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (kChars.plain[static_cast<unsigned char>(text[i])]) continue;
        if (text[i] != '%' || text.size() - i < 5) return false;
        for (size_t k = 1; k <= 4; ++k)
            if (hexDigit(text[i + k]) < 0) return false;
        escaped = true;
        i += 4;
    }
    return true;
}

// A key path as normalizeKey leaves it: components joined by single '\\'.
template <typename Unit>
bool isNormalKey(std::basic_string_view<Unit> path) {
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '/') return false;
        if (path[i] == '\\' && (i == 0 || i + 1 == path.size() || path[i + 1] == '\\')) return false;
    }
    return true;
}

// The parts of a value line, all checked: its encoded name, its type and its data in hex.
bool splitValueLine(std::string_view line, std::string_view& name, DWORD& type, std::string_view& hex) {
    const size_t close = line.find('"', 1);
    bool escaped = false;
    if (close == std::string_view::npos || !checkName(line.substr(1, close - 1), escaped)) return false;
    name = line.substr(1, close - 1);
    size_t i = close + 1;
    if (i >= line.size() || line[i] != '=') return false;
    ++i;
    uint64_t number = 0;
    size_t digits = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits) {
        number = number * 10 + static_cast<uint64_t>(line[i] - '0');
        if (number > 0xFFFFFFFFu) return false;
    }
    if (!digits || i >= line.size() || line[i] != ':') return false;
    ++i;
    if ((line.size() - i) % 2) return false;
    hex = line.substr(i);
    for (char c : hex)
        if (hexDigit(c) < 0) return false;
    type = static_cast<DWORD>(number);
    return true;
}

// Checked hex digits to bytes.
void decodeHex(std::string_view hex, char* out) {
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        *out++ = static_cast<char>((hexDigit(hex[i]) << 4) | hexDigit(hex[i + 1]));
}

bool parseValueLine(std::string_view line, HiveValue& value) {
    std::string_view name, hex;
    if (!splitValueLine(line, name, value.type, hex) || !decodeName(name, value.name)) return false;
    value.data.resize(hex.size() / 2);
    decodeHex(hex, value.data.data());
    return true;
}

// The length of the run of plain name units from p, at most n bytes. For a
// key the run stops at '/' as well, and doubled tells of a "\\" within it.
template <bool Key>
size_t plainRun(const char* p, size_t n, bool& doubled) {
    size_t i = 0;
    bool backslash = false;  // the byte before p + i
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F), percent = _mm_set1_epi8('%'),
                  quote = _mm_set1_epi8('"'), open = _mm_set1_epi8('['), close = _mm_set1_epi8(']'),
                  slash = _mm_set1_epi8(Key ? '/' : '%'), backslashes = _mm_set1_epi8('\\');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // Bytes from 0x80 up compare as negative, below the space.
        __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del));
        stop = _mm_or_si128(stop, _mm_or_si128(_mm_cmpeq_epi8(v, percent), _mm_cmpeq_epi8(v, quote)));
        stop = _mm_or_si128(stop, _mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)));
        if (Key) stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, slash));
        const unsigned stops = unsigned(_mm_movemask_epi8(stop));
        const unsigned run = stops ? (stops & -stops) - 1 : 0xFFFFu;  // the bytes before the first stop
        if (Key) {
            const unsigned marks = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, backslashes))) & run;
            if (marks & ((marks << 1) | unsigned(backslash))) doubled = true;
            backslash = marks >> 15;
        }
        if (stops) return i + size_t(__builtin_ctz(stops));
    }
#endif
    for (; i < n; ++i) {
        const char c = p[i];
        if (!kChars.plain[static_cast<unsigned char>(c)] || (Key && c == '/')) break;
        if (Key && c == '\\' && backslash) doubled = true;
        backslash = c == '\\';
    }
    return i;
}

// The length of the run of hex digits from p, at most n bytes.
size_t hexRun(const char* p, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i belowDigits = _mm_set1_epi8('0' - 1), aboveDigits = _mm_set1_epi8('9' + 1),
                  lower = _mm_set1_epi8(0x20), belowLetters = _mm_set1_epi8('a' - 1),
                  aboveLetters = _mm_set1_epi8('f' + 1);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i folded = _mm_or_si128(v, lower);
        const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, belowDigits), _mm_cmplt_epi8(v, aboveDigits));
        const __m128i letter =
            _mm_and_si128(_mm_cmpgt_epi8(folded, belowLetters), _mm_cmplt_epi8(folded, aboveLetters));
        const unsigned other = ~unsigned(_mm_movemask_epi8(_mm_or_si128(digit, letter))) & 0xFFFFu;
        if (other) return i + size_t(__builtin_ctz(other));
    }
#endif
    while (i < n && hexDigit(p[i]) >= 0) ++i;
    return i;
}

// A hash of a name as sameName compares it, eight units a word: the low byte of
// each unit with a to z folded. It takes the units of a decoded name, or the
// bytes of an encoded one without escapes, which are the same units.
uint64_t mixWord(uint64_t h, uint64_t word) {
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 32);
}
uint64_t finishHash(uint64_t h, size_t length) { return mixWord(h, length) * 0xC2B2AE3D27D4EB4Full; }

// Eight printable ASCII bytes with a to z made capitals.
uint64_t foldBytes(uint64_t word) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    const uint64_t fromA = word + ones * (0x80 - 'a'), pastZ = word + ones * (0x80 - 'z' - 1);
    return word - (((fromA & ~pastZ) & (ones * 0x80)) >> 2);
}

uint64_t nameHash(std::string_view plain) {
    uint64_t h = 0;
    size_t i = 0;
    for (; i + 8 <= plain.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, plain.data() + i, 8);
        h = mixWord(h, foldBytes(word));
    }
    if (i < plain.size()) {
        uint64_t word = 0;
        std::memcpy(&word, plain.data() + i, plain.size() - i);
        h = mixWord(h, foldBytes(word));
    }
    return finishHash(h, plain.size());
}

uint64_t nameHash(std::u16string_view name) {
    uint64_t h = 0;
    for (size_t i = 0; i < name.size(); i += 8) {
        uint64_t word = 0;
        for (size_t k = 0; k < 8 && i + k < name.size(); ++k) word |= uint64_t(foldUnit(name[i + k]) & 0xFF) << (8 * k);
        h = mixWord(h, word);
    }
    return finishHash(h, name.size());
}

// The bytes of a hive file.
class HiveText {
public:
    HiveText() = default;
    explicit HiveText(std::string_view bytes) : bytes_(new char[bytes.size()]), size_(bytes.size()) {
        std::memcpy(bytes_.get(), bytes.data(), bytes.size());
    }
    std::string_view view() const { return std::string_view(bytes_.get(), size_); }
    // Reads to the end of the file, into room for the size expected and one more
    // byte (for the read that finds the end); the room is not filled first.
    bool read(int fd, size_t expected) {
        size_t room = expected + 1;
        bytes_.reset(new char[room]);
        size_ = 0;
        for (;;) {
            if (size_ == room) {
                room *= 2;
                std::unique_ptr<char[]> more(new char[room]);
                std::memcpy(more.get(), bytes_.get(), size_);
                bytes_ = std::move(more);
            }
            const ssize_t n = ::read(fd, bytes_.get() + size_, room - size_);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;
            size_ += size_t(n);
        }
    }

private:
    std::unique_ptr<char[]> bytes_;
    size_t size_ = 0;
};

// A hive as its file's text, checked whole at load, with the place of each
// key header. The values of a key are read from its lines when asked for. The
// first lookups compare the paths of the headers of the right length; past
// them an index by the hash of the folded path is built once, and so is one of
// the parent keys (which exist as soon as a key below them does) at the first
// question for a key that no header names.
struct TextHive {
    static constexpr uint32_t kNone = FlatIndex::kNone;
    // The lines of a key from its header up to the next header; a key written
    // again (in any letter case) has several, which count in the file's order.
    struct Section {
        size_t name;    // the encoded name in the header
        size_t length;  // its length
        size_t body;    // the value lines
        size_t end;
    };
    std::shared_ptr<const HiveText> text;
    std::vector<Section> sections;
    // Per section: the length of its path (at most kLong), kEscaped where
    // escapes make it differ from the encoded one.
    std::vector<uint16_t> lengths;
    static constexpr uint16_t kEscaped = UINT16_MAX, kLong = UINT16_MAX - 1;
    static uint16_t lengthEntry(size_t length) { return uint16_t(std::min<size_t>(length, kLong)); }
    // The hive whole where a write made the text from it, for the next write to edit.
    std::shared_ptr<const IndexedHive> whole;

    // Checks the whole text; false (and an empty hive) when it does not parse.
    bool parse(std::shared_ptr<const HiveText> bytes);

    bool exists(std::u16string_view path) const {
        bool found = path.empty();
        if (!found) forEachSection(path, [&](const Section&) { found = true; });
        if (found) return true;
        std::call_once(parentsIndexed_, [this] { indexParents(); });
        for (uint32_t e = firstParent_.first(nameHash(path)); e != kNone; e = parents_[e].next)
            if (parents_[e].length == path.size() && sameName(pathOf(parents_[e].section).substr(0, path.size()), path))
                return true;
        return false;
    }
    // The last value line of that name in the key's sections: its type and data in hex.
    bool findValue(std::u16string_view path, std::u16string_view name, DWORD& type, std::string_view& hex) const {
        bool found = false;
        std::u16string decoded;
        forEachSection(path, [&](const Section& s) {
            const std::string_view body = text->view().substr(s.body, s.end - s.body);
            for (size_t pos = 0; pos < body.size();) {
                size_t end = body.find('\n', pos);
                if (end == std::string_view::npos) end = body.size();
                const std::string_view line = body.substr(pos, end - pos);
                pos = end + 1;
                std::string_view lineName, lineHex;
                DWORD lineType = 0;
                if (line.empty() || !splitValueLine(line, lineName, lineType, lineHex)) continue;
                if (decodeName(lineName, decoded) && sameName(decoded, name)) {
                    found = true;
                    type = lineType;
                    hex = lineHex;
                }
            }
        });
        return found;
    }

private:
    static constexpr unsigned kScans = 16;  // lookups before the key index is built
    struct Parent {
        uint32_t section;
        uint32_t length;
        uint32_t next;  // the next parent of the same hash
    };
    std::string_view encodedName(uint32_t section) const {
        return text->view().substr(sections[section].name, sections[section].length);
    }
    std::u16string_view nameOf(const Section& s, std::u16string& scratch) const {
        decodeName(text->view().substr(s.name, s.length), scratch);
        return scratch;
    }
    bool names(uint32_t section, std::u16string_view path, std::u16string& scratch) const {
        if (lengths[section] != kEscaped) return sameName(encodedName(section), path);
        decodeName(encodedName(section), scratch);
        return sameName(scratch, path);
    }
    // The first section from i on whose path may have this length; lengths.size() if none.
    size_t candidate(size_t i, uint16_t length) const {
        const uint16_t* entries = lengths.data();
        const size_t n = lengths.size();
#if defined(__SSE2__)
        const __m128i wanted = _mm_set1_epi16(short(length)), escaped = _mm_set1_epi16(short(kEscaped));
        for (; i + 8 <= n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + i));
            const unsigned mask =
                unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, wanted), _mm_cmpeq_epi16(v, escaped))));
            if (mask) return i + size_t(__builtin_ctz(mask)) / 2;
        }
#endif
        while (i < n && entries[i] != length && entries[i] != kEscaped) ++i;
        return i;
    }
    // The sections of the key at this path, in the file's order.
    template <typename Visit>
    void forEachSection(std::u16string_view path, Visit visit) const {
        std::u16string scratch;
        if (lookups_.fetch_add(1, std::memory_order_relaxed) < kScans) {
            const uint16_t length = lengthEntry(path.size());
            for (size_t i = candidate(0, length); i < lengths.size(); i = candidate(i + 1, length))
                if (names(uint32_t(i), path, scratch)) visit(sections[i]);
            return;
        }
        std::call_once(keysIndexed_, [this] { indexKeys(); });
        for (uint32_t i = firstSection_.first(nameHash(path)); i != kNone; i = nextSection_[i])
            if (names(i, path, scratch)) visit(sections[i]);
    }
    void indexKeys() const {
        std::u16string scratch;
        firstSection_.reserve(sections.size());
        nextSection_.assign(sections.size(), kNone);
        // From the last, so that each chain runs in the file's order.
        for (uint32_t i = uint32_t(sections.size()); i-- > 0;) {
            const uint64_t hash =
                lengths[i] == kEscaped ? nameHash(nameOf(sections[i], scratch)) : nameHash(encodedName(i));
            nextSection_[i] = firstSection_.push(hash, i);
        }
    }
    std::u16string_view pathOf(uint32_t section) const {
        return std::u16string_view(paths_).substr(pathAt_[section], pathAt_[section + 1] - pathAt_[section]);
    }
    void indexParents() const {
        std::u16string scratch;
        pathAt_.reserve(sections.size() + 1);
        for (const Section& s : sections) {
            pathAt_.push_back(paths_.size());
            paths_ += nameOf(s, scratch);
        }
        pathAt_.push_back(paths_.size());
        for (uint32_t section = 0; section < sections.size(); ++section) {
            const std::u16string_view path = pathOf(section);
            // From the nearest parent up, until one is known (and with it all above it).
            for (size_t length = path.rfind(u'\\'); length != std::u16string_view::npos && length > 0;
                 length = path.rfind(u'\\', length - 1)) {
                const std::u16string_view parent = path.substr(0, length);
                const uint64_t hash = nameHash(parent);
                bool known = false;
                for (uint32_t e = firstParent_.first(hash); e != kNone && !known; e = parents_[e].next)
                    known =
                        parents_[e].length == length && sameName(pathOf(parents_[e].section).substr(0, length), parent);
                if (known) break;
                const uint32_t e = uint32_t(parents_.size());
                parents_.push_back(Parent{section, uint32_t(length), firstParent_.push(hash, e)});
            }
        }
    }
    bool addSection(size_t& pos);

    mutable std::atomic<unsigned> lookups_{0};
    mutable std::once_flag keysIndexed_;
    mutable FlatIndex firstSection_;             // hash to the first section that has it
    mutable std::vector<uint32_t> nextSection_;  // per section: the next one of the same hash
    mutable std::once_flag parentsIndexed_;
    mutable std::u16string paths_;  // the sections' decoded paths one after another
    mutable std::vector<size_t> pathAt_;
    mutable FlatIndex firstParent_;
    mutable std::vector<Parent> parents_;
};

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
    CachedHive(const FileIdentity& id, std::shared_ptr<const HiveText> bytes, std::shared_ptr<const TextHive> parsed,
               time_t when)
        : identity(id), text(std::move(bytes)), hive(std::move(parsed)), verified(when) {}
    FileIdentity identity;
    std::shared_ptr<const HiveText> text;
    std::shared_ptr<const TextHive> hive;
    // When the file last held exactly text, as far as is known.
    mutable std::atomic<time_t> verified;
};
std::mutex gCacheLock;
std::unordered_map<std::string, std::shared_ptr<const CachedHive>> gCache;
constexpr size_t kCachedFiles = 8;

// when: a time at or before which the file was read (or written) as text.
void remember(const std::string& file, const FileIdentity& identity, std::shared_ptr<const HiveText> text,
              std::shared_ptr<const TextHive> hive, time_t when) {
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

LSTATUS answer(const CachedHive& known, std::shared_ptr<const TextHive>& out) {
    if (!known.hive) return ERROR_BADDB;
    out = known.hive;
    return ERROR_SUCCESS;
}

const std::shared_ptr<const TextHive>& emptyHive() {
    static const std::shared_ptr<const TextHive> empty = std::make_shared<const TextHive>();
    return empty;
}

// The hive a file holds. A missing file, or one that is not a regular file
// (a FIFO, a device, a folder), reads as an empty hive; the open never waits.
LSTATUS loadHive(const std::string& file, std::shared_ptr<const TextHive>& out) {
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
        if (trusted(*known) || sameBytes(fd, known->text->view())) {
            ::close(fd);
            if (known->verified.load(std::memory_order_relaxed) < now)
                known->verified.store(now, std::memory_order_relaxed);
            return answer(*known, out);
        }
    }
    auto text = std::make_shared<HiveText>();
    const bool read = ::lseek(fd, 0, SEEK_SET) == 0 && text->read(fd, size_t(st.st_size));
    ::close(fd);
    if (!read) return ERROR_ACCESS_DENIED;
    auto parsed = std::make_shared<TextHive>();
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
    std::shared_ptr<const TextHive> current;
    LSTATUS status =
        ::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? ERROR_ACCESS_DENIED : loadHive(file, current);
    // The hive whole, to edit: its text was checked at load.
    IndexedHive edited;
    if (status == ERROR_SUCCESS && current->whole)
        edited = *current->whole;
    else if (status == ERROR_SUCCESS && current->text && !edited.parse(current->text->view()))
        status = ERROR_BADDB;
    if (status == ERROR_SUCCESS) {
        bool changed = false;
        status = change(edited, changed);
        if (status == ERROR_SUCCESS && changed) {
            std::string temp = file + ".tmp." + std::to_string(::getpid());
            const std::string text = serializeHive(edited.hive);
            int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            bool ok = fd >= 0 && writeAll(fd, text) && ::fsync(fd) == 0 && ::fstat(fd, &st) == 0;
            if (fd >= 0) ok = ::close(fd) == 0 && ok;
            const time_t written = std::time(nullptr);
            ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
            if (ok) {
                auto parsed = std::make_shared<TextHive>();
                auto bytes = std::make_shared<const HiveText>(text);
                if (parsed->parse(bytes)) {
                    parsed->whole = std::make_shared<const IndexedHive>(std::move(edited));
                    remember(file, identityOf(st), std::move(bytes), std::move(parsed), written);
                }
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

bool IndexedHive::parse(std::string_view text) {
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
                 isNormalKey(std::u16string_view(path));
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

// A key header from its '[' at pos: on success pos stands past its line.
bool TextHive::addSection(size_t& pos) {
    const std::string_view all = text->view();
    const size_t start = pos, from = pos + 1;
    bool escaped = false, doubled = false;
    size_t i = from;
    for (;;) {
        i += plainRun<true>(all.data() + i, all.size() - i, doubled);
        if (i == all.size() || all[i] != '%') break;
        if (all.size() - i < 5 || hexRun(all.data() + i + 1, 4) != 4) return false;
        escaped = true;
        i += 5;
    }
    if (i == all.size() || all[i] != ']' || (i + 1 < all.size() && all[i + 1] != '\n')) return false;
    const std::string_view encoded = all.substr(from, i - from);
    if (escaped) {
        // Escapes may stand for '\' or '/'.
        std::u16string name;
        decodeName(encoded, name);
        if (!isNormalKey(std::u16string_view(name))) return false;
    } else if (doubled || (!encoded.empty() && (encoded.front() == '\\' || encoded.back() == '\\'))) {
        return false;  // components are joined by single '\'
    }
    pos = std::min(i + 2, all.size());
    if (!sections.empty()) sections.back().end = start;
    sections.push_back(Section{from, encoded.size(), pos, all.size()});
    lengths.push_back(escaped ? kEscaped : lengthEntry(encoded.size()));
    return true;
}

// A value line from its '"' at pos, as splitValueLine takes it: on success pos stands past it.
bool checkValueLine(std::string_view all, size_t& pos) {
    size_t i = pos + 1;
    for (;;) {
        bool doubled = false;
        i += plainRun<false>(all.data() + i, all.size() - i, doubled);
        if (i == all.size() || all[i] != '%') break;
        if (all.size() - i < 5 || hexRun(all.data() + i + 1, 4) != 4) return false;
        i += 5;
    }
    if (all.size() - i < 2 || all[i] != '"' || all[i + 1] != '=') return false;
    i += 2;
    uint64_t type = 0;
    const size_t digits = i;
    for (; i < all.size() && all[i] >= '0' && all[i] <= '9'; ++i) {
        type = type * 10 + static_cast<uint64_t>(all[i] - '0');
        if (type > 0xFFFFFFFFu) return false;
    }
    if (i == digits || i == all.size() || all[i] != ':') return false;
    ++i;
    const size_t hex = hexRun(all.data() + i, all.size() - i);
    if (hex % 2 || (i + hex < all.size() && all[i + hex] != '\n')) return false;
    pos = std::min(i + hex + 1, all.size());
    return true;
}

bool TextHive::parse(std::shared_ptr<const HiveText> bytes) {
    text = std::move(bytes);
    const std::string_view all = text->view();
    // Empty lines, then the header.
    size_t pos = all.find_first_not_of('\n');
    bool ok = pos != std::string_view::npos && all.substr(pos, sizeof kHeader - 1) == kHeader &&
              (all.size() == pos + sizeof kHeader - 1 || all[pos + sizeof kHeader - 1] == '\n');
    if (ok) pos = std::min(pos + sizeof kHeader, all.size());
    while (ok && pos < all.size()) {
        if (all[pos] == '\n')
            ++pos;
        else if (all[pos] == '[')
            ok = addSection(pos);
        else
            ok = all[pos] == '"' && !sections.empty() && checkValueLine(all, pos);
    }
    if (!ok) {
        sections.clear();
        lengths.clear();
    }
    return ok;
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
    std::shared_ptr<const TextHive> hive;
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
    std::shared_ptr<const TextHive> hive;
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
    std::shared_ptr<const TextHive> hive;
    LSTATUS status = loadHive(hiveFilePath(root), hive);
    if (status != ERROR_SUCCESS) return status;
    DWORD found = REG_NONE;
    std::string_view hex;
    if (!hive->findValue(path, valueName(name), found, hex)) return ERROR_FILE_NOT_FOUND;
    DWORD needed = static_cast<DWORD>(hex.size() / 2);
    if (type) *type = found;
    if (!data) {
        if (size) *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    decodeHex(hex, reinterpret_cast<char*>(data));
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
