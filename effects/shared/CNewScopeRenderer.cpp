/*
 * Turns a provider's minimum and maximum points into closed bands, one per enabled layer. attach
 * has to run first: it fixes the layer count and sizes the private copies that draw refills. draw
 * releases the provider's lock before it starts drawing, so the lock is held for the copying
 * alone. The provider is not owned and must stay alive while it is attached.
 */
#include "effects/shared/CNewScopeRenderer.h"

#include <algorithm>
#include <cmath>

#include "velum/CDrawContext.h"

namespace Velum {

ScopeLayerStyle ScopeLayerStyle::defaultStyle() {
    const CColor grey(40, 40, 40, 255);
    // Three equal gradient colours make the default fill a flat grey.
    return ScopeLayerStyle{CColor(255, 255, 255, 255), grey, grey, grey, grey, 1.0f, kDrawFilledAndStroked};
}

void CNewScopeRenderer::attach(IScopeDataProvider* provider, int32_t pointCount, const ScopeLayerStyle* styles) {
    layers_.clear();
    provider_ = provider;
    pointCount_ = std::max(0, pointCount);
    layerCount_ = 0;
    if (!provider_) return;
    layerCount_ = std::max(0, provider_->getLayerCount());
    provider_->setPointCount(pointCount_);
    layers_.resize(size_t(layerCount_));
    for (int32_t i = 0; i < layerCount_; ++i) {
        ScopeLayer& layer = layers_[size_t(i)];
        layer.points.assign(size_t(pointCount_), ScopePoint{0.0f, 0.0f});
        layer.style = styles ? styles[i] : ScopeLayerStyle::defaultStyle();
        layer.enabled = true;
    }
}

void CNewScopeRenderer::draw(CDrawContext* context, const CRect& rect) {
    if (!provider_ || !context) return;
    if (provider_->tryLock()) {
        for (int32_t i = 0; i < layerCount_; ++i) {
            ScopeLayer& layer = layers_[size_t(i)];
            if (!layer.points.empty()) provider_->copyLayerPoints(i, layer.points.data(), pointCount_);
        }
        provider_->unlock();
    }
    for (int32_t i = 0; i < layerCount_; ++i)
        if (layers_[size_t(i)].enabled) drawLayer(context, rect, i);
}

void CNewScopeRenderer::drawLayer(CDrawContext* context, const CRect& rect, int32_t index) {
    // The point count test protects points[0] below, which an empty copy does not have.
    if (!context || index < 0 || index >= layerCount_ || pointCount_ <= 0) return;
    const ScopeLayer& layer = layers_[size_t(index)];
    const ScopeLayerStyle& style = layer.style;
    context->setLineWidth(style.lineWidth);
    context->setFrameColor(style.strokeColor);
    context->setFillColor(style.fillColor);

    const double left = rect.left;
    const double cy = rect.top + (rect.bottom - rect.top) * 0.5;
    const float h = float((rect.bottom - rect.top) * 0.5);
    // Full scale spans the rectangle: with top 0 and bottom 100 the values 1, 0 and -1 give 0.5,
    // 50.5 and 100.5. NaN is tested first because std::clamp would let it through.
    auto y = [&](float v) {
        const float c = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
        return std::trunc(cy - double(c * h)) + 0.5;
    };
    CanvasPathBuilder path(context);
    path.moveTo(CPoint(left, y(layer.points[0].max)));
    for (int32_t n = 0; n < pointCount_; ++n) path.lineTo(CPoint(left + n, y(layer.points[size_t(n)].max)));
    if (style.drawStyle == kDrawFilled || style.drawStyle == kDrawFilledAndStroked) {
        if (CAggCanvas* canvas = context->getCanvas()) {
            const double ox = context->offset.x, oy = context->offset.y;
            auto pack = [](const CColor& c) { return packCanvasColor(c.red, c.green, c.blue, c.alpha); };
            // The canvas gets the context offset added here, while the path builder is given its
            // points without it.
            canvas->setFillLinearGradient3(left + ox, rect.top + oy, left + ox, rect.bottom + oy,
                                           pack(style.gradientTop), pack(style.gradientMiddle),
                                           pack(style.gradientBottom));
        }
    }
    // Back along the minima from right to left, so that closing the path encloses the band instead
    // of crossing it.
    for (int32_t n = pointCount_ - 1; n >= 0; --n) path.lineTo(CPoint(left + n, y(layer.points[size_t(n)].min)));
    path.close();
    path.render(style.drawStyle);
}

}  // namespace Velum
