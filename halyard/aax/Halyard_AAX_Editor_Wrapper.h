// The AAX GUI object: opens the plug-in object's editor in the host's window
// and tells the host its size.
#pragma once
#include "AAX_CEffectGUI.h"
#include "halyard/HalyardOS.h"

class Halyard_AAX_Editor_Wrapper : public AAX_CEffectGUI {
public:
    Halyard_AAX_Editor_Wrapper();
    ~Halyard_AAX_Editor_Wrapper() override;

    AAX_Result Initialize(AAX_IController* controller) override;
    AAX_Result GetViewSize(AAX_Point* size) const override;
    AAX_Result Draw(AAX_Rect* rect) override;
    AAX_Result TimerWakeup() override;
    void CreateViewContents() override {}
    void CreateViewContainer() override;
    void DeleteViewContainer() override;
    virtual void openEditor(void* window);

    Halyard::HalyardOS* getPlugin() const { return m_plugin; }
    bool isEditorOpen() const { return m_editor != nullptr; }

private:
    void closeEditor();

    Halyard::HalyardOS* m_plugin = nullptr;
    Halyard::IPluginEditor* m_editor = nullptr;
    bool m_sizePending = true;
};

// The GUI create procedure: a new Halyard_AAX_Editor_Wrapper, null when it
// cannot be allocated.
void* createEffectGUI();
