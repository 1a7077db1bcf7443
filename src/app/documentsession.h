#pragma once
// The flow document's lifecycle: choosing and loading the file (or starting a new script), the
// load-time updates, save, save-as and the save offered at exit. Plain QtCore; every question to
// the user goes through Prompts, so tests drive it with scripted answers.

#include "model/replacefile.h"

#include <QByteArray>
#include <QString>

struct JsonValue;
struct JsonObject;

class DocumentSession
{
public:
    enum class LoadResult {
        Loaded,  // the chosen file was read
        Created, // the open dialog was cancelled: a new document with its defaults
        Failed,  // the chosen file could not be opened, read as a JSON object or brought up to
                 // date (loadFlowDocument)
    };

    DocumentSession() = default;
    ~DocumentSession();
    DocumentSession(const DocumentSession &) = delete;
    DocumentSession &operator=(const DocumentSession &) = delete;

    // Asks for the flow file and loads it, or creates a new document when the dialog is
    // cancelled. On failure the warning has been shown and there is no document.
    LoadResult chooseAndLoad();
    // Loads path as the document (replacing any current one); Failed after the warning.
    LoadResult load(const QString &path);
    // Replaces any current document with a new one holding the new-script defaults.
    void createNew();
    // The start-up with a script named on the command line, in place of the open dialog: loads
    // path when it exists; otherwise starts a new script (Created) that is saved under path.
    LoadResult openOrCreate(const QString &path);

    // The save button: asks for a path when there is none yet, then writes the document.
    void save();
    // The save-as button: always asks for the path; filePath changes only when the write worked.
    void saveAs();
    // The save offered at exit: writes when the document's text differs from what was last loaded
    // or saved and the user agrees. A failed write warns and offers the save dialog again.
    void exitSave();

    // The root object; null when there is no document.
    JsonObject *documentRoot() const;
    QString filePath() const { return m_filePath; }
    // The md5Hex (base/digest.h) of the text last loaded or saved; empty when there is none.
    QString savedDigest() const { return QString::fromLatin1(m_savedDigest); }

    // Writes bytes to path with replaceFileBytes (model/replacefile.h): through a temporary file
    // that replaces the target only when complete, or in place where a rename would change the
    // file's owner or split its hard links. Owner, group and mode are kept. True on success.
    static bool writeFileAtomically(const QString &path, const QByteArray &bytes);

private:
    enum class Overwrite {
        Write,  // the file is as it was loaded or last saved, or the user agreed to overwrite it
        Cancel, // another program changed it and the user keeps its version
    };

    void setDocument(JsonValue *doc);
    // The document as indented text; an empty array when it cannot be produced.
    QByteArray serializedText() const;
    // Writes text to path and records its digest; warns and returns false on failure.
    bool writeAndRecord(const QString &path, const QByteArray &text);
    // Records what the file at path holds now (its bytes are given), to notice later changes.
    void recordDisk(const QString &path, const QByteArray &bytes);
    void forgetDisk();
    // Whether path may be written: asks when another program changed the file since it was loaded
    // or last saved.
    Overwrite confirmOverwrite(const QString &path) const;

    JsonValue *m_document = nullptr; // owned
    QByteArray m_savedDigest;
    QString m_filePath;
    // The file as this session last read or wrote it: its path, stamp and digest.
    QString m_diskPath;
    FileStamp m_diskStamp;
    QByteArray m_diskDigest;
};
