#include "app/windowtitle.h"

#include <QFileInfo>

QString editorWindowTitle(const QString &filePath, const QString &productTitle)
{
    QString name = filePath.isEmpty() ? QStringLiteral("新流程") : QFileInfo(filePath).fileName();
    // A literal "[*]" in the name would be taken for the placeholder; Qt reads "[*][*]" as one.
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return QStringLiteral("%1[*] - %2").arg(name, productTitle);
}
