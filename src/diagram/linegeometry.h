#pragma once
// Plane geometry of links' lines, shared by the links and by whatever draws lines as they do.

#include <QLineF>
#include <QRectF>

#include <vector>

// Whether the rectangles share a point, edges and empty rectangles included (QRectF::intersects
// leaves out rectangles that only touch or have no area).
bool rectsTouch(const QRectF &a, const QRectF &b);

// The stretch of l inside r (Liang-Barsky), as parameters t0 <= t1 of l (0 at p1, 1 at p2);
// false when no part of l is inside r. Edges count as inside.
bool clipSpanToRect(const QLineF &l, const QRectF &r, qreal *t0, qreal *t1);

// Cuts l down to the part inside r; false, leaving l as it was, when no part of it is inside.
bool clipLineToRect(QLineF &l, const QRectF &r);

// Appends rectangles that together cover every point within half of l: l is cut into pieces of
// at most piece long (longer when that would make more than maxPieces) and each piece's band is
// covered by its own rectangle, so that a long slanting line is covered by a chain of small
// rectangles rather than by its whole bounding rectangle.
void coverLine(const QLineF &l, qreal half, qreal piece, int maxPieces, std::vector<QRectF> *out);
