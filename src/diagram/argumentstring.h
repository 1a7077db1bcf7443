#pragma once
// A node's "argument" string: the positional arguments of the voice server's application, each
// wrapped in single quotes and separated by one blank.

#include <QString>
#include <QStringList>

// The cleaned fields of arguments, at most maxFields of them (the last takes the rest); empty for
// an empty string or maxFields below 1.
QStringList splitArguments(const QString &arguments, int maxFields);
// The values wrapped in single quotes and joined with one blank, untrimmed, escaped as
// composeArgumentFields does (model/argumentfields.h), so splitArguments reads them back; an empty
// string for no values.
QString composeArguments(const QStringList &values);
