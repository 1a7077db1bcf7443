#include "app/talvaneapp.h"
#include "app/talvanewidget.h"
#include "dialogs/widgetprompts.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// Qt's platform set-up looks up the per-user runtime directory, which a desktop session names in
// XDG_RUNTIME_DIR. A start outside such a session (over ssh, in a container, under xvfb-run)
// gets a private one here: a directory in the temporary folder that only this user can enter,
// refused when someone else owns it or it is a link. When none can be had, the variable stays
// unset and Qt makes its own choice, with its warning.
static void provideRuntimeDirectory()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const uid_t uid = getuid();
    const QByteArray dir =
        QFile::encodeName(QDir::tempPath()) + "/talvane-runtime-" + QByteArray::number(uid);
    if (mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
        return;
    struct stat st;
    if (lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid)
        return;
    if ((st.st_mode & 0777) != 0700 && chmod(dir.constData(), 0700) != 0)
        return;
    qputenv("XDG_RUNTIME_DIR", dir);
}
#else
static void provideRuntimeDirectory() {}
#endif

int main(int argc, char *argv[])
{
    provideRuntimeDirectory();
    TalvaneApp::setSettingsIdentity();
    WidgetPrompts prompts;
    Prompts::setDefault(&prompts);
    int code = -1;
    {
        TalvaneApp app(argc, argv);
        Q_INIT_RESOURCE(dialogs);
        Q_INIT_RESOURCE(toolbar);
        code = app.runEditor([] { return std::make_unique<TalvaneWidget>(); });
    }
    Prompts::setDefault(nullptr);
    return code;
}
