/*
 * Ties the plug-in object's editor to the view container of an AAX host. Initialize fetches the
 * plug-in object from the effect-parameters object, creating the container opens the editor in its
 * window, and deleting the container or destroying the GUI object closes it. The size goes to the
 * host on the first timer wakeup that finds a container, and the same timer pumps the effect's
 * deferred host calls.
 */
#include "halyard/aax/Halyard_AAX_Editor_Wrapper.h"

#include <new>

#include "halyard/aax/Halyard_AAX_Wrapper.h"
#include "halyard/PluginEditor.h"

void* createEffectGUI() {
    auto* gui = new (std::nothrow) Halyard_AAX_Editor_Wrapper;
    // The pointer travels as void*, so it must first become that of the AAX_CEffectGUI base.
    return gui ? static_cast<AAX_CEffectGUI*>(gui) : nullptr;
}

Halyard_AAX_Editor_Wrapper::Halyard_AAX_Editor_Wrapper() { Halyard_AAX_Wrapper::countObject(1); }

Halyard_AAX_Editor_Wrapper::~Halyard_AAX_Editor_Wrapper() {
    closeEditor();
    Halyard_AAX_Wrapper::countObject(-1);
}

void Halyard_AAX_Editor_Wrapper::closeEditor() {
    if (m_editor) {
        m_editor->closeEditor();
        m_editor = nullptr;
    }
    m_sizePending = true;
}

AAX_Result Halyard_AAX_Editor_Wrapper::Initialize(AAX_IController* controller) {
    const AAX_Result result = AAX_CEffectGUI::Initialize(controller);
    // For another kind of parameters object the cast gives null; m_plugin then stays null and
    // openEditor does nothing.
    if (auto* effect = dynamic_cast<Halyard_AAX_Wrapper*>(GetEffectParameters())) m_plugin = effect->getPlugin();
    return result;
}

AAX_Result Halyard_AAX_Editor_Wrapper::GetViewSize(AAX_Point* size) const {
    // With no open editor the caller's size is left as it was, and the result is still success.
    if (m_editor && size) {
        Halyard::EditorRect rect;
        if (m_editor->getEditorRect(rect)) {
            size->horz = static_cast<float>(rect.right - rect.left);
            size->vert = static_cast<float>(rect.bottom - rect.top);
        }
    }
    return AAX_SUCCESS;
}

AAX_Result Halyard_AAX_Editor_Wrapper::Draw(AAX_Rect*) { return AAX_SUCCESS; }

AAX_Result Halyard_AAX_Editor_Wrapper::TimerWakeup() {
    if (auto* effect = dynamic_cast<Halyard_AAX_Wrapper*>(GetEffectParameters())) effect->TimerWakeup();
    AAX_IViewContainer* container = GetViewContainer();
    if (m_sizePending && container) {
        m_sizePending = false;
        AAX_Point size;
        GetViewSize(&size);
        container->SetViewSize(size);
    }
    return AAX_SUCCESS;
}

void Halyard_AAX_Editor_Wrapper::CreateViewContainer() {
    m_sizePending = true;
    AAX_IViewContainer* container = GetViewContainer();
    if (container && container->GetType() == AAX_eViewContainer_Type_HWND) openEditor(container->GetPtr());
}

void Halyard_AAX_Editor_Wrapper::DeleteViewContainer() { closeEditor(); }

void Halyard_AAX_Editor_Wrapper::openEditor(void* window) {
    if (!m_plugin) return;
    Halyard::IPluginEditor* editor = m_plugin->getEditor();
    // An editor without a window counts as none, so a non-null m_editor is one that closeEditor
    // has to close.
    m_editor = editor && editor->hasWindow() ? editor : nullptr;
    if (m_editor) m_editor->openEditor(window);
}
