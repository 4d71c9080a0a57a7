// The Win32 child window that shows one frame and turns window messages into frame events.
#pragma once
#include <cstdint>
#include <windows.h>

#include "velum/IFrame.h"

namespace Velum {

class CFrameWin32 : public IFrame {
public:
    // Always answers an object, also when no window could be created.
    static CFrameWin32* create(CFrame* frame, const CRect& rect, HWND parent);

    int32_t getPosition(CPoint& out) override;
    int32_t setSize(const CRect& size) override;
    int32_t getSize(CRect& out) override;
    int32_t getCurrentMouseLocation(CPoint& out) override;
    int32_t getCurrentMouseButtons(CMouseButtons& out) override;
    int32_t setCursor(int32_t type) override;
    int32_t invalidRect(const CRect& rect) override;
    IOSTextEdit* createTextEdit(CFrame* frame, ITextEditCallback* callback) override;
    IOSOptionMenu* createOptionMenu(CFrame* frame) override;
    HWND getWindowHandle() override { return window_; }
    void drawFrame() override;

    CFrame* getFrame() const { return frame_; }
    const WCHAR* getClassName() const { return className_; }

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    CFrameWin32(CFrame* frame, const CRect& rect, HWND parent);
    ~CFrameWin32() override;

private:
    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleKey(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    CPoint framePoint(LPARAM lParam) const;

    CFrame* frame_;
    HWND parentWindow_;
    HWND window_ = nullptr;
    WCHAR className_[256] = {};
    bool buttonsSwapped_ = false;
    bool trackingLeave_ = false;
    CRect currentRect_;
    CRect initialRect_;
};

// Windows virtual-key code to the toolkit's key code; 0 for keys without one.
uint8_t translateVirtualKey(WPARAM windowsKey);

}  // namespace Velum
