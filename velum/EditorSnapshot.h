// Editors shown on a headless host window and written out as pictures, for the
// snapshot tool and its tests. Modules register their editors by name.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Velum {

class CFrame;
class CVelumineEditor;

typedef CVelumineEditor* (*SnapshotEditorFactory)();
typedef void (*SnapshotEditorRelease)(CVelumineEditor* editor);

// A later registration of the same name replaces the earlier one. Without a
// release function an editor is deleted; with one, that function disposes of it
// (for an editor that its plug-in object owns).
void registerSnapshotEditor(const char* name, SnapshotEditorFactory create, SnapshotEditorRelease release = nullptr);
std::vector<std::string> snapshotEditorNames();
// A new editor of that name, null for an unknown name; hand it back to
// releaseSnapshotEditor with the same name.
CVelumineEditor* createSnapshotEditor(const char* name);
void releaseSnapshotEditor(const char* name, CVelumineEditor* editor);

// Opens the editor on a host window of its size, runs `opened` (audio an
// analyser shows, say), idles until nothing is dirty, then paints.
class EditorSnapshot {
public:
    explicit EditorSnapshot(CVelumineEditor* editor, const std::function<void()>& opened = {});
    ~EditorSnapshot();
    EditorSnapshot(const EditorSnapshot&) = delete;
    EditorSnapshot& operator=(const EditorSnapshot&) = delete;

    // False when the editor did not open or never came clean.
    bool ok() const { return ok_; }
    CFrame* frame() const;
    HWND window() const;
    // The window's painted pixels as 8-bit RGB, top row first.
    bool writePng(const char* path, std::string* error) const;

private:
    CVelumineEditor* editor_;
    HWND host_ = nullptr;
    bool ok_ = false;
};

// PNG bytes of 32-bit pixels (blue, green, red, alpha, top row first), alpha kept or dropped.
std::vector<uint8_t> encodePng(const uint8_t* bgra, int width, int height, bool withAlpha);

// The view the snapshot tool always offers: background, gradient, text and a bitmap.
CVelumineEditor* createSnapshotTestEditor();

}  // namespace Velum
