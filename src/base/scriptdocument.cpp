/*
 * Passes edits to m_writer under the reader lock, then gives the result a new state number and
 * tells listeners once the lock is released. The content counts as modified while the present
 * number differs from the saved one, so no texts are compared. takeEdit stores the numbers from
 * both ends of an edit, and apply puts one of them back. From a saved state 2, two writes lead to
 * 3 and 4; undoing them as one edit returns to 2, which is unmodified again.
 */
#include "base/scriptdocument.h"

#include "model/flowdoc.h"
#include "model/json.h"

ScriptDocument::ScriptDocument(QObject *parent) : QObject(parent) {}

ScriptDocument::~ScriptDocument()
{
    if (m_owned)
        jv_free(m_doc);
}

void ScriptDocument::reset(JsonValue *doc, bool owned, bool saved)
{
    const bool wasModified = isModified();
    {
        WriteAccess access(*this);
        // Handing in the tree already held must not free it.
        if (m_owned && m_doc != doc)
            jv_free(m_doc);
        m_doc = doc;
        m_owned = owned && doc != nullptr;
        m_writer.reset(jv_object(doc));
    }
    m_editStarted = false;
    m_ownWritesKeepSaved = false;
    m_state = ++m_nextState;
    // State numbers start at 1, so 0 matches none of them.
    m_savedState = saved ? m_state : 0;
    ++m_revision;
    emit documentReset();
    if (wasModified != isModified())
        emit modifiedChanged(isModified());
}

JsonValue *ScriptDocument::release()
{
    if (!m_owned)
        return nullptr;
    JsonValue *doc = m_doc;
    // Cleared first, or reset would free the tree being handed over.
    m_owned = false;
    reset(nullptr, false, true);
    return doc;
}

bool ScriptDocument::write(int result, std::vector<DocChange> &changes)
{
    if (result != 0)
        return false;
    if (!m_editStarted) {
        m_editStarted = true;
        // Taken before setState moves on, so it names the content an undo must return to.
        m_editBefore = m_state;
    }
    // A write that makes the objects on its way reports its unit more than once; one notice
    // names it once, as added when it came with this write.
    std::vector<DocChange> merged;
    // Only neighbours are merged: Added then Changed stays Added, while Removed then Added becomes
    // Changed.
    for (DocChange &c : changes) {
        if (!merged.empty() && merged.back().unit == c.unit) {
            if (c.kind == DocChange::Changed)
                continue;
            if (merged.back().kind == DocChange::Removed && c.kind == DocChange::Added) {
                merged.back().kind = DocChange::Changed;
                continue;
            }
        }
        merged.push_back(std::move(c));
    }
    ++m_revision;
    // m_nextState is not wound back by an undo, so a write after one gets a number no earlier
    // content had.
    setState(++m_nextState);
    emit changed(merged);
    return true;
}

bool ScriptDocument::setValue(const DocPath &path, const char *name, JsonValue *value)
{
    if (m_applying || !m_doc) {
        // The caller has already given value away, so a refusal must free it too.
        jv_free(value);
        return false;
    }
    std::vector<DocChange> changes;
    int result = -1;
    {
        WriteAccess access(*this);
        result = m_writer.setValue(path, name, value, &changes);
    }
    return write(result, changes);
}

bool ScriptDocument::setString(const DocPath &path, const char *name, const char *text)
{
    return text != nullptr && setValue(path, name, jv_init_string(text));
}

bool ScriptDocument::setNumber(const DocPath &path, const char *name, double x)
{
    return setValue(path, name, jv_init_number(x));
}

bool ScriptDocument::setBoolean(const DocPath &path, const char *name, bool b)
{
    return setValue(path, name, jv_parse(b ? "true" : "false"));
}

bool ScriptDocument::remove(const DocPath &path, const char *name)
{
    if (m_applying || !m_doc)
        return false;
    std::vector<DocChange> changes;
    int result = -1;
    {
        WriteAccess access(*this);
        result = m_writer.remove(path, name, &changes);
    }
    return write(result, changes);
}

bool ScriptDocument::removeKeepingOrder(const DocPath &path, const char *name, int64_t position)
{
    if (m_applying || !m_doc)
        return false;
    std::vector<DocChange> changes;
    int result = -1;
    {
        WriteAccess access(*this);
        result = m_writer.removeKeepingOrder(path, name, &changes, position);
    }
    return write(result, changes);
}

JsonObject *ScriptDocument::ensureObject(const DocPath &path)
{
    if (m_applying || !m_doc)
        return nullptr;
    std::vector<DocChange> changes;
    JsonObject *obj = nullptr;
    {
        WriteAccess access(*this);
        obj = m_writer.ensureObject(path, &changes);
    }
    // An object that was already there reports no changes and starts no edit. Objects made on the
    // way count as written even when the result is null.
    if (!changes.empty())
        write(0, changes);
    return obj;
}

DocumentEdit ScriptDocument::takeEdit()
{
    DocumentEdit edit = m_writer.takeEdit();
    const bool started = m_editStarted;
    m_editStarted = false;
    if (edit.empty() || !started)
        return DocumentEdit();
    edit.stateBefore = m_editBefore;
    edit.stateAfter = m_state;
    emit editEnded();
    return edit;
}

void ScriptDocument::discardEdit()
{
    m_writer.takeEdit();
    if (!m_editStarted)
        return;
    m_editStarted = false;
    // markSaved was called after the last write, so the saved state needs no change.
    if (m_savedState == m_state)
        return;
    if (m_ownWritesKeepSaved && m_savedState == m_editBefore) {
        // The writes followed the saved state and were not the user's: still as saved.
        m_savedState = m_state;
        emit modifiedChanged(false);
        return;
    }
    // The kept writes cannot be undone, so no step of the history leads back to the saved text
    // any more unless it is the present one.
    m_savedState = 0;
}

bool ScriptDocument::apply(const DocumentEdit &edit, bool forward)
{
    if (!m_doc || m_applying)
        return false;
    // Runs before the empty test, so even an empty edit ends the one under way.
    if (editOpen())
        discardEdit();
    if (edit.empty())
        return true;
    // Held until the notice is out, so slots of changed() cannot write.
    m_applying = true;
    bool ok = false;
    {
        WriteAccess access(*this);
        ok = applyDocumentEdit(root(), edit, forward);
    }
    ++m_revision;
    // Done even when ok is false, since part of the edit may have been applied.
    setState(forward ? edit.stateAfter : edit.stateBefore);
    emit changed(edit.changes(forward));
    m_applying = false;
    return ok;
}

void ScriptDocument::markSaved()
{
    const bool wasModified = isModified();
    m_savedState = m_state;
    if (wasModified)
        emit modifiedChanged(false);
}

void ScriptDocument::setState(uint64_t state)
{
    const bool wasModified = isModified();
    m_state = state;
    if (wasModified != isModified())
        emit modifiedChanged(isModified());
}

void ScriptDocument::setLocked(bool locked)
{
    // Comparing first spares a running reader from being stopped when nothing would change.
    if (root() != nullptr && documentLocked(root()) != locked) {
        WriteAccess access(*this);
        setDocumentLocked(root(), locked);
    }
}
