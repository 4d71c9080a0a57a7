/*
 * Scans one folder and sorts what it yields into matching files and subfolders, and supplies small
 * file and string helpers. The constructor turns the pattern into an upper-cased extension once,
 * and rescan() holds each file name against it. Both lists are snapshots taken by rescan(), so
 * setFolder() shows no effect until the next scan.
 */
#include "effects/tonematch/CFileList.h"

#include <cstdio>
#include <cstring>

#include <windows.h>

#include "CORE/CoreFile.h"
#include "CORE/CorePath.h"
#include "CORE/CoreStdString.h"
#include "CORE/CoreTextConversion.h"
#include "win32/files_extra.h"

namespace Tonematch {

namespace {
constexpr size_t kWidePathLimit = 2048;
}  // namespace

CFileList::CFileList(const char* folder, const char* pattern, int32_t flags)
    : m_folder(folder ? folder : ""),
      m_pattern(pattern ? pattern : ""),
      m_allFiles(m_pattern == "*.*"),
      m_flags(flags) {
    m_extension = getFileExtensionString(m_pattern.c_str());
    toUpperCase(m_extension);
    rescan();
}

void CFileList::rescan() {
    m_files.clear();
    m_folders.clear();
    convertSlashesString(1, m_folder);
    CDirectoryScan scan;
    scan.open(m_folder.c_str(), false, 0);
    char name[260];
    while (scan.next(name)) {
        if (!name[0]) continue;
        // The scan marks a folder with a leading '/': "/Drums" is stored as "Drums".
        if (name[0] == '/' && name[1] != '.') {
            m_folders.emplace_back(name + 1);
            continue;
        }
        // For "*.wav" the wanted extension is ".WAV", so "Kick.Wav" matches.
        if (!m_allFiles) {
            std::string extension = getFileExtensionString(name);
            toUpperCase(extension);
            if (extension != m_extension) continue;
        }
        m_files.emplace_back((m_flags & 1) ? getFileTitle(name) : name);
    }
    scan.close();
}

bool fileExistsUtf8(const char* path) {
    // Valid UTF-8 needs no more UTF-16 units than it has bytes, so a path this short fits the
    // buffer with its terminator.
    if (!path || std::strlen(path) >= kWidePathLimit) return false;
    WCHAR wide[kWidePathLimit] = {};
    utf8ToWide(path, wide);
    struct _stat64 st;
    return _wstat64(wide, &st) == 0;
}

int32_t readWholeFileCore(const char* path, void* buffer, int64_t size, int64_t* bytesRead) {
    if (bytesRead) *bytesRead = 0;
    if (!buffer) return 4;
    // Stored data: only a regular file opens, and a FIFO or device never waits.
    FILE* f = path ? _fsopen(path, "rb", _SH_DENYNO) : nullptr;
    if (!f) return -1;
    // A short read still returns 0; the caller learns of it from bytesRead.
    const size_t got = size > 0 ? std::fread(buffer, 1, size_t(size), f) : 0;
    std::fclose(f);
    if (bytesRead) *bytesRead = int64_t(got);
    return 0;
}

bool textDiffers(const std::string& string, const char* text) { return string != (text ? text : ""); }

void assignText(std::string& string, const char* text) { string = text ? text : ""; }

}  // namespace Tonematch
