/*
 * Compares, recases, replaces in, trims and formats byte strings. Functions on raw buffers mostly
 * copy the text into a std::string, run the shared algorithm there and write the result back, so
 * buffer and string forms differ only in limits and tables. CString forwards to these buffer
 * functions and passes its capacity where a result can grow. Two separate natural-order
 * comparisons exist: one cuts both texts into chunks, the other walks them byte by byte. The
 * case-insensitive forms run the same code on lowered bytes.
 */
#include "CORE/CoreString.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Neither table has a terminator, so callers pass sizeof as the entry count. Entry order affects
// the result, because shortenWith walks the table once per position.
const char kShortTable[] = {' ', 'a', 'e', 'i', 'o', 'u'};
const char kLongTable[] = {' ', 'a', 'e', 'i', 'o', 'u', '\xE4', '\xFC', '\xF6'};

// The ctype functions take an int in the range of unsigned char, so bytes from 0x80 up must be
// cast first, or a signed char would reach them as a negative value.
bool isDigitByte(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
char lowerByte(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
char upperByte(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// One pass from the left; at each position the table is walked once and a
// matching byte is removed; the byte that moves in meets only the table bytes
// that follow.
void shortenWith(std::string& text, int32_t maxLength, const char* table, size_t tableSize) {
    // A negative maxLength becomes a huge limit (-1 gives 4294967295), so the text is left alone.
    const size_t limit = static_cast<size_t>(static_cast<uint32_t>(maxLength));
    size_t pos = 0;
    while (pos < text.size()) {
        if (text.size() <= limit) return;
        // With limit 4, "banana" loses the a at 1, then the a now at 2, and stops as "bnna". With
        // limit 1, "bea" becomes "ba": e goes at its entry, and the a that moves in has already
        // missed its own.
        for (size_t t = 0; t < tableSize; ++t) {
            if (pos < text.size() && text[pos] == table[t]) text.erase(pos, 1);
            if (text.size() <= limit) return;
        }
        ++pos;
    }
}

// Copies text back over a buffer that held at least its length.
void storeBack(char* buffer, const std::string& text) {
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
}

// True when replaceAll would change nothing or never end.
bool replaceIsNoOp(const char* from, const char* to) {
    // The null tests must come first, since strcmp and strstr read both texts.
    if (!from || !to || !*from) return true;
    return std::strcmp(from, to) == 0 || std::strstr(to, from) != nullptr;
}

// Map is applied only to the bytes compared, so one body serves both the exact and the
// case-insensitive order. Ends are found by pointer, not by NUL, so the ranges may contain zero
// bytes.
template <char (*Map)(char)>
int32_t compareNumericWith(const char* a, const char* aEnd, const char* b, const char* bEnd) {
    for (;;) {
        if (a == aEnd) return b == bEnd ? 0 : -1;
        if (b == bEnd) return 1;
        const char ca = Map(*a);
        const char cb = Map(*b);
        if (ca == cb) {
            ++a;
            ++b;
            continue;
        }
        // Unless both differing bytes are digits, their signed difference decides, so bytes from
        // 0x80 up sort before ASCII.
        if (!isDigitByte(ca) || !isDigitByte(cb)) return static_cast<signed char>(ca) - static_cast<signed char>(cb);
        while (a != aEnd && *a == '0') ++a;
        while (b != bEnd && *b == '0') ++b;
        const char* aRun = a;
        const char* bRun = b;
        while (aRun != aEnd && isDigitByte(*aRun)) ++aRun;
        while (bRun != bEnd && isDigitByte(*bRun)) ++bRun;
        // The longer remaining digit run is the larger: "file10" against "file9" differs at 1 and
        // 9, the runs are 2 and 1 long, and the result is 1.
        if (aRun - a != bRun - b) return static_cast<int32_t>((aRun - a) - (bRun - b));
        // With equal lengths the leftmost differing digit decides. Equal runs are stepped over and
        // the walk goes on, so "a01" and "a1" compare as 0 although their bytes differ.
        for (; a != aRun; ++a, ++b) {
            if (*a != *b) return *a - *b;
        }
    }
}

char identityByte(char c) { return c; }

// Next maximal run of digits or of non-digits, from pos on.
std::string nextChunk(const std::string& text, size_t& pos, bool lower) {
    const size_t start = pos;
    // pos must be below the size on entry. The byte there fixes the kind of the run and always
    // belongs to it, so a chunk is never empty and callers may read its first byte.
    const bool digits = isDigitByte(text[pos]);
    while (pos < text.size() && isDigitByte(text[pos]) == digits) ++pos;
    std::string chunk = text.substr(start, pos - start);
    if (lower) {
        for (char& c : chunk) c = lowerByte(c);
    }
    return chunk;
}

// "track 2" against "track 10" gives equal chunks "track ", then "2" against "10"; one digit
// against two gives -1.
int naturalCompareWith(const std::string& first, const std::string& second, bool lower) {
    size_t i = 0, j = 0;
    for (;;) {
        const bool firstDone = i >= first.size();
        const bool secondDone = j >= second.size();
        if (firstDone || secondDone) return firstDone && secondDone ? 0 : (firstDone ? -1 : 1);
        std::string a = nextChunk(first, i, lower);
        std::string b = nextChunk(second, j, lower);
        if (isDigitByte(a[0]) && isDigitByte(b[0])) {
            // Leading zeros go, so "007" becomes "7" and an all-zero run becomes empty. Numbers
            // stay text throughout, so a run of any length compares without overflow.
            a.erase(0, a.find_first_not_of('0') == std::string::npos ? a.size() : a.find_first_not_of('0'));
            b.erase(0, b.find_first_not_of('0') == std::string::npos ? b.size() : b.find_first_not_of('0'));
            if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        }
        // Digit runs of equal length order correctly as text. Other chunks compare as unsigned
        // bytes, so here bytes from 0x80 up sort after ASCII, unlike in compareNumericWith.
        const int c = a.compare(b);
        if (c != 0) return c < 0 ? -1 : 1;
    }
}

}  // namespace

namespace Core {

void CString::assign(const char* text) {
    if (m_capacity < 1) return;
    const size_t room = static_cast<size_t>(m_capacity - 1);
    // strnlen stops at room, so a longer source is cut and never read further. A null text counts
    // as empty.
    const size_t length = text ? strnlen(text, room) : 0;
    // memmove lets text point into this same buffer.
    if (length) std::memmove(m_buffer, text, length);
    // The rest is cleared as well: with capacity 8, "abc" fills 0 to 2, this clears 3 to 6, and
    // the next line sets 7.
    std::memset(m_buffer + length, 0, room - length);
    m_buffer[room] = 0;
}

int32_t CString::compare(const char* text) const {
    if (m_capacity < 1) return 0;
    return std::strncmp(m_buffer, text, static_cast<size_t>(m_capacity - 1));
}

void CString::copyTo(char* destination) const {
    if (m_capacity < 1) return;
    // strncpy pads with zeros, so destination needs capacity - 1 writable bytes even for a short
    // text.
    std::strncpy(destination, m_buffer, static_cast<size_t>(m_capacity - 1));
}

void CString::toUpper() {
    for (char* p = m_buffer; *p; ++p) *p = upperByte(*p);
}

void CString::toLower() {
    for (char* p = m_buffer; *p; ++p) *p = lowerByte(*p);
}

void CString::replace(const char* from, const char* to) { replaceInBuffer(m_buffer, from, to, m_capacity); }

void CString::shorten(int32_t maxLength) { shortenBuffer(m_buffer, maxLength); }

}  // namespace Core

// The walk keeps no hidden state: callers pass position back as start. For "a,b" the calls give
// "a" with position 2, then "b" with position 4, then false. Adjacent delimiters give an empty
// token; a delimiter at the very end does not.
bool CStringTokenizer::next(size_t start, const char* delimiters) {
    const size_t found =
        (delimiters && *delimiters && start < text.size()) ? text.find_first_of(delimiters, start) : std::string::npos;
    if (found != std::string::npos) {
        token.assign(text, start, found - start);
        position = found + 1;
        return true;
    }
    // On false, token and position keep their previous values.
    if (start >= text.size()) return false;
    token.assign(text, start, std::string::npos);
    position = text.size() + 1;
    return true;
}

int32_t compareText(const char* first, const char* second) {
    if (!first || !second) return 0;
    // Only first is tested for its end. If second is shorter, its terminator differs from first[i]
    // and the function returns before reading beyond it.
    for (size_t i = 0; first[i]; ++i) {
        if (first[i] != second[i]) return static_cast<signed char>(first[i]) - static_cast<signed char>(second[i]);
    }
    return 0;
}

bool isGreaterThan(std::string first, std::string second) { return compareText(first.c_str(), second.c_str()) > 0; }

bool isLessThan(std::string first, std::string second) { return compareText(first.c_str(), second.c_str()) < 0; }

int naturalCompare(const std::string& first, const std::string& second) {
    return naturalCompareWith(first, second, false);
}

int naturalCompareNoCase(const std::string& first, const std::string& second) {
    return naturalCompareWith(first, second, true);
}

int32_t compareNumeric(const char* firstBegin, const char* firstEnd, const char* secondBegin, const char* secondEnd) {
    return compareNumericWith<identityByte>(firstBegin, firstEnd, secondBegin, secondEnd);
}

int32_t compareNumeric(const std::string& first, const std::string& second) {
    return compareNumeric(first.data(), first.data() + first.size(), second.data(), second.data() + second.size());
}

int32_t compareNumeric(const char* first, const char* second) {
    return compareNumeric(first, first + std::strlen(first), second, second + std::strlen(second));
}

int32_t compareNumericNoCase(const char* firstBegin, const char* firstEnd, const char* secondBegin,
                             const char* secondEnd) {
    return compareNumericWith<lowerByte>(firstBegin, firstEnd, secondBegin, secondEnd);
}

int32_t compareNumericNoCase(const std::string& first, const std::string& second) {
    return compareNumericNoCase(first.data(), first.data() + first.size(), second.data(),
                                second.data() + second.size());
}

int32_t compareNumericNoCase(const char* first, const char* second) {
    return compareNumericNoCase(first, first + std::strlen(first), second, second + std::strlen(second));
}

int32_t compareNoCase(const std::string& first, const std::string& second) {
    return toLowerCopy(first).compare(toLowerCopy(second));
}

int32_t compareNoCase(const std::string& first, const std::string& second, int32_t count) {
    // A negative count compares two empty strings and gives 0. A count beyond a text's end is
    // clamped by substr.
    const size_t n = count < 0 ? 0 : static_cast<size_t>(count);
    // The substr results are temporaries, so the rvalue overload lowers them in place.
    return toLowerCopy(first.substr(0, n)).compare(toLowerCopy(second.substr(0, n)));
}

std::string toUpperCopy(const std::string& text) {
    std::string copy;
    copy.reserve(text.size());
    for (char c : text) copy.push_back(upperByte(c));
    return copy;
}

std::string toUpperCopy(std::string&& text) {
    for (char& c : text) c = upperByte(c);
    return std::move(text);
}

std::string toLowerCopy(const std::string& text) {
    std::string copy;
    copy.reserve(text.size());
    for (char c : text) copy.push_back(lowerByte(c));
    return copy;
}

std::string toLowerCopy(std::string&& text) {
    for (char& c : text) c = lowerByte(c);
    return std::move(text);
}

namespace {

// replaceAll whose text from limit on may be left unreplaced.
void replaceBefore(std::string& text, const char* from, const char* to, size_t limit) {
    // from must not be empty, because fromLength - 1 is used below; callers ensure this through
    // replaceIsNoOp. Removing "ab" from "aabb" hits at 1, leaves "ab", steps back to 0 and hits
    // again, leaving nothing.
    const size_t fromLength = std::strlen(from);
    const size_t toLength = std::strlen(to);
    size_t pos = text.find(from, 0, fromLength);
    while (pos != std::string::npos) {
        text.replace(pos, fromLength, to, toLength);
        size_t next = pos + toLength;
        if (toLength < fromLength) {
            // The text shrinks each time, so searching the replacement again
            // ends. An occurrence before it can only overlap its start, so
            // searching from there finds what a search from the start finds.
            next = pos >= fromLength - 1 ? pos - (fromLength - 1) : 0;
        } else if (next >= limit) {
            // A replacement as long or longer is never searched again: some
            // pairs would otherwise grow the text without end.
            return;
        }
        pos = text.find(from, next, fromLength);
    }
}

}  // namespace

void replaceAll(std::string& text, const char* from, const char* to) {
    if (replaceIsNoOp(from, to)) return;
    replaceBefore(text, from, to, std::string::npos);
}

void replaceInBuffer(char* buffer, const char* from, const char* to, int32_t bufferSize) {
    if (replaceIsNoOp(from, to)) return;
    std::string work(buffer);
    // One byte is kept for the terminator. Without a usable size, the present text length is the
    // bound.
    const size_t room = bufferSize > 0 ? static_cast<size_t>(bufferSize - 1) : work.size();
    // The text is already in work, so the buffer can be cleared here. from and to must not point
    // into buffer, as they are read after this.
    std::memset(buffer, 0, room + 1);
    // Passing room as the limit ends the search once further replacements would fall in the part
    // that is cut off.
    replaceBefore(work, from, to, room);
    if (work.size() > room) work.resize(room);
    storeBack(buffer, work);
}

void replaceChar(std::string& text, char from, char to) {
    for (char& c : text) {
        if (c == from) c = to;
    }
}

void replaceChar(char* text, char from, char to) {
    // Each byte is tested before it is changed, so even with to equal to 0 the walk reaches the
    // original terminator.
    for (char* p = text; *p; ++p) {
        if (*p == from) *p = to;
    }
}

void removeChars(std::string& text, const char* set) {
    if (!set || !*set) return;
    std::string kept;
    kept.reserve(text.size());
    size_t read = 0;
    while (read < text.size()) {
        // The order of set matters: with "ab", the text "abc" gives "c", while "bac" gives "ac",
        // since a was tested before b was skipped.
        for (const char* s = set; *s; ++s) {
            if (read < text.size() && text[read] == *s) ++read;
        }
        if (read < text.size()) kept.push_back(text[read++]);
    }
    text.swap(kept);
}

void removeChars(char* text, const char* set) {
    std::string work(text);
    removeChars(work, set);
    // Removal never lengthens the text, so the result fits where the old one stood.
    storeBack(text, work);
}

void shortenString(std::string& text, int32_t maxLength) {
    shortenWith(text, maxLength, kLongTable, sizeof kLongTable);
}

void shortenBuffer(char* text, int32_t maxLength) {
    std::string work(text);
    shortenWith(work, maxLength, kShortTable, sizeof kShortTable);
    storeBack(text, work);
}

// A null part is never contained; an empty one always is.
bool containsText(const std::string& text, const char* part) { return part && text.find(part) != std::string::npos; }

std::string makeFormattedString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    // The measuring pass consumes its argument list, so it gets a copy and args stays fresh for
    // the real pass.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string result;
    // An encoding error (negative length), empty output and a failed allocation all return an
    // empty string.
    if (length > 0) {
        char* block = static_cast<char*>(std::calloc(static_cast<size_t>(length) + 2, 1));
        if (block) {
            std::vsnprintf(block, static_cast<size_t>(length) + 1, format, args);
            result.assign(block, static_cast<size_t>(length));
            std::free(block);
        }
    }
    va_end(args);
    return result;
}

int64_t parseDecimal(const char* text) {
    uint64_t value = 0;
    // Signs and blanks are not skipped, so "-5" gives 0, while "12ab" gives 1 * 10 + 2 = 12. Null
    // gives 0. Unsigned arithmetic keeps the wrap defined.
    for (const char* p = text; p && isDigitByte(*p); ++p) value = value * 10u + static_cast<uint64_t>(*p - '0');
    return static_cast<int64_t>(value);
}

int32_t indexOfName(const char* name, const char* const* names, int32_t count) {
    if (!name || !names) return -1;
    for (int32_t i = 0; i < count; ++i) {
        // Null entries are skipped but still count towards the index; among duplicates the first
        // wins.
        if (names[i] && std::strcmp(names[i], name) == 0) return i;
    }
    return -1;
}
