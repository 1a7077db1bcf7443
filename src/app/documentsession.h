#pragma once
// The flow document's lifecycle: choosing and loading the file (or starting a new script), the
// load-time updates, save, save-as and the save offered at exit. Plain QtCore; every question to
// the user goes through Prompts, so tests drive it with scripted answers.

#include "base/scriptdocument.h"
#include "model/replacefile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

struct JsonValue;
struct JsonObject;

class DocumentSession
{
public:
    enum class LoadResult {
        Loaded,  // the chosen file was read
        Created, // the open dialog was cancelled: a new document with its defaults
        Failed,  // the chosen file could not be opened, read as a JSON object or brought up to
                 // date (loadFlowDocument), or it is no script and the user chose not to open it
    };

    DocumentSession() = default;
    ~DocumentSession();
    DocumentSession(const DocumentSession &) = delete;
    DocumentSession &operator=(const DocumentSession &) = delete;

    // Asks for the flow file and loads it, or creates a new document when the dialog is
    // cancelled; a typed name of a file that does not exist yet (".json" added when it has no
    // suffix) gives a new document to be saved there. On failure the warning has been shown
    // and there is no document. A JSON object without any of a script's sections
    // (hasScriptSection) is opened only after notScriptQuestion; a "No" offers the dialog again.
    LoadResult chooseAndLoad();
    // Loads path as the document (replacing any current one), asking nothing about what the
    // file holds; Failed after the warning.
    LoadResult load(const QString &path);
    // Replaces any current document with a new one holding the new-script defaults.
    void createNew();
    // The start-up with a script named on the command line, in place of the open dialog: loads
    // path when it exists; otherwise starts a new script (Created) that is saved under path
    // (".json" added when it has no suffix). Then offers a recovery copy, as chooseAndLoad does.
    // A file that is no script is asked about as in chooseAndLoad; a "No" fails (no warning).
    LoadResult openOrCreate(const QString &path);

    // The save button: asks for a path when there is none yet, then writes the document.
    void save();
    // The save-as button: always asks for the path; filePath changes only when the write worked.
    void saveAs();
    // The save offered at exit: writes when the document's text differs from what was last loaded
    // or saved and the user agrees. A failed write warns and offers the save dialog again; a
    // cancelled save dialog asks whether to exit without saving (discardQuestion), and "No"
    // offers the dialog again. Edits the user lets go stay in a recovery copy offered at the next
    // start for a day. False when the user cancelled the exit: nothing was written or dropped,
    // and the script stays open; asked again after that, it asks again. Once the user let the
    // edits go, a further call asks nothing until the text changes.
    bool exitSave();
    // The question asked when the save dialog at exit is cancelled.
    static QString discardQuestion();
    // The question asked before a JSON file that is no script is opened.
    static QString notScriptQuestion();

    // Recovery copies go to folder (RecoveryStore), under instance (empty: this process's id);
    // empty (the default) keeps none. A folder that is a link, another user's or open to others
    // is refused: no copies for the run, and the next offer of copies warns instead
    // (recoveryRefusal). Set it before chooseAndLoad, which offers the copies earlier runs left
    // of the same script.
    void setRecoveryFolder(const QString &folder, const QString &instance = QString());
    // Why the recovery folder was refused, in Chinese; empty when it was not.
    QString recoveryRefusal() const { return m_recoveryRefusal; }
    // Writes the recovery copy when the document has unsaved changes not written yet, and
    // removes it when there are none. True when a copy holds the current text.
    bool writeRecovery(const QDateTime &now = QDateTime::currentDateTime());
    // Whether the last attempt of writeRecovery to write a copy failed (errno in
    // recoveryErrno); a later successful write clears it.
    bool recoveryFailed() const { return m_recoveryFailed; }
    int recoveryErrno() const { return m_recoveryErrno; }
    // The file the recovery copy of the current script goes to; empty without a folder.
    QString recoveryFile() const;

    // Whether the document has changed since it was last loaded or saved, as its owner's edits
    // tell (a new document, a restored copy or a file not written as the editor writes it count
    // as changed); false when there is no document.
    bool isModified() const;
    // The open script's owner, through which every edit writes.
    ScriptDocument &document() { return m_owner; }

    // path with ".json" added when its file name has no suffix; an empty path stays empty.
    static QString withJsonSuffix(const QString &path);
    // Why a write failed with errno error, in Chinese ("磁盘空间不足").
    static QString failureReason(int error);
    // The warning for a failed write of path: "%1 save failed" and the reason for errno error.
    static QString saveFailedText(const QString &path, int error);
    // Where a text that is not valid JSON stops being readable (offset: where the reader stopped):
    // line, column and the text around it.
    static QString parseErrorText(const QByteArray &bytes, size_t offset,
                                  bool duplicateName = false);

    // The root object; null when there is no document.
    JsonObject *documentRoot() const;
    QString filePath() const { return m_filePath; }
    // Whether a text was loaded or saved, and the ContentSum (model/replacefile.h) of the last
    // one: the exit save compares the document's text with it before asking.
    bool hasSavedText() const { return m_hasSavedSum; }
    uint64_t savedSum() const { return m_savedSum; }

    // Writes bytes to path with replaceFileBytes (model/replacefile.h): through a temporary file
    // that replaces the target only when complete, or in place where a rename would change the
    // file's owner or split its hard links. Owner, group and mode are kept. True on success.
    static bool writeFileAtomically(const QString &path, const QByteArray &bytes);

private:
    enum class Overwrite {
        Write,  // the file is as it was loaded or last saved, or the user agreed to overwrite it
        Cancel, // another program changed it and the user keeps its version
    };

    // The document's indented text, held once, in the pieces the writer gives (no block ever has
    // to grow into a copy of itself), with its ContentSum added up as they come.
    class Text
    {
    public:
        // made: the text is made here, whole, before the constructor returns; otherwise it is
        // made on a thread of its own while writeTo writes the pieces made so far (the caller
        // writes nothing into doc meanwhile), and the rest of the class waits for its end.
        enum Making { Whole, WhileWritten };
        explicit Text(const JsonValue *doc, Making making = Whole);
        ~Text();
        Text(const Text &) = delete;
        Text &operator=(const Text &) = delete;
        // No document or a failed write: no text to save.
        bool isEmpty() const;
        // The ContentSum (model/replacefile.h) of the text.
        uint64_t contentSum() const;
        // Writes the pieces to f in order; false on a failed write.
        bool writeTo(std::FILE *f) const;
        // The text's length in bytes.
        uint64_t size() const;
        // Appends the text to *out; false when memory ran out.
        bool appendTo(QByteArray *out) const;

    private:
        // Takes one piece of the writer's; -1 when memory ran out.
        int32_t keep(const char *bytes, size_t size);
        void make(const JsonValue *doc);
        // Waits until the text is made.
        void finished() const;

        std::deque<QByteArray> m_pieces; // growing at the back only, so pieces stay in place
        size_t m_size = 0;
        ContentSum m_runningSum;
        uint64_t m_sum = 0;
        mutable std::mutex m_mutex; // m_pieces, m_size and m_made while the text is being made
        mutable std::condition_variable m_more;
        bool m_made = true;
        bool m_failed = false; // the writer failed (memory ran out): there is no text
        mutable std::thread m_maker;
    };

    // After loading or creating: offers the recovery copies of the script, newest first, until
    // one is restored; warns instead when the recovery folder was refused.
    void offerRecovery();
    // The user let the edits go at exit: their copy for scriptPath stays a day as a discarded
    // one.
    void keepDiscarded(const Text &text, const QString &scriptPath);
    // Removes the recovery copies of the current script and of the one last written.
    void dropRecovery();
    // Asks whether the unsaved script may go; true to exit without saving.
    static bool confirmDiscard();
    LoadResult chooseAndLoadFile();
    // Opens path as the open dialog's choice is opened: an existing file loads, a missing name
    // starts a new script to be saved there (".json" added when it has no suffix). A file that
    // is no script loads only when the user agrees; *declined (when not null) tells a "No".
    LoadResult openNamed(const QString &path, bool *declined = nullptr);
    // load, and when askIfNoScript is set, the question before a file that is no script is kept.
    LoadResult loadFile(const QString &path, bool askIfNoScript, bool *declined);
    // The document's indented text, for the recovery copy; empty without a document.
    QByteArray serializedText() const;
    // doc (owned) becomes the document; saved: it holds what its file holds.
    void setDocument(JsonValue *doc, bool saved);
    // Writes text to path and records its digest; warns and returns false on failure.
    bool writeAndRecord(const QString &path, Text &text);
    // Records what the file at path holds now (the ContentSum of its bytes is given), to notice
    // later changes.
    void recordDisk(const QString &path, uint64_t sum);
    void forgetDisk();
    // Whether path may be written: asks when another program changed the file since it was loaded
    // or last saved, or put a symbolic link in its place (a "Yes" then writes a file in place of
    // the link, not through it).
    Overwrite confirmOverwrite(const QString &path);

    ScriptDocument m_owner; // holds the document's tree
    // The ContentSum of the text last loaded or saved (a 64-bit checksum: the exit save compares
    // the text with it, and an accidental match is out of reach).
    uint64_t m_savedSum = 0;
    bool m_hasSavedSum = false;
    QString m_filePath;
    // The file as this session last read or wrote it: its path, stamp and the ContentSum of its
    // bytes.
    QString m_diskPath;
    FileStamp m_diskStamp;
    uint64_t m_diskSum = 0;
    bool m_diskWasLink = false;     // whether m_diskPath was a symbolic link then
    QString m_diskLinkTarget;       // what it pointed at
    bool m_replaceLinkOnce = false; // the next write replaces a link at the path (the user agreed)
    QString m_recoveryInstance;
    QString m_recoveryRefusal;
    bool m_refusalShown = false;
    bool m_recoveryFailed = false;
    int m_recoveryErrno = 0;
    // The ContentSum of the text the user let go at exit; while the text is the same, exitSave
    // asks nothing again.
    bool m_exitDecided = false;
    uint64_t m_exitDecidedSum = 0;
    QString m_recoveryFolder;
    QString m_recoveryPath;          // the script path the last recovery copy was written for
    bool m_recoveryWritten = false;  // whether a copy was written (or restored) for it
    uint64_t m_recoverySum = 0;      // the ContentSum of the text in that copy
    uint64_t m_recoveryRevision = 0; // the owner's revision the copy holds
};
