/*
 * Keeps the session's product details as given, with null strings stored as empty ones, and adds a
 * transparent 100 by 40 view to a frame at the icon position.
 */
#include "insertfx/COrielSession.h"

#include "velum/CFrame.h"
#include "velum/CView.h"

using namespace Velum;

void COrielSession::init(const char* productFolder, const char* webId, uint32_t versionCode, int32_t hostValue) {
    // Counts each call, including repeated ones, which overwrite the earlier values.
    ++initCalls_;
    productFolder_ = productFolder ? productFolder : "";
    webId_ = webId ? webId : "";
    versionCode_ = versionCode;
    hostValue_ = hostValue;
}

void COrielSession::setInterfaceName(const char* name) { interfaceName_ = name ? name : ""; }

CView* createUpdateViews(CFrame* frame, const CPoint& iconPosition, COrielSession*) {
    if (!frame) return nullptr;
    auto* icon = new CView(CRect(iconPosition.x, iconPosition.y, iconPosition.x + 100, iconPosition.y + 40));
    icon->setTransparency(true);
    frame->addView(icon);
    return icon;
}
