#pragma once
// Plane geometry of links' lines, shared by the links and by whatever draws lines as they do.

#include <QLineF>
#include <QRectF>

// Cuts l down to the part inside r (Liang-Barsky); false, leaving l as it was, when no part of it
// is inside.
bool clipLineToRect(QLineF &l, const QRectF &r);
