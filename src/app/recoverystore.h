#pragma once
// Recovery copies of scripts with unsaved changes, kept in the user's state folder (never beside
// the script), so edits survive a crash or a killed editor. One copy per script file, named by
// a digest of its absolute path; one for the script that has no file yet. Plain QtCore.

#include <QByteArray>
#include <QDateTime>
#include <QString>

class RecoveryStore
{
public:
    // A recovery copy as read back.
    struct Copy
    {
        bool found = false;
        QDateTime written; // when it was written (local time)
        QByteArray text;   // the script's text at that moment
    };

    // Copies live in folder, which is created (readable by the user only) on the first write.
    explicit RecoveryStore(QString folder) : m_folder(std::move(folder)) {}

    // The folder for the running user: the application's local data folder, "recovery" in it.
    static QString defaultFolder();
    // Interval between two recovery writes while a script has unsaved changes, in milliseconds.
    static constexpr int kIntervalMs = 30000;

    QString folder() const { return m_folder; }
    // The copy's file for scriptPath (empty: the script without a file).
    QString fileFor(const QString &scriptPath) const;
    // Writes text as the copy for scriptPath, replacing the previous one only once the new one is
    // complete. False when the folder or the file cannot be written.
    bool write(const QString &scriptPath, const QByteArray &text, const QDateTime &when) const;
    // The copy for scriptPath; not found when there is none or it is damaged or belongs to
    // another path.
    Copy read(const QString &scriptPath) const;
    // Removes the copy for scriptPath, if any.
    void remove(const QString &scriptPath) const;

    // The question offered at start when a copy exists, with the time it was written.
    static QString restoreQuestion(const QDateTime &written);

private:
    QString m_folder;
};
