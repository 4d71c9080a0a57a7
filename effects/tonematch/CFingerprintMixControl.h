// A strip of up to ten named fingerprint columns, each with a weight, and a marker that
// follows a parameter. Columns are reordered by dragging and removed or reset from a menu.
#pragma once
#include <cstdint>

#include "halyard/IPluginParameter.h"
#include "velum/CView.h"

namespace Halyard {
class ParameterProperty;
}

namespace Velum {

class CFingerprintMixControl : public CView, public Halyard::ParameterChangeListener {
public:
    static constexpr int32_t kMaxSlots = 10;
    static constexpr int32_t kNameSize = 50;
    static constexpr double kHitDistance = 5.0;
    static constexpr int32_t kDeleteTag = 0x444C5445;  // 'DLTE'
    static constexpr int32_t kResetTag = 0x52534554;   // 'RSET'

    struct Slot {
        char name[kNameSize];
        float weight;
        CRect column;
        double weightLine;
    };

    CFingerprintMixControl(const CRect& size, Halyard::ParameterProperty* parameter);
    ~CFingerprintMixControl() override;
    CFingerprintMixControl(const CFingerprintMixControl&) = delete;
    CFingerprintMixControl& operator=(const CFingerprintMixControl&) = delete;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // Gives the targeted slot the name, or inserts a new slot at the insertion edge
    // (appends without one) while fewer than ten exist; then ends the gesture at the point.
    void addFingerprint(const char* name, const CPoint& where);
    // Removes a slot; the last one left becomes "Default" of weight 1 instead.
    void removeSlot(int32_t index);
    // Back to one slot "Default" of weight 1.
    void resetSlots();

    int32_t getSlotCount() const { return count_; }
    const Slot& getSlot(int32_t index) const { return slots_[index]; }
    const CRect& getStripRect() const { return strip_; }
    double getMarkerX() const { return markerX_; }
    int32_t getHoverSlot() const { return hoverSlot_; }
    int32_t getHoverLine() const { return hoverLine_; }
    int32_t getDragSlot() const { return dragSlot_; }
    double getInsertionX() const { return insertionX_; }
    bool hasInsertionEdge() const { return insertionEdge_ >= 0; }
    bool isDropAllowed() const { return dropAllowed_; }

private:
    void layout();
    void setSlot(Slot& slot, const char* name, float weight);
    // Hover state for a point: weight line, insertion edge or column.
    void track(const CPoint& where);
    // The slot whose column starts at the insertion edge; count_ when there is none.
    int32_t insertionIndex() const;
    void moveSlot(int32_t from, int32_t before);
    void showMenu();

    CRect strip_;
    Halyard::ParameterProperty* parameter_;
    double markerX_ = 0.0;
    Slot slots_[kMaxSlots] = {};
    int32_t count_ = 1;
    int32_t hoverSlot_ = -1;
    int32_t dragSlot_ = -1;
    int32_t hoverLine_ = -1;
    int32_t weightDrag_ = -1;
    int32_t insertionEdge_ = -1;
    double insertionX_ = 0.0;
    bool dragging_ = false;
    bool inside_ = false;
    bool dropAllowed_ = false;
};

}  // namespace Velum
