// Typed and chosen text from outside: arbitrary UTF-16 (lone surrogates, NUL units,
// more than a buffer holds) as file dialog results, with arbitrary UTF-8 as the
// default file name, through CFileSelector::run; and the same units typed into the
// in-place field of a value edit, read back with getText and committed with Return
// or dropped by a focus loss.
//
// Input: byte 0 flags (bits 0-1 dialog: 0 save, 1 open, 2 folder, 3 a cancel;
// bit 2 run a second time after the first answer; bit 3 type into a value edit,
// bit 4 of a text parameter, bit 5 leave by focus loss instead of Return), byte 1
// length n of the default file name, n bytes of it, then the rest as little-endian
// UTF-16 units.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "halyard/ParameterProperty.h"
#include "tests/velum/frame_fixtures.h"
#include "velum/CFileSelector.h"
#include "velum/CTextEdit.h"
#include "velum/Velum_TextEditWin32.h"

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "text_entry: %s\n", what);
        std::abort();
    }
}

bool isUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

void runOnce(Velum::CFileSelector& selector, int dialog, const std::u16string& path) {
    static const char* const kinds[] = {"save-file", "open-file", "folder"};
    const int mode = dialog == 3 ? Velum::CFileSelector::kOpen : dialog;
    if (dialog == 3)
        qor_platform::scriptFileDialogCancel("open-file");
    else
        qor_platform::scriptFileDialogPath(kinds[dialog], path);
    const bool chosen = selector.run(mode);
    const auto files = selector.getSelectedFiles();
    check(chosen == (files.size() == 1), "a choice gives exactly one path");
    if (!chosen) {
        check(files.empty(), "a failed run leaves no path");
        return;
    }
    const size_t units = path.find(u'\0') == std::u16string::npos ? path.size() : path.find(u'\0');
    check(units < MAX_PATH, "a path longer than the buffer was accepted");
    check(files[0].size() <= 3 * units, "more than three bytes per unit");
    check(isUtf8(files[0]), "the chosen path is not UTF-8");
}

void typeIntoEdit(const std::u16string& units, bool textParameter, bool byFocusLoss) {
    char stored[256] = "start";
    Halyard::ParameterProperty p;
    p.setDisplayType(textParameter ? 11 : 1);
    if (textParameter) {
        p.userData = stored;
        p.setUserDataCapacity(sizeof stored);
    }
    velum_test::WindowedFrame f;
    Velum::Velum_TextEdit::CInfo info;
    info.size = Velum::CRect(10, 10, 60, 30);
    info.parameter = &p;
    info.mouseEnabled = true;
    auto* edit = static_cast<Velum::Velum_TextEdit*>(info.createObject());
    f.frame->addView(edit);
    Velum::CPoint where(20, 20);
    edit->onMouseDown(where, Velum::kLButton | Velum::kDoubleClick);
    auto* field = static_cast<Velum::Velum_TextEditWin32*>(edit->getOpenEditor());
    check(field && field->getWindow(), "no field opened");
    HWND window = field->getWindow();
    qor_platform::typeText(window, units);
    const std::string typed = field->getText();
    check(typed.size() <= 3 * 255, "the field holds more than 255 units");
    check(isUtf8(typed), "the field's text is not UTF-8");
    if (byFocusLoss)
        SetFocus(f.window());
    else
        SendMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
    check(!IsWindow(window) && !edit->isEditing(), "the field outlived the edit's focus");
    check(std::strlen(edit->getText()) <= 255, "the edit's text overran");
    if (textParameter) check(std::strlen(stored) < sizeof stored, "the text parameter overran");
    f.frame->removeView(edit, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int dialog = data[0] & 3;
    const bool twice = (data[0] & 4) != 0;
    size_t n = data[1];
    if (n > size - 2) n = size - 2;
    const std::string defaultName(reinterpret_cast<const char*>(data + 2), n);
    std::u16string path;
    for (size_t i = 2 + n; i + 1 < size; i += 2) path += static_cast<char16_t>(data[i] | (data[i + 1] << 8));

    qor_platform::resetFileDialogs();
    Velum::CFileSelector selector(nullptr);
    selector.addFileType(Velum::fileTypeRecordCreate("Insert FX Preset", "fxPreset", "fxPreset"));
    selector.setDefaultFileName(defaultName.c_str());
    selector.setInitialDirectory(defaultName.c_str(), false);
    runOnce(selector, dialog, path);
    if (twice) runOnce(selector, dialog, path.substr(path.size() / 2));
    if (data[0] & 8) typeIntoEdit(path, (data[0] & 16) != 0, (data[0] & 32) != 0);
    for (const auto& r : qor_platform::fileDialogRecords())
        check(r.fileName.size() < MAX_PATH, "the default name overran the file buffer");
    qor_platform::resetFileDialogs();
    return 0;
}
