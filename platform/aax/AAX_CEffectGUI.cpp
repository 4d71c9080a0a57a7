/*
 * Keeps the controller and the host's view container for a GUI object and runs the virtual hooks
 * around them; size queries and drawing report success without doing anything unless overridden.
 */
#include "AAX_CEffectGUI.h"

AAX_Result AAX_CEffectGUI::Initialize(AAX_IController* controller) {
    if (!controller) return AAX_ERROR_NULL_OBJECT;
    mController = controller;
    CreateViewContents();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::GetViewSize(AAX_Point*) const { return AAX_SUCCESS; }

AAX_Result AAX_CEffectGUI::Draw(AAX_Rect*) { return AAX_SUCCESS; }

AAX_Result AAX_CEffectGUI::SetViewContainer(AAX_IViewContainer* container) {
    if (mViewContainer) {
        // The hook runs while GetViewContainer still returns the old container.
        DeleteViewContainer();
        mViewContainer = nullptr;
    }
    if (container) {
        mViewContainer = container;
        CreateViewContainer();
    }
    return AAX_SUCCESS;
}
