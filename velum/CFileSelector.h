// File open, file save and folder dialogs for an editor; chosen paths come back as UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

namespace Velum {

class CFrame;

struct CFileTypeRecord {
    std::string description;
    std::vector<std::string> extensions;
    std::vector<std::string> typeNames;

    // "" for an index outside the extensions.
    std::string getExtension(int32_t index) const;
};

CFileTypeRecord fileTypeRecordCreate(const char* description, const char* extension, const char* typeName);
// A record with `count` extensions, each also put into the type names.
CFileTypeRecord fileTypeRecordCreateMulti(const CFileTypeRecord& record, const char* description, int32_t count, ...);

class CFileSelector {
public:
    enum Mode : int32_t { kSave = 0, kOpen = 1, kFolder = 2 };

    explicit CFileSelector(CFrame* owner);
    virtual ~CFileSelector();

    void addFileType(const CFileTypeRecord& record);
    void setTitle(const char* text);
    void setDefaultFileName(const char* text);
    void setInitialDirectory(const char* path, bool force);
    // True when the user chose something; the chosen paths are replaced in every run.
    bool run(int32_t mode);
    std::vector<std::string> getSelectedFiles() const { return chosen_; }
    void clear();

    // The filter text of the file types with its embedded NULs, closed by a double NUL;
    // false when a type has no extension.
    bool buildFilter(std::u16string& out) const;
    const std::string& getCurrentFolder() const { return currentFolder_; }
    const std::string& getInitialDirectory() const { return initialFolder_; }

private:
    HWND ownerWindow() const;
    bool runFileDialog(int32_t mode);
    bool runFolderDialog();

    CFrame* owner_;
    std::vector<CFileTypeRecord> types_;
    std::vector<std::string> chosen_;
    std::string currentFolder_;
    std::string defaultFileName_;
    std::string initialFolder_;
    std::string title_;
    uint8_t forceInitialFolder_ = 1;
    uint8_t multiSelect_ = 0;
};

int CALLBACK browseForFolderCallback(HWND window, UINT message, LPARAM lParam, LPARAM selector);

}  // namespace Velum
