// The platform in-place text field and the interface through which it asks its text edit.
#pragma once
#include <cstdint>

#include "velum/VelumTypes.h"

namespace Velum {

class IOSTextEdit {
public:
    virtual ~IOSTextEdit() = default;
    // The current text as UTF-8.
    virtual const char* getText() = 0;
    virtual bool setText(const char* text) = 0;
    // No role of its own; the Win32 field answers false.
    virtual bool reserved() = 0;
    virtual int32_t onKeyDown(const CKeyCode&) { return 1; }
    virtual int32_t onKeyUp(const CKeyCode&) { return 1; }
};

class ITextEditCallback {
public:
    virtual void getBackColor(CColor& out) const = 0;
    virtual void getFontColor(CColor& out) const = 0;
    virtual double getFontSize() const = 0;
    virtual int32_t getHoriAlign() const = 0;
    virtual const char* getText() const = 0;
    virtual void getTextRect(CRect& out) const = 0;
    virtual void getVisibleRect(CRect& out) const = 0;
    virtual void getTextInset(CPoint& out) const = 0;
    // The field is done: commit when Return was pressed, else the typed text is dropped.
    virtual void textEditFinished(bool commit) = 0;
    virtual bool textEditKeyDown(const CKeyCode& key) = 0;
    virtual void frameToWindowRect(CRect& rect) const = 0;

protected:
    ~ITextEditCallback() = default;
};

}  // namespace Velum
