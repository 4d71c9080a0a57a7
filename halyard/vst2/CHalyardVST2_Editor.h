// The editor window the VST2 binding gives the host: a plain child window in
// the host's editor window, on which the plug-in object's editor is opened.
#pragma once
#include <cstdint>

#include <windows.h>
#include <vst2/audioeffectx.h>

#include "halyard/PluginEditor.h"

class CHalyardVST2_Editor : public AEffEditor {
public:
    static constexpr int32_t kClassNameSize = 64;

    CHalyardVST2_Editor(AudioEffect* effect, Halyard::IPluginEditor* editor);
    ~CHalyardVST2_Editor() override;
    CHalyardVST2_Editor(const CHalyardVST2_Editor&) = delete;
    CHalyardVST2_Editor& operator=(const CHalyardVST2_Editor&) = delete;

    // An editor window for the plug-in object's editor; null when that has no
    // window to show.
    static CHalyardVST2_Editor* create(AudioEffect* effect, Halyard::IPluginEditor* editor);

    bool getRect(ERect** rect) override;
    bool open(void* parent) override;
    void close() override;
    void idle() override;
    bool onKeyDown(VstKeyCode& key) override;
    bool onKeyUp(VstKeyCode& key) override;
    bool onWheel(float distance) override;
    // Draws the frame when one is set; none ever is.
    virtual void draw(ERect* rect);

    // The wheel of a vendor-specific host call, straight to the editor.
    bool wheel(float distance);

    HWND getChildWindow() const { return m_child; }
    const WCHAR* getClassName() const { return m_className; }
    // The Win32 error of the last child window that could not be made; 0 when none failed.
    DWORD getLastOpenError() const { return m_openError; }

private:
    Halyard::IPluginEditor* m_editor;
    ERect m_hostRect{};
    HWND m_parent = nullptr;
    HWND m_child = nullptr;
    bool m_registered = false;
    WNDCLASSW m_class{};
    ATOM m_atom = 0;
    HINSTANCE m_instance = nullptr;
    WCHAR m_className[kClassNameSize] = {};
    Halyard::EditorRect m_editorRect{};
    DWORD m_openError = 0;
};
