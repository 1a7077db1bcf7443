#include "diagram/linegeometry.h"

#include <QtGlobal>

bool clipLineToRect(QLineF &l, const QRectF &r)
{
    const qreal dx = l.dx();
    const qreal dy = l.dy();
    qreal t0 = 0;
    qreal t1 = 1;
    const qreal p[4] = {-dx, dx, -dy, dy};
    const qreal q[4] = {l.x1() - r.left(), r.right() - l.x1(), l.y1() - r.top(),
                        r.bottom() - l.y1()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const qreal t = q[i] / p[i];
        if (p[i] < 0)
            t0 = qMax(t0, t);
        else
            t1 = qMin(t1, t);
        if (t0 > t1)
            return false;
    }
    l = QLineF(l.pointAt(t0), l.pointAt(t1));
    return true;
}
