// The platform window of a frame: position, size, mouse state, cursor, invalidation and idle drawing.
#pragma once
#include <cstdint>

#include <windows.h>

#include "velum/CBaseObject.h"
#include "velum/VelumTypes.h"

namespace Velum {

class CFrame;
class ITextEditCallback;
class IOSTextEdit;
class IOSOptionMenu;

class IFrame : public CBaseObject {
public:
    // The int32 answers are 1 for success; only getCurrentMouseLocation answers 0 (no window).
    virtual int32_t getPosition(CPoint& out) = 0;
    virtual int32_t setSize(const CRect& size) = 0;
    virtual int32_t getSize(CRect& out) = 0;
    virtual int32_t getCurrentMouseLocation(CPoint& out) = 0;
    virtual int32_t getCurrentMouseButtons(CMouseButtons& out) = 0;
    virtual int32_t setCursor(int32_t type) = 0;
    virtual int32_t invalidRect(const CRect& rect) = 0;
    virtual IOSTextEdit* createTextEdit(CFrame* frame, ITextEditCallback* callback) = 0;
    virtual IOSOptionMenu* createOptionMenu(CFrame* frame) = 0;
    virtual HWND getWindowHandle() = 0;
    virtual void drawFrame() = 0;
};

}  // namespace Velum
