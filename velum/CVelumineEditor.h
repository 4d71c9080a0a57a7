// The toolkit's editor object: opens and closes the frame on the host's window and
// passes edit gestures between the controls and the plug-in object.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#include "CORE/CoreThreads.h"
#include "velum/VelumTypes.h"

#include "halyard/PluginEditor.h"

namespace Halyard {
class ParameterProperty;
class HalyardOS;
}  // namespace Halyard

namespace Velum {

class CBitmap;
class CFrame;

using Halyard::HalyardOS;
using Halyard::ParameterProperty;

class CVelumineEditor : public Halyard::IPluginEditor {
public:
    explicit CVelumineEditor(HalyardOS* plugin);
    ~CVelumineEditor() override;
    CVelumineEditor(const CVelumineEditor&) = delete;
    CVelumineEditor& operator=(const CVelumineEditor&) = delete;

    virtual void reserved0() {}
    virtual bool getRect(CRect** out);
    virtual bool open(void* parentWindow);
    virtual void close();
    void idle() override;
    virtual void redrawRect(const CRect* rect);
    virtual bool onKeyDown(const CKeyCode& key);
    virtual bool onKeyUp(const CKeyCode& key);
    virtual bool onWheel(float distance);
    virtual void onIdle() {}
    virtual void reserved1() {}
    virtual void beginEdit(ParameterProperty* parameter);
    virtual void endEdit(ParameterProperty* parameter);
    virtual void performEdit(ParameterProperty* parameter);
    virtual bool setSize(int32_t width, int32_t height);
    virtual void frameCreated(CFrame*) {}
    virtual void setBackground(CBitmap* bitmap);
    virtual CFrame* createFrame(const CRect& rect, void* parentWindow, CVelumineEditor* editor);
    // Any thread.
    bool isOpen() override;

    // What the bindings call: the toolkit calls above.
    bool hasWindow() override { return true; }
    bool getEditorRect(Halyard::EditorRect& rect) override;
    bool openEditor(void* parent) override { return open(parent); }
    void closeEditor() override { close(); }
    bool editorKey(bool down, const Halyard::EditorKey& key) override;
    bool editorWheel(float distance) override { return onWheel(distance); }
    // True on the thread that opened the editor last: the host's GUI thread.
    bool onGuiThread() const { return guiThread_.load(std::memory_order_acquire) == std::this_thread::get_id(); }

    float getTempo() const;
    CFrame* getFrame() const { return frame_; }
    HalyardOS* getPlugin() const { return plugin_; }
    void setEditorRect(const CRect& rect) { rect_ = rect; }
    double getScaleFactor() const { return scale_; }

    // Changes the value in place and writes it to out as well.
    void windowToFramePoint(CPoint& point, CPoint& out) const;
    void windowToFrameRect(CRect& rect, CRect& out) const;
    void frameToWindowPoint(CPoint& point, CPoint& out) const;
    void frameToWindowRect(CRect& rect, CRect& out) const;

    // A message shown once at the first idle more than a second after open.
    void setPendingMessage(const char* caption, const char* text);
    bool isMessagePending() const { return messagePending_; }

    // Window handlers bracket their work with these; a close inside releases the frame
    // and its window only when the outermost one leaves.
    void enterHandler() { ++handlerDepth_; }
    void leaveHandler();

protected:
    CRect scaledRect_;
    CRect rect_;
    CFrame* frame_ = nullptr;
    void* parentWindow_ = nullptr;
    bool messagePending_ = false;
    char messageCaption_[256] = {};
    char messageText_[2048] = {};
    HalyardOS* plugin_;
    uint64_t openTime_ = 0;
    CCriticalSection lock_;
    std::atomic<bool> open_{false};
    std::atomic<std::thread::id> guiThread_{std::this_thread::get_id()};
    double scale_ = 1.0;

private:
    void clearMessage();
    // Depth of running idle ticks and handlers; a close inside one defers freeing the frame.
    int32_t handlerDepth_ = 0;
    CFrame* deferredFrame_ = nullptr;
};

}  // namespace Velum
