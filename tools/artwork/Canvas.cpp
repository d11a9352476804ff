/*
 * Gives plain QPainter code a device over a QImage. A painter begun on a Canvas gets the
 * StrokingEngine from paintEngine(), and the engine's begin() opens a second QPainter, raster_, on
 * the same image. Each draw call first copies the outer painter's hints, transform and brush
 * origin into raster_. It then fills with the brush and strokes: thin pens stay with raster_'s own
 * pen, and wider ones become a strokeOutline path filled with the pen's brush. metric() reports
 * the image's size, depth and dots per inch, with a pixel ratio of 1.
 */
#include "Canvas.h"

#include <QPainterPath>

#include "Stroke.h"

namespace artwork {
namespace {

class StrokingEngine : public QPaintEngine {
public:
    // AllFeatures tells QPainter that the engine handles every feature itself, so QPainter passes
    // calls through instead of emulating them.
    explicit StrokingEngine(QImage& image) : QPaintEngine(AllFeatures), image_(image) {}

    bool begin(QPaintDevice*) override { return raster_.begin(&image_); }
    bool end() override { return raster_.end(); }
    // Nothing is pushed here; each draw reads the current state itself through prepare() and
    // stroke().
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return User; }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}

    // The fill is drawn before the stroke so that the outline covers the fill's edge.
    void drawPath(const QPainterPath& path) override {
        prepare();
        if (state->brush().style() != Qt::NoBrush) {
            raster_.setPen(Qt::NoPen);
            raster_.setBrush(state->brush());
            raster_.drawPath(path);
        }
        stroke(path);
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        // Only polyline mode stays open and unfilled; WindingMode fills by winding, while
        // OddEvenMode and ConvexMode both fill odd-even.
        if (mode != PolylineMode) path.closeSubpath();
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        if (mode == PolylineMode) {
            prepare();
            stroke(path);
        } else {
            drawPath(path);
        }
    }

    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i) {
            prepare();
            // Without a pen a rectangle goes straight to fillRect; with one it goes through
            // drawPath so that the pen reaches stroke().
            if (state->pen().style() == Qt::NoPen) {
                raster_.fillRect(rects[i], state->brush());
            } else {
                QPainterPath path;
                path.addRect(rects[i]);
                drawPath(path);
            }
        }
    }

    void drawLines(const QLineF* lines, int count) override {
        for (int i = 0; i < count; ++i) {
            QPainterPath path(lines[i].p1());
            path.lineTo(lines[i].p2());
            prepare();
            stroke(path);
        }
    }

private:
    void prepare() {
        raster_.setRenderHints(state->renderHints());
        raster_.setTransform(state->transform());
        raster_.setBrushOrigin(state->brushOrigin());
    }

    // Pens of a pixel or less go to Qt's cosmetic stroker, which works in
    // fixed point; wider ones are outlined here.
    void stroke(const QPainterPath& path) {
        const QPen pen = state->pen();
        if (pen.style() == Qt::NoPen) return;
        const QTransform& transform = state->transform();
        // m11 and m22 ignore rotation and shear. A 1-wide pen under scale 2 gives 2 and is
        // outlined, while a pure swap (0, 1, 1, 0) gives 0, so its pens take the first branch.
        const qreal scale = std::max(std::abs(transform.m11()), std::abs(transform.m22()));
        if (pen.isCosmetic() || pen.widthF() * scale <= 1) {
            raster_.setPen(pen);
            raster_.setBrush(Qt::NoBrush);
            raster_.drawPath(path);
            return;
        }
        raster_.setPen(Qt::NoPen);
        raster_.setBrush(pen.brush());
        raster_.drawPath(strokeOutline(path, pen.widthF(), pen.capStyle(), pen.joinStyle()));
    }

    QImage& image_;
    QPainter raster_;
};

}  // namespace

Canvas::Canvas(QImage& image) : image_(image), engine_(std::make_unique<StrokingEngine>(image)) {}

Canvas::~Canvas() = default;

QPaintEngine* Canvas::paintEngine() const {
    return engine_.get();
}

int Canvas::metric(PaintDeviceMetric metric) const {
    switch (metric) {
        case PdmWidth:
            return image_.width();
        case PdmHeight:
            return image_.height();
        case PdmWidthMM:
            return image_.widthMM();
        case PdmHeightMM:
            return image_.heightMM();
        case PdmNumColors:
            return image_.colorCount();
        case PdmDepth:
            return image_.depth();
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return image_.logicalDpiX();
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return image_.logicalDpiY();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
    }
    return 0;
}

}  // namespace artwork
