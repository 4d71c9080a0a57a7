// Byte-string compares, shortening, removal, replacement and the tokenizer
// over outside bytes. The input holds up to three texts separated by NULs.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CORE/CoreString.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Reduces a result to -1, 0 or 1, so that two compares can be matched by direction without
// requiring equal magnitudes.
int sign(long v) { return (v > 0) - (v < 0); }

// Greedy scan: j advances only on a match, so part must appear in order but may have gaps. "ac"
// passes against "abc", and an empty part always passes.
bool isSubsequence(const std::string& part, const std::string& whole) {
    size_t j = 0;
    for (size_t i = 0; i < whole.size() && j < part.size(); ++i) {
        if (whole[i] == part[j]) ++j;
    }
    return j == part.size();
}

// Arbitrary texts have no known expected order, so this tests laws instead: a text equals itself,
// and swapping the arguments flips the sign. Calls whose result is dropped are only run.
void compares(const std::string& a, const std::string& b) {
    check(compareText(a.c_str(), a.c_str()) == 0);
    compareText(a.c_str(), b.c_str());
    check(isGreaterThan(a, b) == (compareText(a.c_str(), b.c_str()) > 0));

    const int n = naturalCompare(a, b);
    check(n >= -1 && n <= 1);
    check(n == -naturalCompare(b, a));
    check(naturalCompare(a, a) == 0);
    const int nc = naturalCompareNoCase(a, b);
    check(nc >= -1 && nc <= 1 && nc == -naturalCompareNoCase(b, a));

    check(sign(compareNumeric(a, b)) == -sign(compareNumeric(b, a)));
    check(compareNumeric(a, a) == 0);
    check(sign(compareNumericNoCase(a.c_str(), b.c_str())) == -sign(compareNumericNoCase(b.c_str(), a.c_str())));
    check(compareNoCase(a, toUpperCopy(a)) == 0);
    compareNoCase(a, b, static_cast<int32_t>(b.size() % 7));
}

void shortening(const std::string& a, int32_t maximum) {
    std::string s = a;
    shortenString(s, maximum);
    check(s.size() <= a.size() && isSubsequence(s, a));
    // A negative maximum must leave the text as it was.
    if (maximum < 0) check(s == a);

    // Sized to the text and its zero with no spare byte, so shortening has to work within the
    // original length.
    std::vector<char> buffer(a.c_str(), a.c_str() + std::strlen(a.c_str()) + 1);
    shortenBuffer(buffer.data(), maximum);
    check(std::strlen(buffer.data()) <= std::strlen(a.c_str()));

    Core::CStringBufferd<16> fixed;
    fixed.assign(a.c_str());
    check(std::strlen(fixed.getBuffer()) <= 15);
    // Must be equal even when a was cut: with 20 characters only 15 are stored, and compare still
    // has to answer 0.
    check(fixed.compare(a.c_str()) == 0);
    char out[15];
    fixed.copyTo(out);
    fixed.shorten(maximum);
    fixed.toUpper();
    check(std::strlen(fixed.getBuffer()) <= 15);
}

void removal(const std::string& a, const std::string& set) {
    std::string s = a;
    removeChars(s, set.c_str());
    check(isSubsequence(s, a));
    std::vector<char> buffer(a.c_str(), a.c_str() + std::strlen(a.c_str()) + 1);
    removeChars(buffer.data(), set.c_str());
    // The string and buffer overloads must remove the same characters.
    std::string prefix = a.c_str();
    removeChars(prefix, set.c_str());
    check(prefix == buffer.data());
}

// Rebuilds the text from the tokens and the delimiters between them. position must end up just
// past the delimiter that closed a token: for "x,y" split at "," it is 2 after "x", so a[1] gives
// back the comma.
void tokens(const std::string& a, const std::string& delimiters) {
    CStringTokenizer t(a);
    std::string rebuilt;
    size_t previous = 0;
    bool first = true;
    while (t.next(t.position, delimiters.c_str())) {
        // Strict progress guarantees that the loop ends; the first token has no earlier position
        // to compare with.
        check(first || t.position > previous);
        if (!first) rebuilt.push_back(a[previous - 1]);
        rebuilt += t.token;
        previous = t.position;
        first = false;
        check(t.position <= a.size() + 1);
    }
    // Only a prefix is required, because a delimiter after the last token is never added to
    // rebuilt.
    check(a.compare(0, rebuilt.size(), rebuilt) == 0);
}

void replacing(const std::string& a, const std::string& fromBytes, const std::string& toBytes, size_t room) {
    // The calls take C strings, so both texts are cut at their first NUL to keep the size checks
    // in step with what the calls see.
    const std::string from = fromBytes.c_str();
    const std::string to = toBytes.c_str();
    std::string s = a;
    replaceAll(s, from.c_str(), to.c_str());
    // A shorter replacement leaves no occurrence; any other is searched past.
    if (!from.empty() && to.size() < from.size()) check(s.find(from) == std::string::npos);
    // Each byte of the text is replaced at most once.
    if (!from.empty()) check(s.size() <= a.size() / from.size() * to.size() + a.size());

    // The buffer forms hold replaceAll's result cut to their room.
    const std::string text = a.c_str();
    std::string whole = text;
    replaceAll(whole, from.c_str(), to.c_str());
    // size runs from 1 to text.size() + 8, and the buffer below never gets smaller than the text
    // and its zero. For a 3-byte text, room 14 gives 4 bytes, an exact fit, and room 10 gives 11,
    // with 7 spare.
    const size_t size = room % (text.size() + 8) + 1;
    std::vector<char> buffer(std::max(size, text.size() + 1), 0);
    std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
    std::vector<char> exact(buffer);
    replaceInBuffer(exact.data(), from.c_str(), to.c_str(), static_cast<int32_t>(exact.size()));
    check(std::strlen(exact.data()) < exact.size());
    // The buffer must hold the full result cut at its last usable byte, no earlier. With "abc" in
    // 4 bytes and "b" replaced by "xx", the whole is "axxc" and the buffer must read "axx".
    check(whole.compare(0, exact.size() - 1, exact.data()) == 0);

    Core::CStringBufferd<12> fixed;
    fixed.assign(a.c_str());
    // The expected result starts from the stored, possibly cut text, since an occurrence crossing
    // the cut is no longer there to replace.
    const std::string start = fixed.getBuffer();
    std::string fixedWhole = start;
    replaceAll(fixedWhole, from.c_str(), to.c_str());
    fixed.replace(from.c_str(), to.c_str());
    check(std::strlen(fixed.getBuffer()) <= 11);
    check(fixedWhole.compare(0, 11, fixed.getBuffer()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Read as signed, so the limit spans -128 to 127 and reaches the negative case in shortening.
    const int32_t maximum = static_cast<int8_t>(data[0]);
    const std::string all(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() < 2) {
        const size_t end = all.find('\0', start);
        if (end == std::string::npos) break;
        parts.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    // The third part takes everything left, further NULs included, so only c can contain them; a
    // and b cannot.
    parts.push_back(all.substr(std::min(start, all.size())));
    while (parts.size() < 3) parts.emplace_back();
    // These references are valid only because parts no longer grows; another push could move its
    // strings.
    const std::string& a = parts[0];
    const std::string& b = parts[1];
    const std::string& c = parts[2];

    compares(a, b);
    shortening(a, maximum);
    removal(a, b);
    tokens(a, b);
    replacing(a, b, c, static_cast<size_t>(data[0]));
    // The same texts with search and replacement swapped, and a smaller room of 0 to 85.
    replacing(a, c, b, static_cast<size_t>(data[0]) / 3);

    check(containsText(a, ""));
    check(containsText(a, b.c_str()) == (a.find(b.c_str()) != std::string::npos));
    parseDecimal(a.c_str());
    check(makeFormattedString("%s", a.c_str()) == a.c_str());
    const char* names[] = {a.c_str(), b.c_str(), c.c_str()};
    // b is itself at index 1, so the search has to succeed; 0 is right when a already matches.
    const int32_t found = indexOfName(b.c_str(), names, 3);
    check(found == 0 || found == 1);
    return 0;
}
