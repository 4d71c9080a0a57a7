// The GUI base: the controller, the instance's effect-parameters object and
// the view container the host attaches.
#pragma once
#include "AAX.h"

class AAX_CEffectGUI {
public:
    AAX_CEffectGUI() = default;
    virtual ~AAX_CEffectGUI() = default;
    AAX_CEffectGUI(const AAX_CEffectGUI&) = delete;
    AAX_CEffectGUI& operator=(const AAX_CEffectGUI&) = delete;

    virtual AAX_Result Initialize(AAX_IController* controller);
    virtual AAX_Result GetViewSize(AAX_Point* size) const;
    virtual AAX_Result Draw(AAX_Rect* rect);
    virtual AAX_Result TimerWakeup() { return AAX_SUCCESS; }
    virtual void CreateViewContents() {}
    virtual void CreateViewContainer() {}
    virtual void DeleteViewContainer() {}

    // The host attaches a container (CreateViewContainer follows) or, with
    // null, removes the current one (DeleteViewContainer runs first).
    AAX_Result SetViewContainer(AAX_IViewContainer* container);
    AAX_IViewContainer* GetViewContainer() const { return mViewContainer; }
    AAX_IController* GetController() const { return mController; }
    AAX_CEffectParameters* GetEffectParameters() const {
        return mController ? mController->GetEffectParameters() : nullptr;
    }

private:
    AAX_IController* mController = nullptr;
    AAX_IViewContainer* mViewContainer = nullptr;
};
