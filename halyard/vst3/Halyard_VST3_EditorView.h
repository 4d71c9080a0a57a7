// The VST 3 plug-in view that shows the plug-in object's editor.
#pragma once
#include <vst3/sdk.h>

namespace Halyard {

class IPluginEditor;

class Halyard_VST3;

// VST 2 modifier bits of the key record.
enum : uint8_t { kKeyModifierShift = 1, kKeyModifierAlternate = 2, kKeyModifierCommand = 4, kKeyModifierControl = 8 };

class Halyard_VST3_EditorView : public Steinberg::CPluginView {
public:
    // A view sized to the editor, holding a reference to the component and
    // listed by it; null without a plug-in object or editor.
    static Halyard_VST3_EditorView* create(Halyard_VST3* component);
    ~Halyard_VST3_EditorView() override;

    Steinberg::tresult isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult removed() override;
    Steinberg::tresult onWheel(float distance) override;
    Steinberg::tresult onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode, Steinberg::int16 modifiers) override;
    Steinberg::tresult onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode, Steinberg::int16 modifiers) override;
    Steinberg::tresult onFocus(Steinberg::TBool) override { return Steinberg::kResultFalse; }
    Steinberg::tresult canResize() override { return Steinberg::kResultFalse; }
    Steinberg::tresult checkSizeConstraint(Steinberg::ViewRect*) override { return Steinberg::kResultFalse; }

    // The component is going away from its plug-in object: closes an open editor.
    void closeEditor();
    // The editor this view opened; null while it shows none.
    IPluginEditor* getOpenEditor() const { return m_openEditor; }
    Halyard_VST3* getComponent() const { return m_component; }

private:
    Halyard_VST3_EditorView(Halyard_VST3* component, const Steinberg::ViewRect& rect);
    IPluginEditor* editor() const;
    Steinberg::tresult key(bool down, Steinberg::char16 key, Steinberg::int16 keyCode, Steinberg::int16 modifiers);

    void attachRunLoop();
    void detachRunLoop();

    class RunLoopClient;

    Halyard_VST3* m_component;
    IPluginEditor* m_openEditor = nullptr;
    // The host's run loop serves an editor on an X server (its events) and the
    // component's pump (its timer).
    Steinberg::Linux::IRunLoop* m_runLoop = nullptr;
    RunLoopClient* m_runLoopClient = nullptr;
    int m_eventFd = -1;
};

}  // namespace Halyard
