/*
 * Clips lines to rectangles and covers them with rectangles, working along the line's own
 * parameter and keeping no state.
 */
#include "diagram/linegeometry.h"

#include <QtGlobal>

#include <cmath>

bool rectsTouch(const QRectF &a, const QRectF &b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom()
           && b.top() <= a.bottom();
}

bool clipSpanToRect(const QLineF &l, const QRectF &r, qreal *t0, qreal *t1)
{
    const qreal dx = l.dx();
    const qreal dy = l.dy();
    qreal a = 0;
    qreal b = 1;
    const qreal p[4] = {-dx, dx, -dy, dy};
    const qreal q[4] = {l.x1() - r.left(), r.right() - l.x1(), l.y1() - r.top(),
                        r.bottom() - l.y1()};
    // Each side demands p * t <= q: a negative p raises the start a, a positive one lowers the end
    // b. For (0, 0) to (10, 0) and a rectangle from x = 2 to 5 this gives 0.2 and 0.5.
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const qreal t = q[i] / p[i];
        if (p[i] < 0)
            a = qMax(a, t);
        else
            b = qMin(b, t);
        if (a > b)
            return false;
    }
    *t0 = a;
    *t1 = b;
    return true;
}

bool clipLineToRect(QLineF &l, const QRectF &r)
{
    qreal t0 = 0;
    qreal t1 = 1;
    if (!clipSpanToRect(l, r, &t0, &t1))
        return false;
    l = QLineF(l.pointAt(t0), l.pointAt(t1));
    return true;
}

void coverLine(const QLineF &l, qreal half, qreal piece, int maxPieces, std::vector<QRectF> *out)
{
    const qreal length = l.length();
    int pieces = 1;
    if (piece > 0 && length > piece)
        pieces = int(qMin<qreal>(std::ceil(length / piece), qMax(1, maxPieces)));
    QPointF from = l.p1();
    for (int i = 1; i <= pieces; ++i) {
        // The last piece ends at p2 itself, so rounding leaves no gap there.
        const QPointF to = i == pieces ? l.p2() : l.pointAt(qreal(i) / pieces);
        out->push_back(QRectF(from, to).normalized().adjusted(-half, -half, half, half));
        from = to;
    }
}
