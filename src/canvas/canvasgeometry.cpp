/*
 * Computes scene rectangles and zoom factors from plain values, with no state between calls. Zooms
 * pass through clampZoom, or a clamp to the same lower bound, before they are returned. Scene
 * rectangles only grow, because each result is united with the one it starts from.
 */
#include "canvas/canvasgeometry.h"

#include <algorithm>
#include <cmath>

namespace canvasgeometry {

namespace {

// The percentages Ctrl+= and Ctrl+- step through; below and above them the zoom halves and
// doubles.
const double kSteps[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.15, 0.25, 0.33,
                         0.5,   0.67,  0.75,  1.0,  1.25, 1.5,  2.0, 3.0,  4.0,  5.0};

double clampZoom(double z)
{
    // NaN would pass through std::clamp unchanged, so it and the infinities become 100 %.
    if (!std::isfinite(z))
        return 1.0;
    return std::clamp(z, kMinZoom, kMaxZoom);
}

} // namespace

QRectF sceneRectFor(const QRectF &itemBounds)
{
    const QRectF base(0, 0, kBaseSide, kBaseSide);
    if (itemBounds.isNull())
        return base;
    return base.united(itemBounds.adjusted(-kMargin, -kMargin, kMargin, kMargin));
}

QRectF grownSceneRect(const QRectF &current, const QRectF &shown)
{
    if (shown.isNull())
        return current;
    // For a canvas 5000 wide, an item reaching 4700 passes the inner edge at 4600, so the canvas
    // grows to 4700 + 800 = 5500. The next growth waits until an item passes 5100.
    const QRectF inner = current.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (inner.contains(shown))
        return current;
    const qreal room = 2 * kMargin;
    return current.united(shown.adjusted(-room, -room, room, room));
}

double fitZoom(const QSizeF &viewport, const QRectF &bounds, qreal padding, double maxZoom)
{
    const double top = clampZoom(maxZoom);
    const qreal w = viewport.width() - 2 * padding;
    const qreal h = viewport.height() - 2 * padding;
    if (bounds.width() <= 0 || bounds.height() <= 0 || w <= 0 || h <= 0)
        return top;
    // The tighter side decides: 800 by 600 free pixels for bounds of 1600 by 600 give min(0.5, 1)
    // = 0.5.
    return std::clamp(std::min(w / bounds.width(), h / bounds.height()), kMinZoom, top);
}

double steppedZoom(double current, int direction)
{
    const double z = clampZoom(current);
    // A zoom within a thousandth of a step counts as that step, so a zoom typed as "33%" steps on.
    if (direction > 0) {
        for (double s : kSteps)
            if (s > z * 1.001)
                return s;
        return kMaxZoom;
    }
    if (direction < 0) {
        for (auto it = std::rbegin(kSteps); it != std::rend(kSteps); ++it)
            if (*it < z / 1.001)
                return *it;
        return kMinZoom;
    }
    return z;
}

double wheelZoom(double current, int angleDelta)
{
    // The exponent may be a fraction: a delta of 60 multiplies by about 1.118, and two of them
    // make one full notch.
    return clampZoom(clampZoom(current) * std::pow(1.25, angleDelta / 120.0));
}

QString zoomPercentText(double zoom)
{
    return QStringLiteral("%1%").arg(zoom * 100, 0, 'g', 3);
}

} // namespace canvasgeometry
