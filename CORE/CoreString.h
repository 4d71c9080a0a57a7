// Fixed-capacity strings and byte-string algorithms. Every function here works
// on single bytes in the "C" locale; UTF-8 sequences are not interpreted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace Core {

// A text of bounded length handed back by an operation.
class IString {
public:
    virtual void assign(const char* text) = 0;
    virtual char* getBuffer() = 0;

protected:
    ~IString() = default;
};

// A string over a buffer owned by its creator. The buffer always holds a
// terminated text of at most capacity - 1 bytes.
class CString : public IString {
public:
    CString(char* buffer, int32_t capacity) : m_buffer(buffer), m_capacity(capacity) {}

    void assign(const char* text) override;
    char* getBuffer() override { return m_buffer; }
    const char* getBuffer() const { return m_buffer; }
    int32_t getCapacity() const { return m_capacity; }

    // strncmp over at most capacity - 1 bytes; 0 means equal.
    int32_t compare(const char* text) const;
    // strncpy with a count of capacity - 1: no terminator for a full text.
    void copyTo(char* destination) const;
    void toUpper();
    void toLower();
    // Every occurrence of from becomes to; a result that does not fit is cut.
    void replace(const char* from, const char* to);
    // Drops blanks and lower-case vowels until the text fits maxLength.
    void shorten(int32_t maxLength);

protected:
    CString(const CString&) = default;
    CString& operator=(const CString&) = default;

private:
    char* m_buffer;
    int32_t m_capacity;
};

// A CString that carries its own buffer of N bytes; a new one is empty.
template <int N>
class CStringBufferd : public CString {
    static_assert(N > 0, "a string buffer needs room for its terminator");

public:
    CStringBufferd() : CString(m_storage, N) { m_storage[0] = 0; }
    CStringBufferd(const CStringBufferd& other) : CString(m_storage, N) {
        m_storage[0] = 0;
        assign(other.m_storage);
    }
    CStringBufferd& operator=(const CStringBufferd& other) {
        if (this != &other) assign(other.m_storage);
        return *this;
    }

private:
    char m_storage[N];
};

}  // namespace Core

// Walks a text token by token.
class CStringTokenizer {
public:
    CStringTokenizer() = default;
    explicit CStringTokenizer(std::string source) : text(std::move(source)) {}

    // Takes the bytes from start up to the next delimiter byte as the token.
    // Returns false once start is at or past the end of the text.
    bool next(size_t start, const char* delimiters);

    std::string text;
    std::string token;
    size_t position = 0;
};

// First differing bytes, first minus second (signed); 0 for an empty first
// text, a null second text, and a first text equal to or a prefix of the second.
int32_t compareText(const char* first, const char* second);
bool isGreaterThan(std::string first, std::string second);
bool isLessThan(std::string first, std::string second);

// Natural order by digit and non-digit chunks; exactly -1, 0 or 1.
int naturalCompare(const std::string& first, const std::string& second);
int naturalCompareNoCase(const std::string& first, const std::string& second);

// Natural order by a character walk; negative, 0 or positive.
int32_t compareNumeric(const char* firstBegin, const char* firstEnd, const char* secondBegin, const char* secondEnd);
int32_t compareNumeric(const std::string& first, const std::string& second);
int32_t compareNumeric(const char* first, const char* second);
int32_t compareNumericNoCase(const char* firstBegin, const char* firstEnd, const char* secondBegin,
                             const char* secondEnd);
int32_t compareNumericNoCase(const std::string& first, const std::string& second);
int32_t compareNumericNoCase(const char* first, const char* second);

int32_t compareNoCase(const std::string& first, const std::string& second);
int32_t compareNoCase(const std::string& first, const std::string& second, int32_t count);

std::string toUpperCopy(const std::string& text);
std::string toUpperCopy(std::string&& text);
std::string toLowerCopy(const std::string& text);
std::string toLowerCopy(std::string&& text);

// Replaces every occurrence of from. A shorter to is searched again with the
// text around it, as if from the start, so no occurrence is left; a to as long
// or longer is skipped and the search goes on after it. An empty from, equal
// texts, or a to that contains from leave the text unchanged.
void replaceAll(std::string& text, const char* from, const char* to);
// replaceAll on a NUL-terminated buffer of bufferSize bytes (<= 0: the text's
// own length plus one); a result that does not fit is cut.
void replaceInBuffer(char* buffer, const char* from, const char* to, int32_t bufferSize);

void replaceChar(std::string& text, char from, char to);
void replaceChar(char* text, char from, char to);

// Removes the bytes of set, walking the set once per position.
void removeChars(std::string& text, const char* set);
void removeChars(char* text, const char* set);

// Drops blanks, lower-case vowels and the Latin-1 bytes of a, u, o with
// diaeresis from the left until the text is at most maxLength bytes.
void shortenString(std::string& text, int32_t maxLength);
// The same with the table " aeiou" on a NUL-terminated buffer.
void shortenBuffer(char* text, int32_t maxLength);

bool containsText(const std::string& text, const char* part);

std::string makeFormattedString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The run of decimal digits at the start of text; wraps modulo 2^64.
int64_t parseDecimal(const char* text);

// Index of the first entry equal to name (with case), or -1.
int32_t indexOfName(const char* name, const char* const* names, int32_t count);
