// Special folders by code and the module's own location. Results are UTF-8 with
// '/' separators; special folders end with '/' and then the sub-folder, if any.
#pragma once

// Codes: 0 the user's desktop, 1 the common program files of 32-bit programs,
// 2 the common documents, 3 the common application data; any other gives "".
enum {
    kSpecialFolderDesktop = 0,
    kSpecialFolderProgramFilesX86 = 1,
    kSpecialFolderCommonDocuments = 2,
    kSpecialFolderCommonAppData = 3,
};

// Capacity of every result buffer here, terminator included; a longer result is cut.
constexpr int kSpecialFolderCapacity = 1024;

// Writes the folder (empty when it cannot be found, the sub-folder then left out).
void getSpecialFolderPath(char* output, int code, const char* subFolder);
// The same into the output, or into a buffer of its own (one per thread) when the
// output is null.
char* getSpecialFolder(char* output, int code, const char* subFolder);
void getSpecialFolderInto(char* output, int code, const char* subFolder);

// The module file's full path, and its folder without a trailing '/'.
void getModulePath(char* output);
void getModuleFolder(char* output);
