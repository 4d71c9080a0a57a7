/*
 * Implements a pass-through effect with three parameters and an editor that shows them. One
 * descriptor table fills the effect's property list at construction and later answers descriptor
 * lookups. When the editor receives its frame, it fetches the properties by enum value and hands
 * one to each view it adds. Static initialisation passes the editor factory to the shell.
 */
#include "x_effect.h"

#include "halyard/CKeystone_HalyardPlugin.h"
#include "halyard/HalyardOS.h"
#include "halyard/ParameterProperty.h"
#include "velum/COptionMenu.h"
#include "velum/CFrame.h"
#include "velum/CTextEdit.h"
#include "velum/Velum_AnimKnob.h"

namespace xfx {

// Row order must follow the Parameter enum: getParameterDescriptor() uses the code as an index
// here, and the constructor adds the rows in this order.
const Halyard::ParameterDescriptor Effect::kRows[kParameterCount] = {
    {"Level", "Level", "Lvl", 0.0f, 2.0f, 1.0f, 1.0f, true, 0.0f, Halyard::kDisplayGain, kLevel},
    {"Range", "Range", "Rng", 0.0f, 10.0f, 5.0f, 5.0f, true, 0.0f, Halyard::kDisplayNumber, kRange},
    {"Mode", "Mode", "Mod", 0.0f, 2.0f, 0.0f, 0.0f, true, 0.0f, Halyard::kDisplayInteger, kMode},
};

Effect::Effect() {
    for (const auto& row : kRows) m_properties.addParameter(row);
    loadDefaultPreset();
}

void Effect::process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo*, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        out.left[i] = in.left[i];
        out.right[i] = in.right[i];
    }
}

Halyard::ParameterProperty* Effect::getParameter(int32_t index) {
    // An index outside 0 to 2, such as -1 or 3, gives null and does not reach the property list.
    return index >= 0 && index < kParameterCount ? m_properties.getParameter(index) : nullptr;
}

const Halyard::ParameterDescriptor* Effect::getParameterDescriptor(int32_t code) {
    return code >= 0 && code < kParameterCount ? &kRows[code] : nullptr;
}

Halyard::ParameterProperty* parameterOf(Halyard::HalyardOS* plugin, Parameter which) {
    return plugin ? plugin->getParameter(which) : nullptr;
}

Editor::Editor(Halyard::HalyardOS* plugin) : CVelumineEditor(plugin) {
    setEditorRect(Velum::CRect(0, 0, Layout::kWidth, Layout::kHeight));
}

namespace {
Velum::CRect rectOf(const int (&r)[4]) { return Velum::CRect(r[0], r[1], r[2], r[3]); }
}  // namespace

void Editor::frameCreated(Velum::CFrame* frame) {
    frame->setBackgroundColor(Velum::CColor(kBackground[0], kBackground[1], kBackground[2], 255));
    frame->addView(new Velum::Velum_AnimKnob(rectOf(Layout::kKnob), nullptr, 0, 1, 80.0, nullptr, Velum::CPoint(0, 0),
                                             parameterOf(getPlugin(), kLevel)));
    frame->addView(
        new Velum::Velum_TextEdit(rectOf(Layout::kField), 0, "", nullptr, 0, parameterOf(getPlugin(), kRange)));
    // Static storage keeps the titles valid after this function returns. Their number must agree
    // with the count passed below and with the Mode row's range of 0 to 2.
    static const char* const kTitles[] = {"One", "Two", "Three"};
    frame->addView(new Velum::COptionMenu(rectOf(Layout::kMenu), parameterOf(getPlugin(), kMode), kTitles, 3));
}

}  // namespace xfx

const char* getPluginName() { return "QOR Xfx"; }
int32_t getPluginUniqueID() { return 0x51586678; }  // 'QXfx'
CInsertFX* createInsertFX() { return new xfx::Effect; }
bool hasSidechainInput() { return false; }

namespace {
Halyard::IPluginEditor* createEditor(CKeystone_HalyardPlugin* plugin) { return new xfx::Editor(plugin); }
const bool kShellHooks = Halyard::installShellHooks({&createEditor, nullptr});
}  // namespace
