// Plane curves in the unit square that the transfer tables are rendered from:
// the polyline through the points, one Bezier curve over all of them, and a
// blend of the two through a fade polygon, chosen by a smoothness.
#pragma once
#include <vector>

namespace Core::Math {

struct CurvePoint {
    double x;
    double y;
};

// The points in insertion order, neither sorted nor range-checked.
class CBasicCurve {
public:
    CBasicCurve() = default;
    virtual ~CBasicCurve() = default;
    CBasicCurve(const CBasicCurve&) = delete;
    CBasicCurve& operator=(const CBasicCurve&) = delete;

    virtual void addPoint(float x, float y);
    // Safe for a point of the curve itself.
    virtual void addPoint(const CurvePoint& point);
    // Keeps the capacity.
    virtual void clear();
    virtual int size() const;
    // The curve at parameter t in 0..1; (0, 0) without points.
    virtual void evaluate(const float& t, CurvePoint& out);
    virtual CurvePoint pointAt(float t);
    // Called after every change.
    virtual void changed() {}

    // Room for this many points without growing.
    void reserve(int points);
    const std::vector<CurvePoint>& points() const { return m_points; }

    // Writes the curve's y over x into dst[0 .. n-1], x 0..1 spread over the n
    // entries, from `steps` straight pieces. Entries no piece reaches stay -1.
    static void render(CBasicCurve& curve, float* dst, int n, int steps);

protected:
    std::vector<CurvePoint> m_points;
};

class CBezierCurve : public CBasicCurve {
public:
    void evaluate(const float& t, CurvePoint& out) override;
    void changed() override { m_dirty = true; }

protected:
    // de Casteljau over count points copied into scratch, which grows to
    // count + 10 when it is too small.
    static CurvePoint deCasteljau(const CurvePoint* points, int count, std::vector<CurvePoint>& scratch, float t);

    std::vector<CurvePoint> m_scratch;
    bool m_dirty = true;
};

class CBezierCurveLinFade : public CBezierCurve {
public:
    // Smoothness 0 gives the polyline, 1 the Bezier curve over the points.
    void setSmoothness(float value);
    float smoothness() const { return m_smoothness; }
    void evaluate(const float& t, CurvePoint& out) override;
    void changed() override {
        m_dirty = true;
        m_fadeDirty = true;
    }
    virtual void evaluateFadePolygon(const float& t, CurvePoint& out);
    // Every point with five points on each side along its segments, closer
    // to it the smaller the smoothness.
    void buildFadePolygon();
    // Room for curves of this many points, fade polygon included.
    void reserveFor(int points);
    const std::vector<CurvePoint>& fadePolygon() const { return m_fade; }

private:
    std::vector<CurvePoint> m_fade;
    std::vector<CurvePoint> m_fadeScratch;
    bool m_fadeDirty = true;
    float m_smoothness = 0.0f;
};

}  // namespace Core::Math
