/*
 * Connects the editor's listen buttons to one shared PromptPlayer. listenTo picks out the voice
 * files, resolves them against the open script's folders and hands paths and names to the player.
 * Failures come back through its failed signal and are shown over the window that asked last.
 */
#include "voicefiles/listen.h"

#include "voicefiles/promptplayer.h"

#include "base/documentaccess.h"
#include "base/prompts.h"
#include "lint/prompttable.h"
#include "lint/scriptrules.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QWidget>

namespace {

// A QPointer, because the widget may be destroyed while its files still play; the warning then
// falls back to the active window.
QPointer<QWidget> g_askedBy; // where the last listen was asked, for its warning

std::vector<std::string> voiceFolders()
{
    return promptFolders(currentDocumentRoot(),
                         QFile::encodeName(currentScriptFolder()).toStdString());
}

} // namespace

PromptPlayer *promptPlayer()
{
    // The application object deletes the player, and the QPointer then turns null instead of
    // dangling. Without an application object the result is null, so callers test it.
    static QPointer<PromptPlayer> player;
    if (!player && QCoreApplication::instance()) {
        player = new PromptPlayer(QCoreApplication::instance());
        QObject::connect(player, &PromptPlayer::failed, player, [](const QString &message) {
            QWidget *parent = g_askedBy ? g_askedBy->window() : QApplication::activeWindow();
            Prompts::current().warning(parent, QCoreApplication::translate("Listen", "试听"),
                                       message);
        });
    }
    return player;
}

QString voiceFilePath(const QString &name)
{
    return QFile::decodeName(QByteArray::fromStdString(
        findPromptFile(QFile::encodeName(name).toStdString(), voiceFolders())));
}

void listenTo(QWidget *parent, const QStringList &entries)
{
    // Set before play(), which can emit failed before it returns when the first file is missing.
    g_askedBy = parent;
    QStringList paths;
    QStringList names;
    for (const QString &e : entries) {
        if (!isVoiceFileEntry(e.toStdString()))
            continue;
        names << e;
        // An empty path is kept, so both lists stay aligned by index and the player can name the
        // missing file.
        paths << voiceFilePath(e);
    }
    PromptPlayer *player = promptPlayer();
    if (names.isEmpty()) {
        Prompts::current().warning(parent ? parent->window() : nullptr,
                                   QCoreApplication::translate("Listen", "试听"),
                                   QCoreApplication::translate("Listen", "没有可试听的声音文件。"));
        return;
    }
    if (player)
        player->play(paths, names);
}

void stopListening()
{
    if (PromptPlayer *player = promptPlayer())
        player->stop();
}

double voiceFilesSeconds(const QStringList &entries)
{
    const std::vector<std::string> folders = voiceFolders();
    double total = 0;
    for (const QString &e : entries) {
        if (!isVoiceFileEntry(e.toStdString()))
            continue;
        PromptRow row;
        row.file = QFile::encodeName(e).toStdString();
        // The row is new for each entry, and an entry listed twice counts twice in the total.
        probePrompt(&row, folders);
        total += row.seconds;
    }
    return total;
}
