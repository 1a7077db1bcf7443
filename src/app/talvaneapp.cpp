#include "app/talvaneapp.h"

#include "app/commandline.h"
#include "app/qttranslations.h"
#include "app/recoveryautosave.h"
#include "app/recoverystore.h"
#include "base/documentaccess.h"
#include "dialogs/licenseagreementdlg.h"
#include "net/vx_socket.h"
#include "product/identity.h"
#include "product/version.h"

#include <QFileInfo>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWidget>

TalvaneApp::TalvaneApp(int &argc, char **argv) : QApplication(argc, argv)
{
    vx_net_startup();
    // Before the open dialog, Qt's first text on screen.
    installQtTranslations(this);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        m_displayScale = screen->logicalDotsPerInch() / 96.0;
    setCurrentDisplayScale(m_displayScale);

    m_session.setRecoveryFolder(RecoveryStore::defaultFolder());
    const QString named = scriptPathFromArguments(arguments());
    m_loadResult = named.isEmpty() ? m_session.chooseAndLoad() : m_session.openOrCreate(named);
    setCurrentDocument(&m_session.document());
    setScriptFolderSource([this] {
        const QString path = m_session.filePath();
        return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
    });
    if (m_loadResult != DocumentSession::LoadResult::Failed)
        m_autosave = std::make_unique<RecoveryAutosave>(&m_session, RecoveryStore::kIntervalMs);
    if (m_loadResult == DocumentSession::LoadResult::Failed) {
        // Quits whichever event loop runs by then: the agreement's (which then counts as not
        // accepted) or the main loop. exit rather than quit: since Qt 6, quit does nothing
        // while only a dialog's own loop runs.
        QTimer::singleShot(100, this, [] { QCoreApplication::exit(0); });
    }
}

TalvaneApp::~TalvaneApp()
{
    m_autosave.reset();
    // The window normally asked already; without one to return to, a cancel keeps the edits in
    // their recovery copy.
    if (!m_session.exitSave())
        m_session.writeRecovery();
    setScriptFolderSource({});
    setCurrentDocument(nullptr);
    vx_net_cleanup();
}

TalvaneApp *TalvaneApp::instance()
{
    return qobject_cast<TalvaneApp *>(QCoreApplication::instance());
}

void TalvaneApp::setSettingsIdentity()
{
    QCoreApplication::setOrganizationDomain(QString::fromUtf8(product::kDomain));
    QCoreApplication::setOrganizationName(QString::fromUtf8(product::kOrganization));
    QCoreApplication::setApplicationName(QString::fromUtf8(product::kApplication));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(product::kVersion));
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

bool TalvaneApp::confirmClose()
{
    return m_session.exitSave();
}

void TalvaneApp::save()
{
    m_session.save();
}

void TalvaneApp::saveAs()
{
    m_session.saveAs();
}

int TalvaneApp::runEditor(const std::function<std::unique_ptr<QWidget>()> &makeWindow)
{
    LicenseAgreementDlg agreement(QString::fromUtf8(product::kProductName),
                                  QString::fromUtf8(product::kMakerName),
                                  QString::fromUtf8(product::kBrand));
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
