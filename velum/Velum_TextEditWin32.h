// The Win32 in-place text field: an "EDIT" child of the frame window over a text edit.
#pragma once
#include <string>

#include <windows.h>

#include "velum/IOSTextEdit.h"

namespace Velum {

class Velum_TextEditWin32 : public IOSTextEdit {
public:
    static constexpr int32_t kTypedLimit = 255;
    static constexpr int32_t kSetTextLimit = 1023;

    Velum_TextEditWin32(HWND parent, ITextEditCallback* callback);
    ~Velum_TextEditWin32() override;
    Velum_TextEditWin32(const Velum_TextEditWin32&) = delete;
    Velum_TextEditWin32& operator=(const Velum_TextEditWin32&) = delete;

    const char* getText() override;
    bool setText(const char* text) override;
    bool reserved() override { return false; }
    int32_t onKeyDown(const CKeyCode& key) override;
    int32_t onKeyUp(const CKeyCode& key) override;

    HWND getWindow() const { return window_; }
    ITextEditCallback* getCallback() const { return callback_; }
    HBRUSH getBackBrush() const { return backBrush_; }

    // The frame window's answer to WM_CTLCOLOREDIT; false when the field is not a text edit's.
    static bool handleColorMessage(HWND field, HDC dc, LRESULT& answer);

private:
    static LRESULT CALLBACK textEditWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    int32_t sendKey(UINT message, const CKeyCode& key);

    ITextEditCallback* callback_;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    HBRUSH backBrush_ = nullptr;
    WNDPROC previousProc_ = nullptr;
    std::string textCache_;
};

// A toolkit virtual key to the Windows key; 0 for keys outside the field's table.
UINT textEditWindowsKey(uint8_t virt);

// How many of the first `limit` units to keep so that no surrogate pair is split.
size_t wideUnitsToKeep(const WCHAR* text, size_t limit);

}  // namespace Velum
