// Anti-aliased 2D canvas over a caller-owned 32-bit pixel buffer (blue, green,
// red, alpha bytes), drawn through Anti-Grain Geometry.
#pragma once

#include <cstdint>
#include <memory>

// Colour word: bytes red, green, blue, alpha from the least significant.
typedef uint32_t CanvasColor;

inline CanvasColor packCanvasColor(int r, int g, int b, int a) {
    return (uint32_t(r) & 0xFF) | ((uint32_t(g) & 0xFF) << 8) | ((uint32_t(b) & 0xFF) << 16) |
           ((uint32_t(a) & 0xFF) << 24);
}
inline int canvasRed(CanvasColor c) { return int(c & 0xFF); }
inline int canvasGreen(CanvasColor c) { return int((c >> 8) & 0xFF); }
inline int canvasBlue(CanvasColor c) { return int((c >> 16) & 0xFF); }
inline int canvasAlpha(CanvasColor c) { return int((c >> 24) & 0xFF); }

// What renderPath draws of the current path.
enum CanvasDrawMode : int {
    kCanvasFill = 0,
    kCanvasStroke = 1,
    kCanvasFillAndStroke = 2,
    kCanvasFillWithLinePaint = 3,
};

// The compositing operators setBlendMode and setImageBlendMode take, in the
// canvas's own order (CanvasBlenders.h). Contrast, invert and invert-RGB have
// no operator and blend plainly.
enum CanvasBlendMode : int {
    kCanvasBlendClear = 0,
    kCanvasBlendSrc = 1,
    kCanvasBlendDst = 2,  // as an image blend mode: the image's pixels unchanged
    kCanvasBlendSrcOver = 3,
    kCanvasBlendDstOver = 4,
    kCanvasBlendSrcIn = 5,
    kCanvasBlendDstIn = 6,
    kCanvasBlendSrcOut = 7,
    kCanvasBlendDstOut = 8,
    kCanvasBlendSrcAtop = 9,
    kCanvasBlendDstAtop = 10,
    kCanvasBlendXor = 11,
    kCanvasBlendPlus = 12,
    kCanvasBlendMinus = 13,
    kCanvasBlendMultiply = 14,
    kCanvasBlendScreen = 15,
    kCanvasBlendOverlay = 16,
    kCanvasBlendDarken = 17,
    kCanvasBlendLighten = 18,
    kCanvasBlendColorDodge = 19,
    kCanvasBlendColorBurn = 20,
    kCanvasBlendHardLight = 21,
    kCanvasBlendSoftLight = 22,
    kCanvasBlendDifference = 23,
    kCanvasBlendExclusion = 24,
    kCanvasBlendContrast = 25,
    kCanvasBlendInvert = 26,
    kCanvasBlendInvertRgb = 27,
    kCanvasBlendPlain = 28,  // plain alpha blending
};

// The resampling filters setImageFilter takes.
enum CanvasImageFilter : int {
    kCanvasFilterNearest = 0,
    kCanvasFilterBilinear = 1,
    kCanvasFilterHanning = 2,
    kCanvasFilterHermite = 3,
    kCanvasFilterQuadric = 4,
    kCanvasFilterBicubic = 5,
    kCanvasFilterCatrom = 6,
    kCanvasFilterSpline16 = 7,
    kCanvasFilterSpline36 = 8,
    kCanvasFilterBlackman = 9,
};

// A block of 32-bit pixels. Row y starts at firstRow + y * stride; a negative
// stride stores the rows bottom-up.
struct CanvasImage {
    uint8_t* pixels = nullptr;
    uint8_t* firstRow = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t stride = 0;
};

// Fills the record, deriving the first-row pointer from the stride.
CanvasImage makeCanvasImage(uint8_t* pixels, uint32_t width, uint32_t height, int32_t stride);

struct MeshVertex {
    double x;
    double y;
    CanvasColor color;  // not premultiplied
};

struct MeshTriangle {
    int32_t a;
    int32_t b;
    int32_t c;
};

class CAggCanvas {
public:
    CAggCanvas();
    ~CAggCanvas();
    CAggCanvas(const CAggCanvas&) = delete;
    CAggCanvas& operator=(const CAggCanvas&) = delete;

    // Binding and state.
    void bindPixels(uint8_t* pixels, unsigned width, unsigned height, int stride);
    void bindImage(const CanvasImage& image);
    const CanvasImage& getImage() const;  // the bound pixels
    void setClipBox(double x1, double y1, double x2, double y2);
    // True when pixel (x, y) lies in the clip box, edges included.
    bool isInClipBox(int x, int y) const;
    void clearToColor(int r, int g, int b, int a);
    void clearToColorPacked(CanvasColor c);
    void clearClipBox(int r, int g, int b, int a);
    void clearClipBoxPacked(CanvasColor c);
    void snapToPixel(double& x, double& y) const;
    void setBlendMode(int mode);  // a CanvasBlendMode; others blend plainly
    int getBlendMode() const;
    void setImageBlendMode(int op);  // a CanvasBlendMode; kCanvasBlendDst leaves image pixels unchanged
    void setImageBlendColor(CanvasColor c);
    void setMasterAlpha(double alpha);
    double getMasterAlpha() const;
    void setGamma(double gamma);
    // Rebuilds the rasteriser's coverage table from the gamma: entry k becomes
    // int(min(1, (k / 255)^g) * 255 + 0.5).
    void applyGamma();
    void setLineWidth(double width);
    void setImageFilter(int kind);  // a CanvasImageFilter; others keep the weight table
    int getImageFilter() const;

    // Colours and gradients.
    void setFillColor(int r, int g, int b, int a);
    void setFillColorPacked(CanvasColor c);
    void setLineColor(int r, int g, int b, int a);
    void setLineColorPacked(CanvasColor c);
    void noFill();
    void noLine();
    CanvasColor getFillColor() const;
    CanvasColor getLineColor() const;
    void setFillLinearGradient(double x1, double y1, double x2, double y2, CanvasColor c1, CanvasColor c2,
                               double profile);
    void setFillLinearGradient3(double x1, double y1, double x2, double y2, CanvasColor c1, CanvasColor c2,
                                CanvasColor c3);
    void setLineLinearGradient(double x1, double y1, double x2, double y2, CanvasColor c1, CanvasColor c2,
                               double profile);
    void setFillRadialGradient(double cx, double cy, double r, CanvasColor c1, CanvasColor c2, double profile);
    void setLineRadialGradient(double cx, double cy, double r, CanvasColor c1, CanvasColor c2, double profile);
    void setFillRadialGradient3(double cx, double cy, double r, CanvasColor c1, CanvasColor c2, CanvasColor c3);
    void setLineRadialGradient3(double cx, double cy, double r, CanvasColor c1, CanvasColor c2, CanvasColor c3);

    // Shapes: each replaces the current path and draws it (fill, then stroke).
    void drawLine(double x1, double y1, double x2, double y2);
    void drawTriangle(double x1, double y1, double x2, double y2, double x3, double y3);
    void drawRectangle(double x1, double y1, double x2, double y2);
    void drawRoundedRect(double x1, double y1, double x2, double y2, double r);
    void drawRoundedRectXY(double x1, double y1, double x2, double y2, double rx, double ry);
    void drawRoundedRectCorners(double x1, double y1, double x2, double y2, double r1, double r2, double r3, double r4);
    // Closed outline through four corners (top-left, top-right, bottom-right,
    // bottom-left, y down), each rounded by a quarter arc of its own radius.
    void drawRoundedQuad(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                         double r1, double r2, double r3, double r4);
    void drawEllipse(double cx, double cy, double rx, double ry);
    void drawArc(double cx, double cy, double rx, double ry, double start, double sweep);
    void drawRingSector(double cx, double cy, double rx, double ry, double innerRx, double innerRy, double start,
                        double sweep);

    // Multiplies the world transform by the translation (1, 0, 0, 1, dx, dy); undone
    // by the opposite translation.
    void translate(double dx, double dy);

    // Paths.
    void resetPath();
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void closePolygon();
    void arcTo(double rx, double ry, double angle, int largeArc, int sweep, double x, double y);
    void arcToRelative(double rx, double ry, double angle, int largeArc, int sweep, double dx, double dy);
    void addEllipse(double cx, double cy, double rx, double ry, int direction);
    void renderPath(int mode);  // a CanvasDrawMode; others draw nothing
    void drawStar(double cx, double cy, double radiusB, double radiusA, double startAngle, int points);
    void drawQuadCurve(double x1, double y1, double cx, double cy, double x2, double y2);
    void drawCubicCurve(double x1, double y1, double c1x, double c1y, double c2x, double c2y, double x2, double y2);
    // Points are any record with double members x and y.
    template <class Point>
    void drawPolygon(const Point* points, unsigned count) {
        resetPath();
        for (unsigned i = 0; i < count; ++i)
            i == 0 ? moveTo(points[i].x, points[i].y) : lineTo(points[i].x, points[i].y);
        appendClose();
        renderPath(kCanvasFillAndStroke);
    }
    template <class Point>
    void drawPolyline(const Point* points, unsigned count) {
        resetPath();
        for (unsigned i = 0; i < count; ++i)
            i == 0 ? moveTo(points[i].x, points[i].y) : lineTo(points[i].x, points[i].y);
        renderPath(kCanvasStroke);
    }
    int drawGouraudMesh(const MeshVertex* vertices, const MeshTriangle* triangles, int count);

    // Text. The font bytes are read during setFont only: the canvas keeps its own copy
    // of every face it loads.
    void setFont(const char* faceName, const uint8_t* bytes, int byteCount, double height, int cacheType, double angle);
    double getFontHeight() const;
    void setTextAlignment(int horizontal, int vertical);
    void setTextHinting(int mode);
    // 0 draws glyphs as the face stores them (y up); 1 or 2 turn them upright on this
    // top-down canvas (the default). Taken by the next setFont.
    void setTextFlip(int mode);
    int getTextFlip() const;
    double getTextWidth(const char* text);
    double drawText(double x, double y, const char* text, bool roundStart = false, double extraX = 0.0,
                    double extraY = 0.0);

    // Images (premultiplied pixels).
    int getImageResampleMode() const;
    void transformImage(const CanvasImage& image, int srcX1, int srcY1, int srcX2, int srcY2, double dstX1,
                        double dstY1, double dstX2, double dstY2);
    void transformImageInPath(const CanvasImage& image, int srcX1, int srcY1, int srcX2, int srcY2, double dstX1,
                              double dstY1, double dstX2, double dstY2);
    void transformImageToParallelogram(const CanvasImage& image, int srcX1, int srcY1, int srcX2, int srcY2,
                                       const double parallelogram[6]);
    void transformImageToParallelogramInPath(const CanvasImage& image, int srcX1, int srcY1, int srcX2, int srcY2,
                                             const double parallelogram[6]);
    void transformWholeImage(const CanvasImage& image, double dstX1, double dstY1, double dstX2, double dstY2);
    void transformWholeImageInPath(const CanvasImage& image, double dstX1, double dstY1, double dstX2, double dstY2);
    void transformWholeImageToParallelogram(const CanvasImage& image, const double parallelogram[6]);
    void transformWholeImageToParallelogramInPath(const CanvasImage& image, const double parallelogram[6]);
    void blendImageRect(const CanvasImage& image, int srcX1, int srcY1, int srcX2, int srcY2, double x, double y,
                        unsigned alpha);
    void blendImage(const CanvasImage& image, double x, double y, unsigned alpha);
    void copyImageRect(const CanvasImage& image, int srcX1, int srcY1, int srcX2, int srcY2, double x, double y);
    void copyImage(const CanvasImage& image, double x, double y);

    // Inspection, for tests and diagnostics.
    CanvasColor getFillRampEntry(int index) const;
    CanvasColor getLineRampEntry(int index) const;
    unsigned getPathVertexCount() const;
    unsigned getPathVertex(unsigned index, double* x, double* y) const;  // the command
    double getFontEngineHeight() const;
    double getFontEngineWidth() const;
    unsigned getCoverageGamma(unsigned cover) const;  // the coverage table's entry
    // Replaces the world transform (binding restores the identity). Tests only: drawing
    // code moves it through translate alone.
    void setWorldTransform(double sx, double shy, double shx, double sy, double tx, double ty);

private:
    void appendClose();  // end-of-polygon with close, even after no vertex

    struct State;
    std::unique_ptr<State> m_;
};
