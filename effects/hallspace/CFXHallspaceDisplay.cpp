/*
 * Draws the reverb as a slanted floor with a time axis, on which stand the early reflections and a
 * wedge for the decay, and lets the mouse drag pre-delay, decay, size and wet gain. Parameter
 * changes only store values and mark the reflections as stale; the next drawing runs an impulse
 * through a private engine and picks the reflections from its output. Drawing also records where
 * the handles lie, and the mouse methods search those rectangles. A drag writes to the effect's
 * parameters, not to the picture. Results of first analyses are shared between displays, so a
 * display can owe its engine runs that it makes up later.
 */
#include "effects/hallspace/CFXHallspaceDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "effects/hallspace/CFXHallspace.h"
#include "insertfx/EditorDrawing.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"

namespace Hallspace {

using Velum::CColor;
using Velum::CPoint;
using Velum::CRect;

namespace {

const CColor kBorder(161, 163, 193, 120);
const CColor kFloor(161, 163, 193, 20);
const CColor kGrid(161, 163, 193, 60);
const CColor kLabels(161, 163, 193, 120);
const CColor kLeftRow(255, 0, 0, 200);
const CColor kRightRow(0, 255, 0, 200);
const CColor kFrontEdges(161, 163, 193, 200);
const CColor kBackEdges(161, 163, 193, 60);
const CColor kHandle(162, 152, 43, 225);
const CColor kHandleHot(243, 228, 64, 225);
const CColor kGainText(161, 163, 193, 200);

// The place in this table is the slot number. The order must match the kSlot constants, since
// parameterChanged and writeDrag switch on them while bind fills m_params from here.
constexpr int32_t kSlotRows[CFXHallspaceDisplay::kSlots] = {
    kPreDelay, kPreDelaySynced, kPreDelaySync, kDecay, kSize,    kDiffusion,
    kERMix,    kDamping,        kModulation,   kMix,   kMixMode, kWetGain};

inline float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// A box 32 wide and 15 high, centred under the anchor and 8 pixels below it, which leaves room for
// the handle's tick.
CRect labelRect(const CPoint& anchor) { return CRect(anchor.x - 16, anchor.y + 8, anchor.x + 16, anchor.y + 23); }

// The first analyses displays made, by the engine settings of their second run: every
// display's engine starts the same, so the same settings give the same impulse.
struct FirstAnalysis {
    float settings[3];
    // Must have the same size as the display's m_impulse: the copies in both directions take their
    // length from that member.
    float impulse[2][8016];
    CHallspaceReflection reflections[2][CFXHallspaceDisplay::kMaxReflections];
    int32_t counts[2];
};

// Entries are added up to the limit and not removed or changed afterwards. The lock must be held
// around find and around adding, as displays share one record.
struct FirstAnalyses {
    static constexpr size_t kMaxKept = 8;
    std::mutex lock;
    std::vector<std::unique_ptr<FirstAnalysis>> kept;
    FirstAnalysis* find(const float settings[3]) {
        for (auto& a : kept)
            if (std::memcmp(a->settings, settings, sizeof a->settings) == 0) return a.get();
        return nullptr;
    }
};

FirstAnalyses& firstAnalyses() {
    static FirstAnalyses analyses;
    return analyses;
}

}  // namespace

CFXHallspaceDisplay::CFXHallspaceDisplay(const CRect& size, CFXHallspace* effect) : CView(size), m_effect(effect) {
    setUpEngine();
    m_reanalyse = false;  // the engine's first analysis waits for the first drawing
    // The half pixels put lines on pixel centres. The 23 pixels at the bottom hold the time labels
    // and the handles' names.
    m_graph = CRect(std::floor(size.left + 5) + 0.5, std::floor(size.top + 5) + 0.5, std::floor(size.right - 5) - 0.5,
                    std::floor(size.bottom - 23) - 0.5);
    m_originX = m_graph.left;
    m_originY = m_graph.bottom;
    // 55 pixels stay free on the right because the floor's back edge is shifted that far: 11 depth
    // units of 5 pixels.
    m_axisWidth = float(m_graph.right - 55 - m_graph.left);
    bind();
}

CFXHallspaceDisplay::CFXHallspaceDisplay(const CFXHallspaceDisplay& other)
    : CView(other), ParameterChangeListener(other), m_effect(other.m_effect), m_graph(other.m_graph) {
    // The source may still show shared results its engine has not produced. Its owed runs are made
    // first, so that the copy starts with nothing owed and takes over finished buffers.
    const_cast<CFXHallspaceDisplay&>(other).catchUp();
    m_firstPending = false;
    m_sendMode = bool(other.m_sendMode);
    std::memcpy(m_params, other.m_params, sizeof m_params);
    for (auto [to, from] : {std::pair{&m_preDelay, &other.m_preDelay},
                            {&m_syncedPreDelay, &other.m_syncedPreDelay},
                            {&m_sync, &other.m_sync},
                            {&m_decay, &other.m_decay},
                            {&m_size, &other.m_size},
                            {&m_modulation, &other.m_modulation},
                            {&m_mix, &other.m_mix},
                            {&m_mixMode, &other.m_mixMode},
                            {&m_mixCurve, &other.m_mixCurve},
                            {&m_engineSize, &other.m_engineSize},
                            {&m_engineDiffusion, &other.m_engineDiffusion},
                            {&m_engineEarly, &other.m_engineEarly}})
        *to = float(*from);
    m_wedgeAlpha = int32_t(other.m_wedgeAlpha);
    // The copy gets an engine of its own. The settings fields must be copied before this, because
    // applyEngineSettings reads them; the impulse and reflections are taken over below without a
    // run.
    setUpEngine();
    applyEngineSettings();
    m_reanalyse = other.m_reanalyse.load();
    std::memcpy(m_impulse, other.m_impulse, sizeof m_impulse);
    std::memcpy(m_reflections, other.m_reflections, sizeof m_reflections);
    std::memcpy(m_reflectionCount, other.m_reflectionCount, sizeof m_reflectionCount);
    m_originX = other.m_originX;
    m_originY = other.m_originY;
    m_axisWidth = other.m_axisWidth;
    for (int32_t s = 0; s < kSlots; ++s) m_hitRects[s] = other.m_hitRects[s];
}

CFXHallspaceDisplay::~CFXHallspaceDisplay() {
    if (m_effect) {
        for (Halyard::ParameterProperty* p : m_params)
            if (p) p->removeListener(this);
        m_effect->getSendModeProperty()->removeListener(this);
    }
}

// Sets the engine up for looking at early reflections: no tail, no modulation and no pre-delay,
// which the drawing adds to the times itself. If the allocation fails the pointer stays null, and
// the users of the engine test for that.
void CFXHallspaceDisplay::setUpEngine() {
    m_engine.reset(new (std::nothrow) CHallspaceEngine);
    if (!m_engine) return;
    CHallspaceEngine& e = *m_engine;
    e.setDamping(0.0f);
    e.setDecay(0.0f);
    e.setDiffusion(1.0f);
    e.setEarlyLevel(1.0f, false);
    e.setHighCut(1.0f);
    e.setTailLevel(0.0f);
    e.setLowCut(0.0f);
    e.setMix(1.0f);
    e.setModulation(0.0f);
    e.setPreDelay(0.0f);
    e.setSize(1.0f);
    e.setStereoSpread(1.0f);
}

void CFXHallspaceDisplay::bind() {
    if (!m_effect) return;
    // All slots are filled before the first listener is added, so parameterChanged can match a
    // parameter to its slot from the first call on.
    for (int32_t s = 0; s < kSlots; ++s) m_params[s] = m_effect->getParameter(kSlotRows[s]);
    for (Halyard::ParameterProperty* p : m_params)
        if (p) p->addListener(this, true);
    m_effect->getSendModeProperty()->addListener(this, true);
}

void CFXHallspaceDisplay::applyEngineSettings() { applyEngineSettings(m_engineSize, m_engineDiffusion, m_engineEarly); }

void CFXHallspaceDisplay::applyEngineSettings(float size, float diffusion, float early) {
    if (!m_engine) return;
    m_engine->setSize(size);
    m_engine->setDiffusion(diffusion);
    m_engine->setEarlyLevel(early, true);
}

void CFXHallspaceDisplay::computeReflections() {
    catchUp();
    analyse();
    m_reanalyse = false;
}

// Makes the runs the engine owes, in the order they would have happened: first the one with the
// settings from setUpEngine, then the one whose result was taken from the shared record. The order
// matters because a run starts from the state the previous one left in the engine.
void CFXHallspaceDisplay::catchUp() {
    if (m_firstPending) {
        m_firstPending = false;
        analyse();
    }
    if (m_behind) {
        m_behind = false;
        applyEngineSettings(m_behindSettings[0], m_behindSettings[1], m_behindSettings[2]);
        analyse();
    }
}

// Renews the reflections for the current settings. On a display's first call the result may come
// from the shared record; the engine then stays untouched and the run is noted as owed. Otherwise
// owed runs come first, then the settings, then the new run.
void CFXHallspaceDisplay::reanalyse() {
    const bool first = m_firstPending && !m_behind && m_engine;
    // Read once, so that the lookup, the engine and the stored record use the same three numbers
    // even if a parameter changes meanwhile.
    const float settings[3] = {m_engineSize, m_engineDiffusion, m_engineEarly};
    FirstAnalyses& record = firstAnalyses();
    if (first) {
        std::lock_guard<std::mutex> hold(record.lock);
        if (const FirstAnalysis* a = record.find(settings)) {
            std::memcpy(m_impulse, a->impulse, sizeof m_impulse);
            std::memcpy(m_reflections, a->reflections, sizeof m_reflections);
            std::memcpy(m_reflectionCount, a->counts, sizeof m_reflectionCount);
            // m_firstPending stays set as well, so a later catchUp makes two runs: the first
            // analysis, then one with these settings. After that the engine has the same history
            // as one that found no record.
            std::memcpy(m_behindSettings, settings, sizeof m_behindSettings);
            m_behind = true;
            m_reanalyse = false;
            return;
        }
    }
    catchUp();
    applyEngineSettings(settings[0], settings[1], settings[2]);
    analyse();
    m_reanalyse = false;
    // Only a display's second engine run may be recorded. Later runs depend on the settings used
    // before them, so the same three numbers need not give the same impulse.
    if (!first) return;
    auto a = std::make_unique<FirstAnalysis>();
    std::memcpy(a->settings, settings, sizeof a->settings);
    std::memcpy(a->impulse, m_impulse, sizeof m_impulse);
    std::memcpy(a->reflections, m_reflections, sizeof m_reflections);
    std::memcpy(a->counts, m_reflectionCount, sizeof m_reflectionCount);
    std::lock_guard<std::mutex> hold(record.lock);
    // The lock was free during the analysis, so another display may have stored the same settings
    // by now; the second lookup keeps duplicates out.
    if (!record.find(settings) && record.kept.size() < FirstAnalyses::kMaxKept) record.kept.push_back(std::move(a));
}

// Sends a single 1.0 through both channels and lists the samples whose size exceeds the threshold,
// in time order, until the list is full. Neighbouring samples above it count separately. Sample
// 441 with a size of 0.2 becomes time 0.01 s and level 0.5.
void CFXHallspaceDisplay::analyse() {
    // The engine writes its output over its input, so the buffers still hold the last result and
    // must be cleared.
    for (auto& channel : m_impulse) std::fill(std::begin(channel), std::end(channel), 0.0f);
    m_impulse[0][0] = m_impulse[1][0] = 1.0f;
    if (m_engine) m_engine->process(m_impulse[0], m_impulse[1], kImpulseFrames);
    std::memset(m_reflections, 0, sizeof m_reflections);
    for (int32_t c = 0; c < 2; ++c) {
        m_reflectionCount[c] = 0;
        for (int32_t i = 0; i < kImpulseFrames && m_reflectionCount[c] < kMaxReflections; ++i) {
            const float v = std::fabs(m_impulse[c][i]);
            if (v > kThreshold) m_reflections[c][m_reflectionCount[c]++] = {float(i) / 44100.0f, v * 2.5f};
        }
    }
}

// Maps seconds to a bent axis: 0 falls on the origin and m_axisLength on the right end, whatever
// the skew. A skew below 0 widens the early part, one above 0 narrows it. Times past the axis
// length are not held back and land beyond the end.
double CFXHallspaceDisplay::timeToX(double t) const {
    const double u = t / m_axisLength;
    return m_originX + m_axisWidth * (1.0 - m_axisSkew) * u / (1.0 - m_axisSkew * u);
}

// The exact inverse of timeToX within the axis. Positions outside are held to its ends, so a drag
// past the edge gives 0 or the full length.
double CFXHallspaceDisplay::xToTime(double x) const {
    const double u = std::min(std::max((x - m_originX) / m_axisWidth, 0.0), 1.0);
    return m_axisLength * u / ((1.0 - m_axisSkew) + m_axisSkew * u);
}

// Projects a point of the scene: a depth unit moves it 5 pixels right and 3 up, and height is
// plain pixels upwards. Depth 11 therefore gives the 55 by 33 pixel shift of the floor's back
// edge.
CPoint CFXHallspaceDisplay::at(double t, double depth, double height) const {
    return CPoint(timeToX(t) + 5.0 * depth, m_originY - 3.0 * depth - height);
}

double CFXHallspaceDisplay::effectivePreDelay() const {
    return float(m_sync) != 0.0f ? double(float(m_syncedPreDelay)) : double(float(m_preDelay));
}

CColor CFXHallspaceDisplay::getWedgeColor() const {
    // Read once, so the test and the colour use the same number. A negative alpha stands for
    // opaque white.
    const int32_t alpha = m_wedgeAlpha;
    return alpha < 0 ? CColor(255, 255, 255, 255) : CColor(161, 163, 193, uint8_t(alpha));
}

void CFXHallspaceDisplay::draw(Velum::CDrawContext* context) {
    // The analysis runs here and not on the parameter change, so several changes between two
    // drawings cost one run. It must come before the reflections are drawn.
    if (m_reanalyse.load())
        reanalyse();
    else if (m_firstPending)
        catchUp();
    drawBackground(context);
    drawReflections(context);
    drawDecayShape(context);
    drawHandles(context);
    drawGainRing(context);
    setDirty(false);
}

void CFXHallspaceDisplay::drawBackground(Velum::CDrawContext* context) {
    const CRect& v = getViewSize();
    context->setLineWidth(1.0);
    context->setFrameColor(kBorder);
    context->drawRect(Velum::onPixelCentres(v), Velum::kDrawStroked);
    const CPoint floor[4] = {CPoint(m_originX, m_originY), CPoint(m_originX + m_axisWidth, m_originY),
                             CPoint(m_originX + m_axisWidth + 55, m_originY - 33),
                             CPoint(m_originX + 55, m_originY - 33)};
    context->setFillColor(kFloor);
    context->setFrameColor(kFloor);
    context->drawPolygon(floor, 4, Velum::kDrawFilledAndStroked, true, true);

    static constexpr double kTimes[] = {0, 0.1, 0.25, 0.5, 1, 2, 5, 10, 19};
    static constexpr const char* kNames[] = {"0s", "0.1s", "0.25s", "0.5s", "1s", "2s", "5s", "10s", "19s"};
    context->setLineWidth(0.5);
    context->setFont(Velum::getDefaultFontDesc(), 10, 0);
    // The two tables are read by one index and must stay equally long and in the same order.
    for (size_t i = 0; i < std::size(kTimes); ++i) {
        const double x = timeToX(kTimes[i]);
        context->setFrameColor(kGrid);
        context->drawLine(x, m_originY, x + 55, m_originY - 33);
        context->setFontColor(kLabels);
        context->drawString(kNames[i], CRect(x - 16, m_originY - 2, x + 16, m_originY + 13), true, 1);
    }
    const CRect legend(v.right - 45, v.top + 1, v.right, v.top + 12);
    context->setFontColor(kLeftRow);
    context->drawString("ER Left", legend, true, 0);
    context->setFontColor(kRightRow);
    context->drawString("ER Right", CRect(legend).offset(0, 11), true, 0);
}

void CFXHallspaceDisplay::drawReflections(Velum::CDrawContext* context) {
    const double p = effectivePreDelay(), s = m_size;
    // Size spreads the rows: at 0 both lie at depth 5.5, at 1 the left channel is at the back edge
    // (11) and the right one at the front (0).
    const double depths[2] = {5.5 + 5.5 * s, 5.5 - 5.5 * s};
    context->setLineWidth(0.5);
    for (int32_t c = 0; c < 2; ++c) {
        context->setFrameColor(c == 0 ? kLeftRow : kRightRow);
        for (int32_t i = 0; i < m_reflectionCount[c]; ++i) {
            const CHallspaceReflection& r = m_reflections[c][i];
            // Times are stretched 2.5 times to tell the bars apart: a reflection at 10 ms stands
            // 25 ms after the pre-delay.
            const CPoint base = at(2.5 * r.time + p, depths[c]);
            context->drawLine(base.x, base.y, base.x, base.y - m_barHeight * m_mixCurve * r.level);
        }
    }
}

void CFXHallspaceDisplay::drawDecayShape(Velum::CDrawContext* context) {
    const double p = effectivePreDelay(), end = p + m_decay, s = m_size;
    // In Send Mode the wedge has its full height, whatever the mix setting.
    const double h = m_barHeight * (m_sendMode ? 1.0 : double(float(m_mixCurve)));
    const double f = 5.5 - 5.5 * s, b = 5.5 + 5.5 * s;
    // The outline runs up the front at the pre-delay, back along the top and down to the floor at
    // pre-delay plus decay. The corner at the back of the floor lies inside it and is drawn by the
    // faint edges below.
    const CPoint wedge[5] = {at(p, f), at(p, f, h), at(p, b, h), at(end, b), at(end, f)};
    const CColor fill = getWedgeColor();
    context->setFillColor(fill);
    context->drawPolygon(wedge, 5, Velum::kDrawFilled, true, false);
    auto line = [&](const CPoint& a, const CPoint& z) { context->drawLine(a.x, a.y, z.x, z.y); };
    context->setLineWidth(1.0);
    context->setFrameColor(kFrontEdges);
    line(at(p, f), at(end, f));
    line(at(p, f), at(p, f, h));
    drawWavyLine(context, at(p, f, h), at(end, f), m_modulation);
    line(at(end, f), at(end, b));
    line(at(p, f, h), at(p, b, h));
    drawWavyLine(context, at(p, b, h), at(end, b), m_modulation);
    context->setFrameColor(kBackEdges);
    line(at(p, f), at(p, b));
    line(at(p, b), at(end, b));
    line(at(p, b), at(p, b, h));
}

// Draws a line with a sine on it, one point per pixel across. The wave repeats about every 14
// pixels and swings by at most 1.85 pixels times the depth.
void CFXHallspaceDisplay::drawWavyLine(Velum::CDrawContext* context, const CPoint& start, const CPoint& end,
                                       float depth) {
    const double dx = end.x - start.x;
    if (dx < 0) return;
    const double tenth = 0.1 * dx;
    context->moveTo(start);
    for (float u = 0.0f; u <= dx; u += 1.0f) {
        // The wave fades over the first and last tenth so that the line meets the wedge's corners.
        // With a width of 100, the factor is 0.5 at pixel 5 and again at 95.
        double taper = 1.0;
        if (u < tenth)
            taper = u / tenth;
        else if (u > dx - tenth)
            taper = 1.0 - (u - dx + tenth) / tenth;
        const double y = start.y + (end.y - start.y) / dx * u + std::sin(0.45 * u) * 1.85 * taper * depth;
        context->lineTo(CPoint(start.x + u, y));
    }
}

void CFXHallspaceDisplay::drawHandles(Velum::CDrawContext* context) {
    const double p = effectivePreDelay(), end = p + m_decay, s = m_size;
    const double f = 5.5 - 5.5 * s, b = 5.5 + 5.5 * s;
    const CRect& view = getViewSize();
    context->setLineWidth(2.0);
    context->setFont(Velum::getDefaultFontDesc(), 10, 0);
    auto style = [&](int32_t slot) {
        const CColor& c = m_hover == slot ? kHandleHot : kHandle;
        context->setFrameColor(c);
        context->setFontColor(c);
    };
    auto hit = [&](int32_t slot, const CRect& label) {
        // Reaches 8 pixels above the label, so that the tick between the floor and the text can be
        // grabbed too.
        m_hitRects[slot] = CRect(label.left, label.top - 8, label.right, label.bottom);
    };

    style(kSlotPreDelay);
    const CPoint a = at(p, 0);
    context->drawLine(a.x, a.y, a.x + 5 * f, a.y - 3 * f);
    context->drawLine(a.x, a.y, a.x, a.y + 10);
    CRect label = labelRect(a);
    // At a pre-delay of 0 the label would begin about 10 pixels left of the view, so it is moved
    // inside. The hit rectangle is taken after that and follows it.
    label.offsetToFitInside(view);
    context->drawString("PreDly", label, true, 1);
    hit(kSlotPreDelay, label);

    style(kSlotDecay);
    const CPoint c = at(end, 0);
    context->drawLine(c.x, c.y, c.x + 5 * f, c.y - 3 * f);
    context->drawLine(c.x, c.y, c.x, c.y + 10);
    label = labelRect(c);
    context->drawString("Decay", label, true, 1);
    hit(kSlotDecay, label);

    style(kSlotSize);
    // The point on the floor's right edge at the wedge's front depth. Its height depends on size
    // alone, which is what writeDrag turns back into a value.
    const CPoint front(m_originX + m_axisWidth + 5 * f, m_originY - 3 * f);
    context->drawLine(c.x + 5 * f, c.y - 3 * f, front.x, front.y);
    label = CRect(front.x + 2, front.y - 7.5, front.x + 34, front.y + 7.5);
    context->drawString("Size", label, true, 1);
    hit(kSlotSize, label);
    const CPoint back = at(end, b);
    context->drawLine(back.x, back.y, m_originX + m_axisWidth + 5 * b, m_originY - 3 * b);
}

void CFXHallspaceDisplay::drawGainRing(Velum::CDrawContext* context) {
    const CRect& view = getViewSize();
    const CRect ring(view.right - 130, view.top + 5, view.right - 114, view.top + 21);
    m_hitRects[kSlotWetGain] = ring;
    Halyard::ParameterProperty* gain = m_params[kSlotWetGain];
    const float value = gain ? gain->getNormalizedValue() : 0.5f;
    const CRect inner(ring.left + 4, ring.top + 4, ring.right - 4, ring.bottom - 4);
    Velum::drawBipolarValueRing(context, inner, value, 6.0f, 4.0f);
    // Painting the ring a second time, partly transparent, makes it stronger under the pointer.
    // The alpha must go back to 1 or the text below would fade too.
    if (m_hover == kSlotWetGain) {
        context->setGlobalAlpha(0.7f);
        Velum::drawBipolarValueRing(context, inner, value, 6.0f, 4.0f);
        context->setGlobalAlpha(1.0f);
    }
    char text[64];
    std::snprintf(text, sizeof text, "Gain: %.2fdB", gain ? double(gain->getValue()) : 0.0);
    context->setFont(Velum::getDefaultFontDesc(), 9, 0);
    context->setFontColor(kGainText);
    context->drawString(text, CRect(ring.right + 4, ring.top + 3, ring.right + 104, ring.top + 11), true, 0);
}

void CFXHallspaceDisplay::parameterChanged(Halyard::IPluginParameter* parameter) {
    auto* p = static_cast<Halyard::ParameterProperty*>(parameter);
    if (!p) return;
    if (m_effect && p == m_effect->getSendModeProperty()) {
        m_sendMode = p->getBoolValue();
        setDirty(true);
        return;
    }
    int32_t slot = 0;
    while (slot < kSlots && m_params[slot] != p) ++slot;
    const float v = p->getValue(), n = p->getNormalizedValue();
    // Mode B doubles the mix and holds it at 1. The curve then lifts small values but keeps 0 and
    // 1: a mix of 0.25 becomes 0.5 in mode B and gives 4.75 / 5.25, about 0.9. It must be renewed
    // when either the mix or the mode changes.
    auto updateCurve = [&] {
        float m = m_mix;
        if (m_mixMode > 0.5f) m = clamp01(2.0f * m);
        m_mixCurve = 9.5f * m / (1.0f + 8.5f * m);
    };
    switch (slot) {
    case kSlotPreDelay: m_preDelay = v * 0.001f; break;
    case kSlotPreDelaySynced:
        // The index arrives as a float and the cast cuts off decimals; the small addition keeps
        // 2.99 from becoming 2. The note length is turned from milliseconds into seconds.
        if (m_effect) m_syncedPreDelay = float(m_effect->noteValue(int32_t(v + 0.02f)) * 0.001);
        break;
    case kSlotPreDelaySync: m_sync = v; break;
    case kSlotDecay: m_decay = v; break;
    case kSlotSize:
        m_size = n;
        m_engineSize = n;
        m_reanalyse = true;
        break;
    case kSlotDiffusion:
        m_engineDiffusion = n;
        m_reanalyse = true;
        break;
    case kSlotERMix:
        // Runs against the parameter: 0 gives the full early level, 1 gives none.
        m_engineEarly = 1.0f - clamp01(v);
        m_reanalyse = true;
        break;
    // More damping makes the wedge fainter: alpha is 85 at 0 and 29 at full damping.
    case kSlotDamping: m_wedgeAlpha = int32_t(85.0f * ((1.0f - n) * 0.65f + 0.35f)); break;
    case kSlotModulation: m_modulation = n; break;
    case kSlotMix:
        m_mix = n;
        updateCurve();
        break;
    case kSlotMixMode:
        m_mixMode = v;
        updateCurve();
        break;
    default: break;
    }
    setDirty(true);
}

bool CFXHallspaceDisplay::isTypeOf(const char* className) const {
    return std::strcmp(className, "CFXHallspaceDisplay") == 0 || CView::isTypeOf(className);
}

Velum::CView* CFXHallspaceDisplay::newCopy() const { return new CFXHallspaceDisplay(*this); }

// Turns the pointer's place into a value for the slot in m_hover, which onMouseMoved leaves alone
// during a drag, so the same handle stays held even when the pointer passes another.
void CFXHallspaceDisplay::writeDrag(const CPoint& where, const Velum::CMouseButtons& buttons) {
    Halyard::ParameterProperty* p = m_hover >= 0 ? m_params[m_hover] : nullptr;
    if (!p) return;
    const double t = xToTime(where.x);
    switch (m_hover) {
    case kSlotPreDelay:
        // With sync on, the drag picks the note length nearest to the pointer's time and writes
        // its index to the synced parameter; the free pre-delay stays as it is.
        if (m_sync > 0.5f && m_params[kSlotPreDelaySynced] && m_effect)
            m_params[kSlotPreDelaySynced]->setValue(float(m_effect->nearestNoteValue(1000.0 * t)));
        else
            p->setValue(float(1000.0 * t));
        break;
    case kSlotDecay: p->setValue(float(t - effectivePreDelay())); break;
    // Reverses the front depth used in drawing: at the floor's front line the value is 1, and 16.5
    // pixels above it, 5.5 depth units of 3 pixels, it is 0.
    case kSlotSize: p->setValue(float(1.0 + (where.y - m_originY) / 16.5)); break;
    case kSlotWetGain:
        if (buttons & Velum::kMButton) {
            p->resetToDefault();
            m_dragging = false;
            return;
        }
        // Counted from the value and place at the press, so steps do not add up errors. 100 pixels
        // upwards raise the gain by half its range.
        p->setNormalized(clamp01(m_gainDragStart + float(m_dragPoint.y - where.y) * 0.005f));
        break;
    default: p->setValue(p->getValue()); break;
    }
}

void CFXHallspaceDisplay::updateReadout() {
    Velum::CFrame* frame = getFrame();
    if (!frame) return;
    Halyard::ParameterProperty* p = m_hover >= 0 ? m_params[m_hover] : nullptr;
    // With nothing under the pointer the text stays empty, which clears the previous readout.
    char text[160] = {};
    if (p) p->formatValue(p->getValue(), text, 3, int32_t(sizeof text));
    frame->setReadoutText(text);
    frame->setCursor(m_hover == kSlotPreDelay || m_hover == kSlotDecay ? Velum::kCursorWestEast
                     : m_hover == kSlotSize                            ? Velum::kCursorNorthSouth
                                                                       : Velum::kCursorDefault);
}

Velum::CMouseEventResult CFXHallspaceDisplay::onMouseMoved(CPoint& where, const Velum::CMouseButtons& buttons) {
    if (m_dragging) {
        writeDrag(where, buttons);
        // writeDrag ends the drag itself when the middle button resets the gain.
        if (!m_dragging) {
            setDirty(true);
            return Velum::kMouseEventHandled;
        }
    } else {
        m_hover = -1;
        for (int32_t s = 0; s < kSlots; ++s) {
            const CRect& r = m_hitRects[s];
            if (r.left <= where.x && where.x <= r.right && r.top <= where.y && where.y <= r.bottom &&
                (r.right > r.left || r.bottom > r.top))
                m_hover = s;
        }
    }
    updateReadout();
    setDirty(true);
    return Velum::kMouseEventHandled;
}

Velum::CMouseEventResult CFXHallspaceDisplay::onMouseDown(CPoint& where, const Velum::CMouseButtons& buttons) {
    if (buttons & Velum::kLButton) {
        m_dragging = m_hover != -1;
        if (m_hover == kSlotWetGain && m_params[kSlotWetGain]) {
            // Must be stored before onMouseMoved is called below, since that call already writes
            // the first drag value.
            m_gainDragStart = m_params[kSlotWetGain]->getNormalizedValue();
            m_dragPoint = where;
        }
    } else {
        m_dragging = false;
        if ((buttons & Velum::kMButton) && m_hover >= 0 && m_params[m_hover]) m_params[m_hover]->resetToDefault();
    }
    setDirty(true);
    // A left press on a handle writes at once, so the value jumps to the pointer without any
    // movement.
    return onMouseMoved(where, buttons);
}

Velum::CMouseEventResult CFXHallspaceDisplay::onMouseUp(CPoint& where, const Velum::CMouseButtons& buttons) {
    // Cleared before the call below, so that releasing the button only looks for the handle under
    // the pointer and writes nothing.
    m_dragging = false;
    setDirty(true);
    return onMouseMoved(where, buttons);
}

Velum::CMouseEventResult CFXHallspaceDisplay::onMouseExited(CPoint&, const Velum::CMouseButtons&) {
    // During a drag the slot is kept, so the drag can go on outside the view.
    if (!m_dragging) m_hover = -1;
    setDirty(true);
    return Velum::kMouseEventHandled;
}

}  // namespace Hallspace
