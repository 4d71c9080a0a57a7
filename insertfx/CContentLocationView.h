// Preset-path section of the system page: the effect's content folder with
// "Select..." (a folder chooser) and "Open..." (the desktop's file browser).
#pragma once
#include <cstdint>

#include "velum/CView.h"

namespace Velum {

class CContentLocationView : public CView {
public:
    CContentLocationView(const CRect& rect, const char* effectName);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;

    const CRect& getPathBox() const { return pathBox_; }
    const CRect& getSelectButton() const { return selectButton_; }
    const CRect& getOpenButton() const { return openButton_; }
    int32_t getSelectHover() const { return selectHover_; }
    int32_t getOpenHover() const { return openHover_; }

private:
    void selectFolder();
    void openFolder();

    const char* effectName_;  // borrowed: the key of the content location
    CRect titleRect_;
    CRect pathBox_;
    CRect selectButton_;
    CRect openButton_;
    int32_t selectHover_ = 0;
    int32_t openHover_ = 0;
};

}  // namespace Velum
