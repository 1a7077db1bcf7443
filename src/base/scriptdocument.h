#pragma once
// The open script's owner. It holds the document's tree, and every write of the editor goes
// through it: it keeps what each write touched (model/documentedit.h), says after every write
// which units changed, and knows whether the document is as last loaded or saved without reading
// it. Readers take root() and read the tree as it is; nothing outside this class writes into it.
//
// Another thread may read the tree while it holds a ReadAccess: no write happens meanwhile. A
// write that comes then asks the reader to stop (stopRequested turns true) and waits until the
// reader has let go, so a reader looks at the flag often and gives up soon after it turns.
//
// An edit is what was written between two takeEdit calls: the edit history takes one at the end
// of each user action (a drag, a committed property, a dialog's OK) and keeps it as one step;
// undo and redo hand it back to apply. Consumers of changed() follow the change and never write
// from their slot: writes while an edit is being applied are refused.

#include "model/documentedit.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

struct JsonObject;
struct JsonValue;

class ScriptDocument : public QObject
{
    Q_OBJECT

public:
    explicit ScriptDocument(QObject *parent = nullptr);
    ~ScriptDocument() override;
    ScriptDocument(const ScriptDocument &) = delete;
    ScriptDocument &operator=(const ScriptDocument &) = delete;

    // Takes doc (a tree without a parent, or null) as the open script, owned when owned is true;
    // the previous tree goes (freed when it was owned). saved: whether doc holds what its file
    // holds. Emits documentReset.
    void reset(JsonValue *doc, bool owned, bool saved);
    // Hands the tree to the caller and holds none; null when there was none or it was not owned.
    JsonValue *release();

    // The root object for reading; null when there is no document.
    JsonObject *root() const { return m_writer.root(); }
    const JsonValue *value() const { return m_doc; }

    // --- writes: false when nothing was written (no document, a failed write, or an edit being
    // applied); a value handed over is owned by the document on success and freed otherwise ---
    // Puts value under name in the object at path (model/documentedit.h: DocumentWriter).
    bool setValue(const DocPath &path, const char *name, JsonValue *value);
    bool setString(const DocPath &path, const char *name, const char *text);
    bool setNumber(const DocPath &path, const char *name, double x);
    bool setBoolean(const DocPath &path, const char *name, bool b);
    // Removes the member name of the object at path; the parent's last member takes its place.
    bool remove(const DocPath &path, const char *name);
    // As remove, the members after it moving up one: the others keep their order.
    // position: where the caller expects the member (see DocumentWriter::removeKeepingOrder).
    bool removeKeepingOrder(const DocPath &path, const char *name, int64_t position = -1);
    // The object at path, created with the objects before it when missing; null on failure.
    JsonObject *ensureObject(const DocPath &path);

    // Sets the root's "lock" (flowdoc.h): while the window tears the canvas down, items leave
    // their entries alone. The lock is the teardown's state, not an edit: no notice, no step, and
    // the saved state stays as it is.
    void setLocked(bool locked);

    // --- edits ---
    // Whether anything was written since the last takeEdit or discardEdit.
    bool editOpen() const { return m_writer.editOpen(); }
    // The edit under way, closed (empty when nothing was written); emits editEnded when it is
    // not empty.
    DocumentEdit takeEdit();
    // Ends the edit under way without keeping it: its writes stay, but no undo step will take
    // them back (a change the user did not make, such as the start node's first position).
    void discardEdit();
    // For a file that is no script: the writes the editor makes of its own accord (those ended
    // by discardEdit) are no change of the user's, so a document that was as saved before them
    // stays so, and nothing asks to write them. Off by default and after reset: a script the
    // editor puts right counts as changed, and the exit save offers the corrected text.
    void setOwnWritesKeepSaved(bool keep) { m_ownWritesKeepSaved = keep; }
    // Brings the document to the other side of edit (an undo when forward is false); the edit
    // under way, if any, is discarded first. Emits changed with the units the edit touched.
    // False when the edit did not fit the document (what could be applied is applied).
    bool apply(const DocumentEdit &edit, bool forward);
    bool applying() const { return m_applying; }

    // --- the saved state ---
    // Whether the document differs from what was last loaded or saved, as far as the edits tell:
    // an undo back to the saved edit clears it. False without a document.
    bool isModified() const { return m_doc != nullptr && m_state != m_savedState; }
    // The present content is what the file holds.
    void markSaved();
    // Counts every change (writes, undo, redo, reset); consumers compare it with the count they
    // last saw.
    uint64_t revision() const { return m_revision; }

    // --- reading from another thread ---
    class ReadAccess
    {
    public:
        explicit ReadAccess(ScriptDocument &doc) : m_lock(doc.m_readers)
        {
            doc.m_stop.store(false);
        }

    private:
        std::unique_lock<std::mutex> m_lock;
    };
    // Turns true when a write waits for the reader.
    const std::atomic<bool> &stopRequested() const { return m_stop; }

signals:
    // After each write or applied edit: the units it changed.
    void changed(const std::vector<DocChange> &changes);
    // An edit was taken (takeEdit); the history makes its step from it.
    void editEnded();
    void modifiedChanged(bool modified);
    // Another tree is the document now (reset).
    void documentReset();

private:
    // Held by the GUI thread while it writes: asks a reader to stop and waits for it.
    class WriteAccess
    {
    public:
        explicit WriteAccess(ScriptDocument &doc) : m_doc(doc)
        {
            m_doc.m_stop.store(true);
            m_doc.m_readers.lock();
        }
        ~WriteAccess() { m_doc.m_readers.unlock(); }
        WriteAccess(const WriteAccess &) = delete;
        WriteAccess &operator=(const WriteAccess &) = delete;

    private:
        ScriptDocument &m_doc;
    };

    bool write(int result, std::vector<DocChange> &changes);
    void setState(uint64_t state);

    JsonValue *m_doc = nullptr;
    bool m_owned = false;
    DocumentWriter m_writer;
    bool m_applying = false;
    uint64_t m_nextState = 1;
    uint64_t m_state = 1;
    uint64_t m_savedState = 1;
    bool m_editStarted = false; // a write of the edit under way succeeded
    uint64_t m_editBefore = 1;  // the state when the edit under way began
    bool m_ownWritesKeepSaved = false;
    uint64_t m_revision = 0;
    std::mutex m_readers;
    std::atomic<bool> m_stop{false};
};
