// Small helpers on NUL-terminated byte texts, on files and folders named by a
// printf-style path format, and on the current user's account. Text helpers
// change the text in place and return it. A formatted path that does not fit
// its area (259 bytes for the tree helpers, 519 for the others) or 259 UTF-16
// units is refused: the helper answers its failure value.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Starts at 5381; hash = hash * 33 + tolower(byte), modulo 2^32.
uint32_t hashTextNoCase(const char* text);
// Null gives null.
char* backslashesToSlashes(char* text);
// Every byte found in the set becomes '_'.
char* replaceAnyOf(char* text, const char* set);
char* toUpperText(char* text);
char* toLowerText(char* text);
char* replaceCharacterInText(char* text, char from, char to);
// The n-th (n >= 1) occurrence of c, or null.
const char* findNthChar(const char* text, char c, int n);
// Copies up to the stop character or the end, turning from into to; answers the
// position after the stop character (or of the terminator). With a null text or
// output nothing is copied and the text is answered.
const char* copyUntil(char* output, const char* text, char stop, char from, char to);
// Letter case ignored; only the first 255 bytes of text and pattern count.
// Positions are within the caller's text.
const char* findNoCase(const char* text, const char* pattern);
const char* findLastNoCase(const char* text, const char* pattern);
// Leading decimal digits, modulo 2^32; 0 without a leading digit.
uint32_t parseUnsigned(const char* text);
// Hex digits of the whole text (any letter case); every other byte is skipped.
uint32_t parseHex(const char* text);
// Ends text (length bytes long) at its last whole UTF-8 character.
void cutAtCharacterBoundary(char* text, size_t length);
// Copies text into a buffer of size bytes (size >= 1), cut at a character.
void copyTextInto(char* buffer, size_t size, const char* text);
// printf-style into a buffer of size bytes (size >= 1); a text that does not fit
// is cut at a character and the answer is false.
bool formatTextInto(char* buffer, size_t size, const char* format, va_list args);
// "en", "de" or "ja" by the user's language, "en" for any other; output holds 3 bytes.
char* getUserLanguageCode(char* output);

// 1 when made, 0 otherwise (also when it exists).
int32_t createDirectory(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Makes every folder along the path; the result of making the whole path.
int32_t createDirectoryTree(const char* format, ...) __attribute__((format(printf, 1, 2)));
int32_t deleteFile(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Removes an empty folder.
int32_t removeDirectory(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Deletes the folder with everything in it, hidden entries included; the result
// of removing the folder itself.
int32_t deleteDirectoryTree(const char* format, ...) __attribute__((format(printf, 1, 2)));
// mode 0 exists, 2 write, 4 read, 6 both: 0 when permitted, -1 otherwise.
int32_t fileAccess(const char* format, int mode, ...) __attribute__((format(printf, 1, 3)));
// Seconds since 1970 of the last write; 0 when the file cannot be examined.
int64_t getFileModificationTime(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Bits 8 exists, 4 read, 2 write, 1 execute for the effective user; 0 when missing.
int32_t getAccessRights(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the current user's account name (UTF-8, cut at a character to fit,
// empty when unknown) and answers whether the process is an administrator.
bool getUserNameAndAdmin(char* output, size_t outputSize = 256);
