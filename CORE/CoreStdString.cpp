/*
 * String helpers built from a few shared pieces: both printf-style functions go through one
 * formatter, the byte-removing functions through one filter, and removal from a list through a
 * cursor search followed by an erase. Much of the code treats the first NUL as the end of a text,
 * even in a std::string that holds more. The cursor borrows its list and search text, so both must
 * outlive it.
 */
#include "CORE/CoreStdString.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CORE/mMD5.h"

namespace {

const size_t kFormatBufferSize = 32000;

// Formats into a buffer of the call's own; a longer result is formatted again
// into a block of its size.
void appendFormatted(std::string& target, const char* format, va_list args) {
    // Output is collected here or in a separate block before the target changes, so the target's
    // own text may be one of the arguments.
    char buffer[kFormatBufferSize];
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (length > 0) {
        // The length excludes the terminator: 31999 characters still fit, 32000 take the second
        // pass. An empty result or a negative error code appends nothing.
        if (static_cast<size_t>(length) < sizeof buffer) {
            target.append(buffer, static_cast<size_t>(length));
        } else {
            std::string whole(static_cast<size_t>(length) + 1, '\0');
            std::vsnprintf(whole.data(), whole.size(), format, again);
            whole.resize(static_cast<size_t>(length));
            target += whole;
        }
    }
    va_end(again);
}

template <typename Keep>
void keepBytes(std::string& text, Keep keep) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        if (keep(c)) kept.push_back(c);
    }
    text.swap(kept);
}

}  // namespace

// Going through c_str() drops whatever follows the first NUL.
std::string copyString(std::string text) { return std::string(text.c_str()); }

bool stringEquals(const std::string& first, const std::string& second) {
    return std::strcmp(first.c_str(), second.c_str()) == 0;
}

bool stringEqualsText(const std::string& text, const char* other) {
    // A null text equals nothing, not even an empty string.
    return other && std::strcmp(text.c_str(), other) == 0;
}

void appendFormat(std::string& target, const char* format, ...) {
    va_list args;
    va_start(args, format);
    appendFormatted(target, format, args);
    va_end(args);
}

std::string formatString(const char* format, ...) {
    std::string result;
    va_list args;
    va_start(args, format);
    appendFormatted(result, format, args);
    va_end(args);
    return result;
}

void toUpperCase(std::string& text) {
    // The cast matters for bytes above 0x7F: as negative char values they would be outside the
    // range toupper accepts.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void toLowerCase(std::string& text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool endsWithChar(const std::string& text, char c) { return !text.empty() && text.back() == c; }

void removeCharacter(std::string& text, char c) {
    keepBytes(text, [c](char b) { return b != c; });
}

void removeVowels(std::string& text) {
    static const char vowels[] = {'a', 'e', 'i', 'o', 'u', '\xE4', '\xFC', '\xF6'};
    // The table has no terminator, so its size bounds the search. Upper-case vowels are not in it
    // and stay.
    keepBytes(text, [](char b) { return std::memchr(vowels, b, sizeof vowels) == nullptr; });
}

void md5HexOfString(const std::string& text, char out[33]) { md5HexOfTextInto(text.c_str(), out); }

std::vector<std::string> stringsToVector(const char* const* texts, int32_t count) {
    std::vector<std::string> list;
    for (int32_t i = 0; texts && i < count; ++i) list.emplace_back(texts[i] ? texts[i] : "");
    return list;
}

void appendFormattedLine(std::vector<std::string>& list, const char* text) { list.emplace_back(text ? text : ""); }

// Each call resumes at index and leaves it one past the match, so repeated calls walk through all
// matches. Searching "b" in {"ab", "b", "abc"} finds 0, 1 and 2 and then returns false; an exact
// search finds just 1. A negative or too large index returns false with the outputs reset. An
// empty search text is contained in every element.
bool StringListCursor::findNext(std::string* found, int32_t* foundIndex, bool exact) {
    if (found) found->clear();
    if (foundIndex) *foundIndex = -1;
    const char* searched = text ? text : "";
    const size_t searchedLength = std::strlen(searched);
    bool matched = false;
    while (!matched && index >= 0 && static_cast<size_t>(index) < list.size()) {
        const std::string& element = list[static_cast<size_t>(index)];
        // Comparing sizes first keeps an element that merely begins with the text from counting as
        // equal.
        matched = exact ? (element.size() == searchedLength && element.compare(0, searchedLength, searched) == 0)
                        : element.find(searched, 0, searchedLength) != std::string::npos;
        if (matched) {
            if (found) *found = element.c_str();
            if (foundIndex) *foundIndex = index;
        }
        ++index;
    }
    return matched;
}

void removeFirstMatch(std::vector<std::string>& list, const char* text) {
    StringListCursor cursor(list, text);
    int32_t found = -1;
    // The reported position is used because the cursor's own index has already moved past the
    // match.
    if (cursor.findNext(nullptr, &found, true)) eraseStringAt(list, found);
}

void removeFirstMatch(std::vector<std::string>& list, const std::string& text) { removeFirstMatch(list, text.c_str()); }

void eraseStringAt(std::vector<std::string>& list, int32_t index) {
    if (index >= 0 && static_cast<size_t>(index) < list.size()) list.erase(list.begin() + index);
}
