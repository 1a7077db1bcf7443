#pragma once
// The texts the canvas shows near the pointer.

#include <QString>

// A node's tool tip: its id and type on the first line, then its whole description (the node
// itself shows at most two lines of it).
QString nodeToolTip(const QString &id, const QString &typeLabel, const QString &description);
// The tool tip's line for the length of a node's prompts ("\n放音时长：3.2 秒"); empty when
// seconds is not above 0 (no voice file, or none that can be read).
QString promptLengthLine(double seconds);
