#include "app/canvastips.h"

QString nodeToolTip(const QString &id, const QString &typeLabel, const QString &description)
{
    QString text = QStringLiteral("%1（%2）").arg(id, typeLabel);
    if (!description.isEmpty())
        text += QLatin1Char('\n') + description;
    return text;
}
