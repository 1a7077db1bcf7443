/*
 * Finds the one script path in the argument list and makes it absolute, without checking that the
 * file exists.
 */
#include "app/commandline.h"

#include <QFileInfo>

QString scriptPathFromArguments(const QStringList &arguments)
{
    QString path;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--")) {
            // When "--" comes last, value() gives an empty string, so no script is named.
            path = arguments.value(i + 1);
            break;
        }
        if (!a.isEmpty() && !a.startsWith(QLatin1Char('-'))) {
            path = a;
            break;
        }
    }
    if (path.isEmpty())
        return QString();
    return QFileInfo(path).absoluteFilePath();
}
