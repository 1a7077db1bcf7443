#pragma once
// Pictures of the flow for reviews and tickets: SVG and PNG of the whole flow or of the selection
// at a chosen scale, drawn by the canvas items' own painting, so a picture shows exactly what the
// canvas shows (nodes, captions, links, arrowheads, text notes) without the selection marks.

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QGraphicsItem;
class QGraphicsScene;
class QImage;
class QPainter;

namespace flowexport {

enum class Format { Svg, Png };

// Room around the drawn items, in scene units.
constexpr qreal kBorder = 20;
// The largest PNG written: 100 million pixels (400 MB while it is drawn).
constexpr qint64 kMaxPixels = 100'000'000;
// The longest side of a picture in pixels: what an SVG's width and height, and Qt's images, hold
// as an int.
constexpr double kMaxSide = 2147483647.0;

// The format a file name's suffix asks for (".svg" or ".png", any case); false for another one.
bool formatForPath(const QString &path, Format *format);
// The items a picture shows, in stacking order (lowest first): every node, link and text note, or
// with selectionOnly the selected ones and the links between selected nodes.
QList<QGraphicsItem *> itemsToDraw(QGraphicsScene *scene, bool selectionOnly);
// The scene area a picture of items covers: their bounds plus kBorder; null for no items.
QRectF areaOf(const QList<QGraphicsItem *> &items);
// The pixel size of a picture of area at scale (rounded up), whatever its magnitude: computed in
// doubles, so a flow drawn far out never wraps round to a small or negative size.
QSizeF pictureSize(const QRectF &area, qreal scale);
// Why a picture of that size (from pictureSize) cannot be made in format, naming the size: a
// side beyond kMaxSide, or for a PNG more than kMaxPixels; empty when it can.
QString sizeRefusal(Format format, const QSizeF &size);
// pictureSize as whole pixels; meaningful only for a size sizeRefusal lets through.
QSize pixelSize(const QRectF &area, qreal scale);
// Draws items as the canvas does, the scene point area.topLeft() at the painter's origin and
// scaled by scale.
void paintItems(QPainter *painter, const QList<QGraphicsItem *> &items, const QRectF &area,
                qreal scale);
// The picture of items on a white ground; a null image when sizeRefusal refuses its size.
QImage renderImage(const QList<QGraphicsItem *> &items, const QRectF &area, qreal scale);
// The SVG text of items (an empty text when sizeRefusal refuses its size): one group (<g
// class="node" data-id="…">, class "link" or "note") per item holding that item's drawing.
QByteArray svgText(const QList<QGraphicsItem *> &items, const QRectF &area, qreal scale);

// Writes the picture of scene (or of its selection) to path in the format its suffix names. An
// empty text on success, otherwise the reason in Chinese for the user.
QString exportFlow(QGraphicsScene *scene, const QString &path, qreal scale, bool selectionOnly);

} // namespace flowexport
