/*
 * Gives app a translator of its own, loads Qt's base catalogue for simplified Chinese into it and
 * registers it for the whole application.
 */
#include "app/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool installQtTranslations(QCoreApplication *app)
{
    auto *translator = new QTranslator(app);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        // Otherwise the unused translator would stay with app until it ends.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
