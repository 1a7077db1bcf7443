#pragma once
// Recovery copies of scripts with unsaved changes, kept in the user's state folder (never beside
// the script), so edits survive a crash or a killed editor. Each editor process writes its own
// copy of a script, named by a digest of the script's absolute path and the process's instance
// id, the path itself inside the copy; at start every copy of the script is offered. The folder
// also keeps the old bytes of an in-place save until it finished (see replaceFileContents). Only
// a folder the user alone owns and enters is used, and only files in it that the user owns and
// alone may read are offered. Plain QtCore.

#include "model/replacefile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class RecoveryStore
{
public:
    enum class Kind {
        Unsaved,    // edits not saved yet
        Discarded,  // edits the user chose not to save at exit, kept for a day
        BeforeSave, // the file's bytes before an in-place save that did not finish
    };

    // A recovery copy as read back.
    struct Copy
    {
        bool found = false;
        QDateTime written; // when it was written (local time)
        QByteArray text;   // the script's text at that moment
        Kind kind = Kind::Unsaved;
        QString file; // the copy's file
    };

    // Copies live in folder, which checkFolder creates (entered by the user only). instance names
    // this editor's copies; empty: the running process's own id (instanceId()).
    explicit RecoveryStore(QString folder, QString instance = QString());

    // The folder for the running user: the application's local data folder, "recovery" in it.
    static QString defaultFolder();
    // A random id of the running process, the same for its whole run.
    static QString instanceId();
    // Interval between two recovery writes while a script has unsaved changes, in milliseconds.
    static constexpr int kIntervalMs = 30000;
    // How long a discarded script's copy is offered, in seconds.
    static constexpr qint64 kDiscardedKeptSecs = 24 * 3600;

    QString folder() const { return m_folder; }
    // Creates the folder when it does not exist yet and checks it: an empty text when it may be
    // used, otherwise why not (a link, not a folder, another user's, open to others), in Chinese.
    // Temporary files killed runs left in it are removed.
    QString checkFolder() const;
    // The warning for a refused folder: autosave is off for the run.
    static QString refusedText(const QString &folder, const QString &reason);

    // This editor's copy's file for scriptPath (empty: the script without a file).
    QString fileFor(const QString &scriptPath) const;
    // Writes text as this editor's copy for scriptPath, through a temporary file in the folder
    // that replaces the previous copy (a link of that name included) only once it is complete.
    // False when the file cannot be written.
    bool write(const QString &scriptPath, const QByteArray &text, const QDateTime &when,
               Kind kind = Kind::Unsaved) const;
    // This editor's copy for scriptPath; not found when there is none, it is damaged, belongs to
    // another path, is not a regular file the user owns and alone may read.
    Copy read(const QString &scriptPath) const;
    // Every copy for scriptPath of any editor (the old bytes of unfinished saves included), newest
    // first. A discarded script's copy older than kDiscardedKeptSecs is removed instead.
    QList<Copy> copiesFor(const QString &scriptPath,
                          const QDateTime &now = QDateTime::currentDateTime()) const;
    // Removes this editor's copy for scriptPath, if any.
    void remove(const QString &scriptPath) const;
    // Removes the copy file (as Copy::file names it); the file itself, never a link's target.
    static void removeFile(const QString &file);
    // Where an in-place save of scriptPath keeps the file's old bytes until it finished.
    ReplaceOptions inPlaceBackup(const QString &scriptPath) const;

    // The question offered at start for a copy of that kind, with the time it was written.
    static QString restoreQuestion(const QDateTime &written, Kind kind = Kind::Unsaved);

private:
    // The start of every file name of scriptPath's copies.
    QString namePrefix(const QString &scriptPath) const;
    Copy readFile(const QString &file, const QString &scriptPath) const;

    QString m_folder;
    QString m_instance;
};
