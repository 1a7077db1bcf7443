#include "app/talvaneapp.h"

#include "app/documentaccess.h"
#include "app/serverops.h"
#include "dialogs/licenseagreementdlg.h"
#include "net/vx_socket.h"

#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWidget>

namespace {
const char *const kProductName = "Voxmere话术编辑器";
const char *const kMakerName = "Talvane 项目组";
const char *const kBrand = "Voxmere";
} // namespace

TalvaneApp::TalvaneApp(int &argc, char **argv) : QApplication(argc, argv)
{
    vx_net_startup();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        m_displayScale = screen->logicalDotsPerInch() / 96.0;
    setCurrentDisplayScale(m_displayScale);

    m_loadResult = m_session.chooseAndLoad();
    setCurrentDocumentRoot(m_session.documentRoot());
    if (m_loadResult == DocumentSession::LoadResult::Failed) {
        // Quits whichever event loop runs by then: the agreement's (which then counts as not
        // accepted) or the main loop.
        QTimer::singleShot(100, this, [] { QCoreApplication::quit(); });
    }
}

TalvaneApp::~TalvaneApp()
{
    m_session.exitSave();
    setCurrentDocumentRoot(nullptr);
    vx_net_cleanup();
}

TalvaneApp *TalvaneApp::instance()
{
    return qobject_cast<TalvaneApp *>(QCoreApplication::instance());
}

void TalvaneApp::setSettingsIdentity()
{
    QCoreApplication::setOrganizationDomain(QStringLiteral("talvane.example.com"));
    QCoreApplication::setOrganizationName(QStringLiteral("vxsoft"));
    QCoreApplication::setApplicationName(QStringLiteral("Talvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.17"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

void TalvaneApp::save()
{
    m_session.save();
}

void TalvaneApp::saveAs()
{
    m_session.saveAs();
}

QString TalvaneApp::uploadFlow(const QString &address, const QString &key, const QString &number)
{
    return ::uploadFlow(address, key, number);
}

void TalvaneApp::testCall(const QString &extension, const QString &flowName, const QString &address,
                          const QString &key)
{
    ::testCall(extension, flowName, address, key);
}

int TalvaneApp::runEditor(const std::function<std::unique_ptr<QWidget>()> &makeWindow)
{
    LicenseAgreementDlg agreement(QString::fromUtf8(kProductName), QString::fromUtf8(kMakerName),
                                  QString::fromUtf8(kBrand));
    if (agreement.exec() != 1)
        return -1;
    std::unique_ptr<QWidget> window = makeWindow();
    if (!window)
        return -1;
    window->show();
    const int code = exec();
    window.reset();
    return code;
}
