/*
 * Answers, for the rectangles a repaint covers, whether another rectangle touches them and which
 * stretches of a line lie inside them. Both factories end in the constructor, which grows the
 * rectangles and, above a small number, files their indexes by grid cell in one flat array. meets
 * and spansOf test the overall bounds first, then scan the rectangles or look only into the cells
 * cellRange names. Filing and lookup must share cellRange, whose rounding at cell edges keeps
 * touching rectangles from being missed. spansOf writes to m_seen and m_query although it is
 * const, so two threads must not call it on one object at once.
 */
#include "diagram/exposedarea.h"

#include "diagram/linegeometry.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace {

// Up to this many rectangles are simply tested one by one.
constexpr size_t kWithoutGrid = 8;
// Limit for each side, so the grid has at most 64 * 64 = 4096 cells.
constexpr int kMaxCells = 64;

} // namespace

ExposedArea::ExposedArea(const std::vector<QRectF> &rects, qreal margin)
{
    m_rects.reserve(rects.size());
    for (const QRectF &r : rects) {
        const QRectF grown = r.normalized().adjusted(-margin, -margin, margin, margin);
        // Written as a negation because comparisons with NaN are false; a rectangle that a
        // negative margin turned inside out is dropped here too.
        if (!(grown.width() >= 0 && grown.height() >= 0))
            continue; // not a number
        m_rects.push_back(grown);
        m_bounds = m_rects.size() == 1 ? grown : m_bounds.united(grown);
    }
    m_seen.assign(m_rects.size(), 0);
    // m_cellStart stays empty here, which is how meets and spansOf know to scan the rectangles.
    if (m_rects.size() <= kWithoutGrid)
        return;
    // Roughly four cells for each rectangle until the limit applies: 100 rectangles give 10 * 2 =
    // 20 cells a side, 400 in all.
    const int side = qBound(1, int(std::ceil(std::sqrt(qreal(m_rects.size())))) * 2, kMaxCells);
    m_columns = m_bounds.width() > 0 ? side : 1;
    m_rows = m_bounds.height() > 0 ? side : 1;
    m_cellWidth = m_bounds.width() / m_columns;
    m_cellHeight = m_bounds.height() / m_rows;

    // One entry more than there are cells, so that the last cell's range has an end as well.
    std::vector<uint32_t> counts(size_t(m_columns) * size_t(m_rows) + 1, 0);
    auto forCells = [this](const QRectF &r, auto &&f) {
        int c0, c1, r0, r1;
        cellRange(r.left(), r.right(), true, &c0, &c1);
        cellRange(r.top(), r.bottom(), false, &r0, &r1);
        for (int row = r0; row <= r1; ++row)
            for (int column = c0; column <= c1; ++column)
                f(size_t(row) * size_t(m_columns) + size_t(column));
    };
    // Each count goes one place up, so that the running sum below yields starts: cells holding 2,
    // 0 and 3 rectangles give 0, 2, 0, 3 and then 0, 2, 2, 5.
    for (const QRectF &r : m_rects)
        forCells(r, [&](size_t cell) { ++counts[cell + 1]; });
    for (size_t i = 1; i < counts.size(); ++i)
        counts[i] += counts[i - 1];
    // Copied before the last pass, which moves the entries of counts forward as write positions.
    m_cellStart = counts;
    m_cellRects.resize(counts.back());
    for (uint32_t i = 0; i < m_rects.size(); ++i)
        forCells(m_rects[i], [&](size_t cell) { m_cellRects[counts[cell]++] = i; });
}

ExposedArea ExposedArea::beingPainted(QPainter *painter, const QRectF &exposed)
{
    QRegion clip;
    if (QPaintEngine *engine = painter->paintEngine())
        clip = engine->systemClip();
    return ofDeviceRegion(clip, painter->deviceTransform(), exposed);
}

ExposedArea ExposedArea::ofDeviceRegion(const QRegion &region, const QTransform &toDevice,
                                        const QRectF &otherwise)
{
    bool invertible = false;
    const QTransform toItem = toDevice.inverted(&invertible);
    // A line drawn near the area reaches into it by half the links' pen (1) and a pixel of
    // rasterizing either way, in the painter's units and in the device's.
    const qreal scale = std::sqrt(std::abs(toDevice.determinant()));
    // The device's share is converted to item units: at a scale of 0.5 the margin is 2 + 2 / 0.5 =
    // 6.
    const qreal margin = 2 + (scale > 0 ? 2 / scale : 0);
    std::vector<QRectF> rects;
    if (!region.isEmpty() && invertible) {
        rects.reserve(size_t(region.rectCount()));
        // Under a rotation mapRect gives the bounding rectangle, so the area may come out larger
        // than the region but not smaller.
        for (const QRect &r : region)
            rects.push_back(toItem.mapRect(QRectF(r)));
    } else {
        rects.push_back(otherwise);
    }
    return ExposedArea(rects, margin);
}

// Gives the first and last cell, both included, that the stretch from..to meets along one axis.
// Expects from <= to; what lies beyond the grid is put in its edge cells.
void ExposedArea::cellRange(qreal from, qreal to, bool columns, int *first, int *last) const
{
    const qreal origin = columns ? m_bounds.left() : m_bounds.top();
    const qreal size = columns ? m_cellWidth : m_cellHeight;
    const int count = columns ? m_columns : m_rows;
    if (!(size > 0)) {
        *first = 0;
        *last = count - 1;
        return;
    }
    // Cells are taken generously at their edges: a point on the edge of two cells is in both.
    const qreal a = std::floor((from - origin) / size);
    const qreal b = std::floor((to - origin) / size);
    *first = int(qBound<qreal>(0, a, count - 1));
    *last = int(qBound<qreal>(0, b, count - 1));
    // With cells of 10 from origin 0, the stretch 20 to 30 gives cells 2 and 3, and the start on
    // the edge adds cell 1. The test on last matters only where rounding left the quotient just
    // under a whole number.
    if (*first > 0 && from - origin <= *first * size)
        --*first;
    if (*last < count - 1 && to - origin >= (*last + 1) * size)
        ++*last;
}

bool ExposedArea::meets(const QRectF &r) const
{
    if (m_rects.empty() || !rectsTouch(m_bounds, r))
        return false;
    if (m_cellStart.empty()) {
        for (const QRectF &e : m_rects) {
            if (rectsTouch(e, r))
                return true;
        }
        return false;
    }
    int c0, c1, r0, r1;
    cellRange(r.left(), r.right(), true, &c0, &c1);
    cellRange(r.top(), r.bottom(), false, &r0, &r1);
    for (int row = r0; row <= r1; ++row) {
        for (int column = c0; column <= c1; ++column) {
            const size_t cell = size_t(row) * size_t(m_columns) + size_t(column);
            for (uint32_t k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) {
                if (rectsTouch(m_rects[m_cellRects[k]], r))
                    return true;
            }
        }
    }
    return false;
}

void ExposedArea::spansOf(const QLineF &l, std::vector<Span> *out) const
{
    std::vector<Span> &spans = *out;
    spans.clear();
    qreal ta = 0;
    qreal tb = 1;
    if (m_rects.empty() || !clipSpanToRect(l, m_bounds, &ta, &tb))
        return;
    // Clips the whole line rather than its part inside the bounds, so that the spans are
    // parameters of l itself.
    auto take = [&](const QRectF &r) {
        qreal t0, t1;
        if (clipSpanToRect(l, r, &t0, &t1))
            spans.push_back(Span{t0, t1});
    };
    if (m_cellStart.empty()) {
        for (const QRectF &r : m_rects)
            take(r);
    } else {
        // When the counter wraps to 0, old marks could equal coming query numbers, so they are
        // cleared; 0 is kept for rectangles not taken yet.
        if (++m_query == 0) {
            std::fill(m_seen.begin(), m_seen.end(), 0);
            m_query = 1;
        }
        // Row by row through the cells the line's part inside the bounds crosses: within a row
        // the line runs between its points at the row's top and bottom.
        const QPointF a = l.pointAt(ta);
        const QPointF b = l.pointAt(tb);
        int r0, r1;
        cellRange(qMin(a.y(), b.y()), qMax(a.y(), b.y()), false, &r0, &r1);
        const qreal dy = b.y() - a.y();
        for (int row = r0; row <= r1; ++row) {
            qreal x0 = qMin(a.x(), b.x());
            qreal x1 = qMax(a.x(), b.x());
            if (dy != 0 && m_cellHeight > 0) {
                const qreal top = m_bounds.top() + row * m_cellHeight;
                // For a line from (0, 0) to (100, 50), bounds starting at 0 and rows 10 high, row
                // 2 gives 0.4 and 0.6, so x runs from 40 to 60. A rising line gives the two in
                // reverse, hence the qMin and qMax below.
                const qreal s0 = qBound<qreal>(0, (top - a.y()) / dy, 1);
                const qreal s1 = qBound<qreal>(0, (top + m_cellHeight - a.y()) / dy, 1);
                const qreal xa = a.x() + (b.x() - a.x()) * s0;
                const qreal xb = a.x() + (b.x() - a.x()) * s1;
                x0 = qMin(xa, xb);
                x1 = qMax(xa, xb);
            }
            int c0, c1;
            cellRange(x0, x1, true, &c0, &c1);
            for (int column = c0; column <= c1; ++column) {
                const size_t cell = size_t(row) * size_t(m_columns) + size_t(column);
                for (uint32_t k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) {
                    const uint32_t i = m_cellRects[k];
                    if (m_seen[i] == m_query)
                        continue;
                    m_seen[i] = m_query;
                    take(m_rects[i]);
                }
            }
        }
    }
    if (spans.size() > 1) {
        std::sort(spans.begin(), spans.end(),
                  [](const Span &x, const Span &y) { return x.from < y.from; });
        // Merges in place, with kept as the last span written: 0 to 0.3, 0.2 to 0.5 and 0.7 to 0.9
        // become 0 to 0.5 and 0.7 to 0.9. This relies on the sort by from.
        size_t kept = 0;
        for (size_t i = 1; i < spans.size(); ++i) {
            if (spans[i].from <= spans[kept].to)
                spans[kept].to = qMax(spans[kept].to, spans[i].to);
            else
                spans[++kept] = spans[i];
        }
        spans.resize(kept + 1);
    }
}
