#pragma once
// The application object: owns the flow document for the whole run (through DocumentSession),
// starts and stops the socket library. Every component reaches it through
// TalvaneApp::instance().

#include "app/documentsession.h"

#include <QApplication>
#include <functional>
#include <memory>

class QWidget;
class RecoveryAutosave;

class TalvaneApp : public QApplication
{
    Q_OBJECT

public:
    // Builds the application and loads the document, before any window is shown: the script named
    // on the command line, otherwise the one chosen in the open dialog.
    TalvaneApp(int &argc, char **argv);
    // The exit save, then the socket library is stopped.
    ~TalvaneApp() override;

    // The application object; null when the running application is not a TalvaneApp.
    static TalvaneApp *instance();
    // The identity every settings store of the program except the agreement's uses; call it
    // before the application object exists.
    static void setSettingsIdentity();

    // The document's root object; null when loading failed.
    JsonObject *documentRoot() const { return m_session.documentRoot(); }
    // The primary screen's logical dots per inch divided by 96.
    double displayScale() const { return m_displayScale; }
    DocumentSession &session() { return m_session; }
    // The recovery copy's writer; null when no script is open.
    RecoveryAutosave *autosave() const { return m_autosave.get(); }
    // How loading went; Failed means the application quits 100 ms after the first event loop
    // starts.
    DocumentSession::LoadResult loadResult() const { return m_loadResult; }

    void save();
    void saveAs();
    // The exit save, asked when the main window closes: false when the user cancelled, and the
    // window stays open.
    bool confirmClose();

    // The rest of start-up: the agreement dialog, then, when it is accepted, the window built by
    // makeWindow, shown and run until the event loop ends. Returns the event loop's result, or -1
    // when the agreement was not accepted.
    int runEditor(const std::function<std::unique_ptr<QWidget>()> &makeWindow);

private:
    DocumentSession m_session;
    std::unique_ptr<RecoveryAutosave> m_autosave;
    DocumentSession::LoadResult m_loadResult = DocumentSession::LoadResult::Failed;
    double m_displayScale = 1.0;
};
