#pragma once
// The texts the canvas shows near the pointer.

#include <QString>

// A node's tool tip: its id and type on the first line, then its whole description (the node
// itself shows at most two lines of it).
QString nodeToolTip(const QString &id, const QString &typeLabel, const QString &description);
