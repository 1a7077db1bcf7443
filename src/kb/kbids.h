#pragma once
// Class and prompt ids: a letter followed by a decimal number ("C3", "P12").

#include <QByteArray>
#include <QtGlobal>

struct JsonObject;

// The number after the first character of id, read up to the first non-digit; 0 when no digit
// follows. Very long numbers are capped, so a counter taken from them can still be counted up.
qint64 kbIdNumber(const char *id);
// The next id of the form prefix + number that holder has no member of: *counter is raised by
// one until the name is free.
QByteArray kbNextFreeId(char prefix, qint64 *counter, const JsonObject *holder);
