// The files of one folder that match a pattern "*.<extension>" (extensions
// compared without regard to case; "*.*" takes every file) and its subfolders,
// and the small file helpers of the fingerprint code. Paths are UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Tonematch {

void assignText(std::string& string, const char* text);

class CFileList {
public:
    // flags bit 0: file names without their extension.
    CFileList(const char* folder, const char* pattern, int32_t flags);

    // Empties both lists and scans again.
    void rescan();
    // The folder the next scan lists.
    void setFolder(const char* folder) { assignText(m_folder, folder ? folder : ""); }
    const std::vector<std::string>& getFiles() const { return m_files; }
    const std::vector<std::string>& getFolders() const { return m_folders; }
    const std::string& getFolder() const { return m_folder; }

private:
    std::string m_folder;
    std::string m_pattern;
    std::string m_extension;  // with its '.', upper-cased
    bool m_allFiles;
    std::vector<std::string> m_files;
    std::vector<std::string> m_folders;  // without the leading '/'
    int32_t m_flags;
};

// The path names an existing file or folder.
bool fileExistsUtf8(const char* path);
// Reads up to size bytes into buffer: 0, 4 for a null buffer, -1 when the
// file cannot be opened. bytesRead, when given, receives the count read.
int32_t readWholeFileCore(const char* path, void* buffer, int64_t size, int64_t* bytesRead = nullptr);
// False exactly when the string's bytes equal the text's.
bool textDiffers(const std::string& string, const char* text);
void assignText(std::string& string, const char* text);

}  // namespace Tonematch
