// Small helpers over std::string and lists of strings. All work byte by byte
// in the "C" locale.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The bytes up to the first NUL.
std::string copyString(std::string text);
// Byte-for-byte equality up to and including the first NUL.
bool stringEquals(const std::string& first, const std::string& second);
bool stringEqualsText(const std::string& text, const char* other);

// printf-style formatting; a result of any length is kept whole.
void appendFormat(std::string& target, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

void toUpperCase(std::string& text);
void toLowerCase(std::string& text);
bool endsWithChar(const std::string& text, char c);
void removeCharacter(std::string& text, char c);
// Removes the bytes of "aeiou" and the Latin-1 bytes of a, u, o with diaeresis.
void removeVowels(std::string& text);

// The MD5 digest of the text up to its first NUL as 32 hexadecimal characters and a NUL.
void md5HexOfString(const std::string& text, char out[33]);

// One element per text; a null text gives an empty element.
std::vector<std::string> stringsToVector(const char* const* texts, int32_t count);
void appendFormattedLine(std::vector<std::string>& list, const char* text);

// Search position over a borrowed list and a borrowed search text.
struct StringListCursor {
    StringListCursor(const std::vector<std::string>& searched, const char* searchText, int32_t start = 0)
        : index(start), list(searched), text(searchText) {}

    // Finds the next element equal to the text (exact) or containing it.
    bool findNext(std::string* found, int32_t* foundIndex, bool exact);

    int32_t index;
    const std::vector<std::string>& list;
    const char* text;
};

void removeFirstMatch(std::vector<std::string>& list, const std::string& text);
void removeFirstMatch(std::vector<std::string>& list, const char* text);
// An index outside the list does nothing.
void eraseStringAt(std::vector<std::string>& list, int32_t index);
