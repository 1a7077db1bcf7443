/*
 * Sorts the arguments in one pass into the scale option and positional texts, then checks the
 * positionals and stores them last, so a failure may leave scale changed but file and out as they
 * were.
 */
#include "base/exportargs.h"

#include <QFileInfo>

#include <cmath>
#include <cstring>

QString parseExportArgs(int argc, char **argv, ExportArgs *args)
{
    QList<QByteArray> positional;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0) {
            if (i + 1 >= argc)
                return QStringLiteral("--scale needs a number");
            bool ok = false;
            const double s = QString::fromLocal8Bit(argv[++i]).toDouble(&ok);
            // NaN compares false with both limits, so without isfinite it would pass as a scale.
            if (!ok || !std::isfinite(s) || s <= 0 || s > kMaxExportScale)
                return QStringLiteral("--scale takes a number above 0 and at most %1")
                    .arg(kMaxExportScale);
            args->scale = s;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return QStringLiteral("unknown option %1").arg(QString::fromLocal8Bit(argv[i]));
        } else {
            // A lone "-" has nothing after the dash and lands here too, as FILE or OUT.
            positional.append(QByteArray(argv[i]));
        }
    }
    if (positional.size() != 2)
        return QStringLiteral("FILE and OUT are needed");
    const QString suffix = QFileInfo(QString::fromLocal8Bit(positional.at(1))).suffix().toLower();
    if (suffix != QLatin1String("svg") && suffix != QLatin1String("png"))
        return QStringLiteral("OUT must end in .svg or .png");
    args->file = positional.at(0);
    args->out = positional.at(1);
    return QString();
}
