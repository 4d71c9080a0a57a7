// A row of equal columns, one per step of a step table, whose bars set the
// levels. The lock guards only the model pointer against drawing; levels are
// written in place as single aligned 32-bit stores that the engine reads.
#pragma once
#include <atomic>
#include <cstdint>

#include "CORE/CoreThreads.h"
#include "dsp/BlockTable.h"
#include "velum/CView.h"

namespace Velum {
class CDrawContext;
class CFrame;
}  // namespace Velum

namespace libFX::GUI {

using Velum::CDrawContext;
using Velum::CFrame;
using Velum::CMouseButtons;
using Velum::CMouseEventResult;
using Velum::CPoint;
using Velum::CRect;

// The message that re-lays out a step editor after its pattern changed; compared by identity.
extern const char* const NotifyStepEnvelopePatternChanged;

class StepEnvelopeEditor : public Velum::CView {
public:
    using Entry = BlockTable::Entry;
    static constexpr float kGap = 2.0f;

    StepEnvelopeEditor(const CRect& rect, CFrame* frame);
    StepEnvelopeEditor(const StepEnvelopeEditor& other);
    ~StepEnvelopeEditor() override;

    int32_t notify(Velum::IMessageResponder* sender, const char* message) override;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    bool isTypeOf(const char* className) const override;
    Velum::CView* newCopy() const override;
    const char* getClassName() const override { return "StepEnvelopeEditor"; }

    // Added operations in slot order.
    virtual void setModel(BlockTable* model);
    virtual void drawStepBar(CDrawContext* context, const CRect& column, Entry* entry, bool highlighted);
    virtual void drawStepBackground(CDrawContext* context, const CRect& column, Entry* entry, bool highlighted);
    virtual void drawBackgroundHook1(CDrawContext* context, const CRect& rect);
    virtual void drawBackgroundHook2(CDrawContext* context, const CRect& rect);
    virtual void showLevel(Entry* entry);
    virtual Entry* entryAt(double offset);
    virtual float levelAt(double offset);
    virtual void updateLayout();

    BlockTable* getModel() const { return model_; }
    // Shown and edited columns: the table's step count, at most its capacity.
    int32_t stepCount() const;
    int32_t polarity() const { return model_ ? model_->mode : 0; }
    const CRect& getArea() const { return area_; }
    const CRect& getFirstColumn() const { return firstColumn_; }
    float getColumnPitch() const { return pitch_; }
    Entry* getCurrentEntry() const { return current_; }
    float getPlayingStep() const { return playingStep_.load(std::memory_order_relaxed); }

    // A level written the way the engine can read it at any moment.
    static void storeLevel(Entry* entry, float level);
    static void storeEntry(Entry* entry, int32_t word, float level);
    static float loadLevel(const Entry* entry);

protected:
    BlockTable* model_ = nullptr;
    CCriticalSection lock_;
    CRect area_;
    CRect firstColumn_;
    float pitch_ = 0.0f;
    float gap_ = kGap;
    CRect hookRect1_;
    CRect hookRect2_;
    Entry* current_ = nullptr;
    std::atomic<float> playingStep_{-1.0f};
    // Whether a model is set, for readers on other threads.
    std::atomic<bool> hasModel_{false};
};

}  // namespace libFX::GUI
