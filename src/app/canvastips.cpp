/*
 * Builds the pieces of a node's tool tip; each optional piece brings its own leading newline.
 */
#include "app/canvastips.h"

QString nodeToolTip(const QString &id, const QString &typeLabel, const QString &description)
{
    QString text = QStringLiteral("%1（%2）").arg(id, typeLabel);
    if (!description.isEmpty())
        text += QLatin1Char('\n') + description;
    return text;
}

QString promptLengthLine(double seconds)
{
    // The negated test also catches NaN, which gives no line.
    if (!(seconds > 0))
        return QString();
    return QStringLiteral("\n放音时长：%1 秒").arg(seconds, 0, 'f', 1);
}
