#pragma once
// The part of an item a repaint has to cover, as a set of rectangles in the item's coordinates,
// with a grid over them. A drag on a canvas of long links repaints thin chains of rectangles
// along the moved lines; the grid lets each of the thousands of other links find the few
// rectangles its line can pass through instead of testing all of them.

#include <QLineF>
#include <QRectF>

#include <cstdint>
#include <vector>

class QPainter;
class QRegion;
class QTransform;

class ExposedArea
{
public:
    // A stretch of a line, as parameters from 0 (its first point) to 1 (its second).
    struct Span
    {
        qreal from = 0;
        qreal to = 0;
    };

    ExposedArea() = default;
    // The area covered by rects, each grown by margin on every side.
    ExposedArea(const std::vector<QRectF> &rects, qreal margin);
    // What painter repaints, in the coordinates it draws in: its system clip (what the window
    // system asked to repaint, in device pixels) where it has one, otherwise exposed; grown by
    // what a link's line drawn just outside reaches into it.
    static ExposedArea beingPainted(QPainter *painter, const QRectF &exposed);
    // The same for region, in device pixels, of a painter that maps to the device by toDevice;
    // otherwise where region is empty.
    static ExposedArea ofDeviceRegion(const QRegion &region, const QTransform &toDevice,
                                      const QRectF &otherwise);

    bool isEmpty() const { return m_rects.empty(); }
    // The bounding rectangle of the (grown) rectangles.
    const QRectF &bounds() const { return m_bounds; }
    const std::vector<QRectF> &rects() const { return m_rects; }

    // Whether r shares a point with the area.
    bool meets(const QRectF &r) const;
    // Sets spans to the stretches of l inside the area, in order, overlapping ones merged; empty
    // when l misses it. The area is not a single rectangle, so one line can have several.
    void spansOf(const QLineF &l, std::vector<Span> *spans) const;

private:
    void cellRange(qreal from, qreal to, bool columns, int *first, int *last) const;

    std::vector<QRectF> m_rects;
    QRectF m_bounds;
    int m_columns = 0;
    int m_rows = 0;
    qreal m_cellWidth = 0;
    qreal m_cellHeight = 0;
    // For each cell, row by row, the rectangles that meet it: m_cellRects from m_cellStart[i] to
    // m_cellStart[i + 1].
    std::vector<uint32_t> m_cellStart;
    std::vector<uint32_t> m_cellRects;
    // Which query last took each rectangle, so that a rectangle met in several cells of one line
    // is taken once.
    mutable std::vector<uint32_t> m_seen;
    mutable uint32_t m_query = 0;
};
