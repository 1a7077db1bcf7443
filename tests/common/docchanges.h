#pragma once
// The document's change notices as short texts for comparing in tests: "+flow/F2" (added),
// "-flow/F1" (removed), "~/global" (changed; a unit of the root has an empty section).

#include "model/documentedit.h"

#include <QString>
#include <QStringList>

#include <vector>

inline QStringList describeChanges(const std::vector<DocChange> &changes)
{
    QStringList out;
    for (const DocChange &c : changes) {
        const char kind = c.kind == DocChange::Added     ? '+'
                          : c.kind == DocChange::Removed ? '-'
                                                         : '~';
        out << QString::fromLatin1("%1%2/%3")
                   .arg(kind)
                   .arg(QString::fromStdString(c.unit.section))
                   .arg(QString::fromStdString(c.unit.name));
    }
    return out;
}
