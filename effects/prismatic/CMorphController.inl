// The pad's drawing, written against the context operations it uses.
#pragma once
#include <cmath>

#include "CORE/CoreThreads.h"
#include "effects/prismatic/CFXPrismatic1.h"
#include "effects/prismatic/CMorphLFORecorder.h"

namespace Prismatic {

template <class Context>
void CMorphController::drawPad(Context* context) {
    using Velum::CColor;
    using Velum::CPoint;
    using Velum::CRect;
    if (!m_morphLFOOn) {
        const CPoint at = mapPoint(m_x, m_y);
        m_handle = CRect(at.x - 4.0, at.y - 4.0, at.x + 4.0, at.y + 4.0);
        context->setFillColor(CColor(250, 200, 60, m_mixActive ? 255 : 85));
        context->drawEllipse(m_handle, Velum::kDrawFilled);
        float rx, ry;
        rotateMorphPoint(m_x, m_y, m_rotation, rx, ry);
        const CPoint turned = mapPoint(rx, ry);
        context->setFillColor(CColor(250, 200, 60, 40));
        context->drawEllipse(CRect(turned.x - 4.0, turned.y - 4.0, turned.x + 4.0, turned.y + 4.0), Velum::kDrawFilled);
    }
    m_run.clear();
    if (m_recorder && m_recorder->isRecording()) {
        context->setLineWidth(1.0);
        context->setFrameColor(CColor(255, 255, 0, 80));
        {
            CScopedLock guard(&m_recorder->getLock());
            for (const RecordedPoint& p : m_recorder->getPoints()) {
                float rx, ry;
                rotateMorphPoint(p.x, p.y, m_rotation, rx, ry);
                m_run.push_back(mapPoint(rx, ry));
            }
        }
        if (!m_run.empty()) context->strokePolyline(m_run.data(), int32_t(m_run.size()));
        return;
    }
    if (!m_effect) return;
    // Each point is joined to the one before in its own colour; points of one
    // colour in a row go out as one polyline.
    // A chunk load or the recorder may write the path meanwhile: draw a copy,
    // the last one while a block holds the effect (none before the first).
    std::vector<MorphPoint> fresh(static_cast<size_t>(kMorphPathPoints));
    if (m_effect->copyMorphPath(fresh.data())) m_path.swap(fresh);
    if (m_path.size() != size_t(kMorphPathPoints)) return;
    const MorphPoint* path = m_path.data();
    context->setLineWidth(0.5);
    int32_t k = morphWalkStart(m_pathPosition);
    CColor runColor;
    CPoint previous;
    auto flush = [&] {
        context->setFrameColor(runColor);
        context->strokePolyline(m_run.data(), int32_t(m_run.size()));
    };
    for (int32_t i = 0; i < kMorphPathPoints; ++i) {
        float rx, ry;
        rotateMorphPoint(path[k].x, path[k].y, m_rotation, rx, ry);
        CPoint p = mapPoint(rx, ry);
        p = CPoint(std::floor(p.x) + 0.5, std::floor(p.y) + 0.5);
        const CColor c = morphWalkColor(i, m_morphLFOOn);
        if (i == 0 || !(c == runColor)) {
            if (i > 0) flush();
            m_run.clear();
            m_run.push_back(i == 0 ? p : previous);
            runColor = c;
        }
        m_run.push_back(p);
        previous = p;
        k = k == 0 ? kMorphPathPoints - 2 : k - 1;  // entry 4095 is left out on the wrap
    }
    flush();
}

}  // namespace Prismatic
