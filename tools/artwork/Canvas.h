#pragma once
// A paint device over an image that draws as Qt's raster engine does,
// except that pens wider than a pixel are stroked by strokeOutline and
// filled, so no stroke goes through Qt's stroker and its trigonometry. The
// drawings keep plain QPainter code.
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <memory>

namespace artwork {

class Canvas : public QPaintDevice {
public:
    explicit Canvas(QImage& image);
    ~Canvas() override;
    QPaintEngine* paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QImage& image_;
    std::unique_ptr<QPaintEngine> engine_;
};

}  // namespace artwork
