// "shell": the editor shell around a small effect view of the tool's own.
#include "halyard/CInsertFX.h"
#include "insertfx/CFXGenericEditor.h"
#include "snapshot_module.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/EditorSnapshot.h"

namespace snapshot {
namespace {

// The effect's side of the window: a panel with a caption under the shell's header.
class PreviewEditor : public Velum::CFXGenericEditor {
public:
    explicit PreviewEditor(CInsertFX* effect) : CFXGenericEditor(effect) {}
    // Paints the whole view whatever the update rectangle says. The base class draws last, so
    // whatever it draws lands on top of the panel.
    void drawRect(Velum::CDrawContext* context, const Velum::CRect& updateRect) override {
        const Velum::CRect size = getViewSize();
        context->setFillColor(Velum::CColor{0x2D, 0x31, 0x49, 0xFF});
        context->drawRect(size, Velum::kDrawFilled);
        context->setFillColor(Velum::CColor{0x3A, 0x3F, 0x5C, 0xFF});
        // Offsets from the view's own corner, giving a panel 420 wide and 155 high.
        const Velum::CRect panel(size.left + 140, size.top + 71, size.left + 560, size.top + 226);
        context->drawRoundRect(panel, 4.0f, Velum::kDrawFilled);
        context->setFont(Velum::getDefaultFontDesc(), 12.0, 0);
        context->setFontColor(Velum::CColor{0xA1, 0xA3, 0xC1, 0xFF});
        context->drawString("Effect view", panel, true, 1);
        CFXGenericEditor::drawRect(context, updateRect);
    }
};

class PreviewEffect : public CInsertFX {
public:
    // The editor was made with a pointer to this effect, so it is released while the object is
    // still whole; in a base destructor, virtual calls would no longer reach this class.
    ~PreviewEffect() override { releaseEditor(); }
    const char* getEffectName() override { return "QOR Snapshot"; }
    Halyard::IEffectEditor* makeEditor() override { return new PreviewEditor(this); }
    float* getModulationAmount(int32_t) override { return nullptr; }
    const Halyard::ParameterDescriptor* getParameterDescriptor(int32_t) override { return nullptr; }
};

CInsertFX* createPreviewEffect() { return new PreviewEffect; }

// Has no prepare step, tone or setting hook: playTone returns at once for it, and openShell fails
// on a setting that names no parameter. Static storage matters because openShell keeps the
// address.
const SnapshotModule kPreviewModule{"QOR Snapshot", 0x51536E70, &createPreviewEffect};

Velum::CVelumineEditor* createShell() { return openShell(kPreviewModule); }

}  // namespace

void registerShellEditor() { Velum::registerSnapshotEditor("shell", &createShell, &releaseShell); }

}  // namespace snapshot
