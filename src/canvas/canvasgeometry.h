#pragma once
// The arithmetic of the canvas: how far the scrollable area reaches, the zoom steps and the zoom
// that fits a rectangle into the view. Plain functions, so they are tested without a display.

#include <QRectF>
#include <QSizeF>
#include <QString>

namespace canvasgeometry {

// The canvas a new script starts on: the start node goes to (2500, 50) near its top middle.
constexpr qreal kBaseSide = 5000;
// Room left around the outermost items, so a node at the edge can still be grabbed and dragged on.
constexpr qreal kMargin = 400;
// The zoom's bounds: 0.1 % shows about two million pixels of canvas across a window, 500 % is the
// top of the zoom box's list.
constexpr double kMinZoom = 0.001;
constexpr double kMaxZoom = 5.0;

// The scene rectangle for items whose united bounding rectangle is itemBounds: the base canvas
// (0, 0, kBaseSide, kBaseSide) grown to itemBounds plus kMargin on every side. A null itemBounds
// gives the base canvas.
QRectF sceneRectFor(const QRectF &itemBounds);
// current when shown (an item's bounding rectangle that changed) still lies kMargin inside it;
// otherwise current grown to hold shown plus twice the margin, so that a node dragged past the edge
// does not grow the canvas on every step of the drag.
QRectF grownSceneRect(const QRectF &current, const QRectF &shown);

// The zoom that shows bounds whole in a viewport of the given size, with padding pixels left free
// on every side; never above maxZoom, and kMinZoom at the least. For an empty bounds, maxZoom.
double fitZoom(const QSizeF &viewport, const QRectF &bounds, qreal padding, double maxZoom);
// The zoom after one step in (direction > 0) or out (direction < 0) from current: the next entry
// of the stepping table above or below current, within kMinZoom and kMaxZoom.
double steppedZoom(double current, int direction);
// The zoom after turning the wheel by angleDelta eighths of a degree (120 per notch): each notch
// multiplies or divides by 1.25, within kMinZoom and kMaxZoom.
double wheelZoom(double current, int angleDelta);
// The zoom box's text for a zoom: the percentage with three significant digits ("37.5%", "100%",
// "0.83%").
QString zoomPercentText(double zoom);

} // namespace canvasgeometry
