// Path text: separators, path parts, extension tests, file-name characters and
// folder creation. Paths are UTF-8; both '/' and '\' are accepted as separators.
//
// Path parts of a text:
//   drive      the first two characters when the second is ':'
//   name part  after the drive, up to the end or to the first ':' after the drive
//   folder     the name part up to and including its last '/' or '\'
//   extension  from the last '.' after the folder to the end of the whole text;
//              without one, when the name part ends at a ':', that ':' and the rest
//   title      between the folder and the extension (or the end of the name part)
//
// Operations that return text without a caller's buffer use a buffer of their
// own for each thread, valid until the thread's next call of the same operation.
// Titles, extensions and folder parts hold at most kPathPartLength characters;
// longer parts are cut.
#pragma once
#include <cstdint>
#include <string>

constexpr int kPathPartLength = 255;
constexpr int kSlashBufferLength = 2047;

// Mode 2 turns every '\' into '/', any other mode every '/' into '\'. Without an
// output the copy goes into a buffer of the operation (cut to 2047 characters);
// a given output must hold the text. A null text gives null.
char* convertSlashes(int mode, const char* text, char* output);
// The same in place on a string, which is cut to its first 2047 characters.
void convertSlashesString(int mode, std::string& text);
void toSlashes(char* text);
void toBackslashes(char* text);
// Appends '/' unless the text ends with '/' or '\'; an empty text becomes "/".
// The buffer must have room for one more character.
void ensureTrailingSlash(char* text);
void ensureTrailingSlashString(std::string& text);

// Every output may be null; each must hold kPathPartLength + 1 bytes. Without a
// drive output the drive stays at the front of the folder.
void splitPath(const char* path, char* drive, char* folder, char* title, char* extension);
const char* getFileTitle(const char* path);
const char* getFileExtension(const char* path);
// The drive followed by the folder.
const char* getFolderPath(const char* path);
// With a null output these use a buffer of their own; an output must hold
// kPathPartLength + 1 bytes.
char* getFileTitleInto(const char* path, char* output);
char* getFileExtensionInto(const char* path, char* output);
char* getFolderPathInto(const char* path, char* output);
std::string getFolderPathString(const char* path);
std::string getFileExtensionString(const char* path);
// Title and extension of what follows the last '/' and then the last '\'.
std::string getFileNameString(const char* path);

// The path's extension equals the given one (dot included), A to Z in any case.
bool hasExtension(const char* path, const char* extension);
// The list holds extensions separated by '|' ("wav|aif"); a leading '.' is
// dropped on both sides and letter case ignored.
bool hasExtensionInList(const char* path, const char* list);

// False for the characters of ^:*."",/\[];|=<> .
bool isValidFileNameChar(char c);
// The text without its forbidden characters.
std::string sanitizeFileName(const char* text);

// Separators unified, "//" folded, "/.." applied, a trailing separator added, then
// every '/' turned into '\': "a\\b/../c" gives "a\c\".
void normalizePath(std::string& path);
// The path after as many characters as the base has when the base occurs in it
// ('\' read as '/', the first 1023 bytes of each); otherwise the whole path.
std::string relativePath(const char* base, const char* path);
void toUpperInPlace(char* text);
// Replaces the first number that strtol reads with a value other than 0 (with the
// blanks strtol skips in front of it) by the given number. Null when there is
// none; the output must hold the text and 11 more bytes.
char* replaceNumber(char* output, const char* text, int number);
char* replaceNumberInPlace(char* text, int number);

// Create every folder along a path (the first 1023 bytes), passing over folders
// that exist or cannot be made. createDirectoryPath leaves out what follows the
// last separator (a file name); the other two create it as well.
void createDirectoryPath(const char* path);
bool createDirectoryPathCore(const char* path);
void createFolderTree(const char* path);
