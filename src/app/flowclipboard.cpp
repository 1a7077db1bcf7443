/*
 * Copies selected nodes and notes as a tagged JSON fragment and pastes such fragments under new
 * ids. Copying takes node entries from the document, drops links that leave the selection, and
 * puts the result on the clipboard. Pasting works in two stages: insertFlowFragment() writes the
 * renamed entries into the document, then pasteData() builds the canvas items from what was stored
 * there. Cut and paste each commit the history before and after their change, so each is one undo
 * step. The number of pastes since the last copy or cut sets how far the next one is shifted.
 */
#include "app/flowclipboard.h"

#include "app/edithistory.h"
#include "base/documentaccess.h"
#include "base/scriptdocument.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/diagramtextitem.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QIcon>
#include <QMimeData>

#include <cmath>
#include <cstring>

namespace {

constexpr char kFragmentTag[] = "talvane-flow";
// Where a paste lands from the copied part: down and to the right, a little more each time.
constexpr qreal kPasteStep = 40;

// Frees its JSON value at the end of the scope unless release() gave it away. The pattern below is
// to release only after a container has accepted the value, so a failed insertion leaks nothing
// and a successful one is not freed twice. Copying is disabled because two owners would free the
// same value.
struct Value
{
    explicit Value(JsonValue *v = nullptr) : v(v) {}
    ~Value() { jv_free(v); }
    Value(const Value &) = delete;
    Value &operator=(const Value &) = delete;
    JsonValue *release()
    {
        JsonValue *out = v;
        v = nullptr;
        return out;
    }
    JsonValue *v;
};

// Makes a deep copy by writing the value out and parsing it again; the caller owns the result,
// which is null if either half fails.
JsonValue *copyOf(const JsonValue *v)
{
    char *t = jv_serialize(v);
    JsonValue *out = t ? jv_parse(t) : nullptr;
    jv_free_text(t);
    return out;
}

double whole(double v)
{
    return std::trunc(v) + 0.0;
}

} // namespace

// Returns the fragment's JSON text, or an empty array if it could not be built. The flow itself is
// not changed, as the links are trimmed in copies of the entries.
QByteArray buildFlowFragment(const JsonObject *flow, const QList<QByteArray> &ids,
                             const QList<FragmentNote> &notes)
{
    Value doc(jv_init_object());
    JsonObject *root = jv_object(doc.v);
    jo_set_string(root, "fragment", kFragmentTag);
    jo_set_number(root, "version", 1);
    JsonValue *nodesValue = jv_init_array();
    // The array is attached while still empty and filled through its pointer afterwards. On
    // success the root owns it; on failure it is still ours to free.
    if (jo_set_value(root, "nodes", nodesValue) != 0) {
        jv_free(nodesValue);
        return QByteArray();
    }
    JsonArray *nodes = jv_array(nodesValue);
    QList<QByteArray> copied;
    for (const QByteArray &id : ids) {
        // The start node, ids the flow does not have and repeated ids are left out. The list must
        // be complete before the next loop, which tests link targets against it.
        if (id == kStartNodeId || flowNode(flow, id.constData()) == nullptr || copied.contains(id))
            continue;
        copied.append(id);
    }
    for (const QByteArray &id : qAsConst(copied)) {
        Value entry(copyOf(jo_get_value(flow, id.constData())));
        JsonObject *e = jv_object(entry.v);
        if (JsonObject *subflow = nodeLinks(e)) {
            // The names are gathered first and removed afterwards, since removing inside the
            // indexed loop would shift the entries and could skip one. With A and B copied, A's
            // link to B stays and its link to C goes.
            QList<QByteArray> outside;
            for (uint32_t i = 0; i < jo_count(subflow); ++i) {
                if (!copied.contains(QByteArray(jo_name_at(subflow, i))))
                    outside.append(jo_name_at(subflow, i));
            }
            for (const QByteArray &t : qAsConst(outside))
                jo_remove(subflow, t.constData());
        }
        Value item(jv_init_object());
        jo_set_string(jv_object(item.v), "id", id.constData());
        if (jo_set_value(jv_object(item.v), "entry", entry.v) == 0)
            entry.release();
        if (ja_append_value(nodes, item.v) == 0)
            item.release();
    }
    JsonValue *notesValue = jv_init_array();
    if (jo_set_value(root, "notes", notesValue) != 0) {
        jv_free(notesValue);
        return QByteArray();
    }
    for (const FragmentNote &n : notes) {
        Value note(jv_init_object());
        jo_set_string(jv_object(note.v), "text", n.text.toUtf8().constData());
        jo_set_number(jv_object(note.v), "x", n.pos.x());
        jo_set_number(jv_object(note.v), "y", n.pos.y());
        if (ja_append_value(jv_array(notesValue), note.v) == 0)
            note.release();
    }
    char *t = jv_serialize(doc.v);
    const QByteArray out = t ? QByteArray(t) : QByteArray();
    jv_free_text(t);
    return out;
}

// Returns false, with the document untouched, when there is no document or the text is not a
// fragment. True means the fragment was read, even if no node could be added. With a null out the
// nodes are still inserted, but neither their ids nor the notes are reported.
bool insertFlowFragment(ScriptDocument *doc, const QByteArray &text, const QPointF &offset,
                        const std::function<QByteArray(const char *action)> &newId,
                        PastedFragment *out)
{
    Value fragment(jv_parse_n(text.constData(), uint64_t(text.size())));
    const JsonObject *root = jv_object(fragment.v);
    const char *tag = jo_get_string(root, "fragment");
    // The text can be whatever the clipboard held, so the tag decides whether it is a fragment.
    if (doc == nullptr || doc->root() == nullptr || tag == nullptr
        || std::strcmp(tag, kFragmentTag) != 0)
        return false;
    const JsonArray *nodes = jo_get_array(root, "nodes");

    // First the new ids, so links inside the fragment can be renamed.
    QHash<QByteArray, QByteArray> renamed;
    QList<QPair<QByteArray, const JsonObject *>> pasted;
    for (uint32_t i = 0; i < ja_count(nodes); ++i) {
        const JsonObject *item = ja_get_object(nodes, i);
        const char *id = jo_get_string(item, "id");
        const JsonObject *entry = jo_get_object(item, "entry");
        const char *action = jo_get_string(entry, "action");
        // Of entries sharing an id the first wins. A start node is refused both by its id and by
        // its action, so a paste cannot add a second one.
        if (id == nullptr || std::strcmp(id, kStartNodeId) == 0 || renamed.contains(id)
            || DiagramItem::typeOfAction(action) == DiagramItem::Start)
            continue;
        const QByteArray fresh = newId(action);
        if (fresh.isEmpty())
            continue;
        // The hash serves to look up link targets, the list keeps the fragment's order. The listed
        // entry pointers lead into the parsed fragment, which lives until this function returns.
        renamed.insert(id, fresh);
        pasted.append(qMakePair(fresh, entry));
    }
    for (const auto &p : qAsConst(pasted)) {
        Value entry(copyOf(jo_wrapping_value(p.second)));
        JsonObject *e = jv_object(entry.v);
        if (const JsonObject *subflow = nodeLinks(p.second)) {
            // The links are rebuilt under the new target ids, in their old order. A target that
            // was not pasted has no new id, so its link is dropped and freed with its holder. If A
            // and B become A2 and B2, A's link to B becomes A2's link to B2.
            Value links(jv_init_object());
            for (uint32_t k = 0; k < jo_count(subflow); ++k) {
                const QByteArray target = renamed.value(QByteArray(jo_name_at(subflow, k)));
                Value link(copyOf(jo_value_at(subflow, k)));
                if (!target.isEmpty()
                    && jo_set_value(jv_object(links.v), target.constData(), link.v) == 0)
                    link.release();
            }
            if (jo_set_value(e, "subflow", links.v) == 0)
                links.release();
        }
        // The stored position is a whole number: 100.7 with an offset of 40 becomes 140.
        jo_path_set_number(e, "position.x",
                           whole(jo_path_get_number(e, "position.x") + offset.x()));
        jo_path_set_number(e, "position.y",
                           whole(jo_path_get_number(e, "position.y") + offset.y()));
        const bool added = doc->setValue({"flow"}, p.first.constData(), entry.v);
        entry.release(); // the document's now, or freed by it
        if (out && added)
            out->ids.append(p.first);
    }
    // Notes are not written to the document; they are handed back, already shifted, for the caller
    // to place on the canvas.
    const JsonArray *notes = jo_get_array(root, "notes");
    for (uint32_t i = 0; i < ja_count(notes) && out; ++i) {
        const JsonObject *n = ja_get_object(notes, i);
        const char *t = jo_get_string(n, "text");
        if (t == nullptr)
            continue;
        out->notes.append(
            {QString::fromUtf8(t), QPointF(jo_get_number(n, "x"), jo_get_number(n, "y")) + offset});
    }
    return true;
}

FlowClipboard::FlowClipboard(DiagramScene *scene, EditHistory *history, QObject *parent)
    : QObject(parent), m_scene(scene), m_history(history)
{
    m_copy = new QAction(QIcon(QStringLiteral(":/images/copy.png")), tr("复制"), this);
    m_copy->setObjectName(QStringLiteral("action_copy"));
    m_copy->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    m_cut = new QAction(QIcon(QStringLiteral(":/images/cut.png")), tr("剪切"), this);
    m_cut->setObjectName(QStringLiteral("action_cut"));
    m_cut->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
    m_paste = new QAction(QIcon(QStringLiteral(":/images/paste.png")), tr("粘贴"), this);
    m_paste->setObjectName(QStringLiteral("action_paste"));
    m_paste->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
    connect(m_copy, &QAction::triggered, this, &FlowClipboard::copy);
    connect(m_cut, &QAction::triggered, this, &FlowClipboard::cut);
    connect(m_paste, &QAction::triggered, this, &FlowClipboard::paste);
}

// The caller owns the result, which is null when the selection has no node or note to copy.
// Selected links are passed over, because a link travels inside the entry of the node it leaves.
QMimeData *FlowClipboard::selectionData() const
{
    QList<QByteArray> ids;
    QList<FragmentNote> notes;
    for (QGraphicsItem *item : m_scene->selectedItems()) {
        if (item->type() == DiagramItem::Type) {
            auto *node = static_cast<DiagramItem *>(item);
            if (node != m_scene->startNode())
                ids.append(node->entryName());
        } else if (item->type() == DiagramTextItem::Type) {
            auto *note = static_cast<DiagramTextItem *>(item);
            notes.append({note->toPlainText(), note->pos()});
        }
    }
    if (ids.isEmpty() && notes.isEmpty())
        return nullptr;
    // Copies in the document's order, not the selection's, so a copy always reads the same.
    const JsonObject *flow = flowSection(currentDocumentRoot());
    QList<QByteArray> ordered;
    for (uint32_t i = 0; i < jo_count(flow); ++i) {
        const QByteArray name(jo_name_at(flow, i));
        if (ids.contains(name))
            ordered.append(name);
    }
    const QByteArray fragment = buildFlowFragment(flow, ordered, notes);
    if (fragment.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    // The same fragment is offered as plain text too, which pasteData() falls back on when its own
    // format is absent.
    data->setData(QString::fromLatin1(kFlowFragmentMime), fragment);
    data->setText(QString::fromUtf8(fragment));
    return data;
}

void FlowClipboard::copy()
{
    if (QMimeData *data = selectionData()) {
        // The next paste raises this to 1 and so lands one step away, not on top of the original.
        // An empty selection leaves both the count and the clipboard as they were.
        m_pastes = 0;
        QApplication::clipboard()->setMimeData(data);
    }
}

void FlowClipboard::cut()
{
    QMimeData *data = selectionData();
    if (data == nullptr)
        return;
    m_pastes = -1; // pasted back where it was
    QApplication::clipboard()->setMimeData(data);
    // Closes whatever edit was still open, so that the step committed below holds just the
    // deletion. The deletion must take place during the signal, or that commit would come too
    // early to include it.
    m_history->commit(QStringLiteral("编辑"));
    emit deleteRequested();
    m_history->commit(QStringLiteral("剪切"));
}

void FlowClipboard::paste()
{
    pasteData(QApplication::clipboard()->mimeData());
}

bool FlowClipboard::pasteData(const QMimeData *data)
{
    if (data == nullptr)
        return false;
    QByteArray text = data->data(QString::fromLatin1(kFlowFragmentMime));
    if (text.isEmpty())
        text = data->text().toUtf8();
    ScriptDocument *doc = currentDocument();
    if (doc == nullptr || doc->root() == nullptr || text.isEmpty())
        return false;
    m_history->commit(QStringLiteral("编辑"));
    // After a copy the pastes are shifted by 40, 80, 120 and so on; after a cut, which starts at
    // -1, by 0, 40, 80.
    ++m_pastes;
    const QPointF offset(kPasteStep * m_pastes, kPasteStep * m_pastes);
    PastedFragment pasted;
    auto newId = [this](const char *action) {
        return m_scene->takeNodeId(DiagramItem::typeOfAction(action)).toLatin1();
    };
    if (!insertFlowFragment(doc, text, offset, newId, &pasted)) {
        // A refused paste gives its step back, so the next good one is not shifted further.
        --m_pastes;
        return false;
    }
    const JsonObject *flow = flowSection(doc->root());
    // Leaves just the pasted items selected, ready to be moved together.
    m_scene->clearSelection();
    QHash<QByteArray, DiagramItem *> nodes;
    for (const QByteArray &id : qAsConst(pasted.ids)) {
        const JsonObject *entry = flowNode(flow, id.constData());
        // The position comes from the stored entry, so the canvas shows the same truncated
        // coordinates as the document.
        DiagramItem *node = m_scene->addNodeItem(
            QString::fromLatin1(id), DiagramItem::typeOfAction(jo_get_string(entry, "action")),
            QPointF(jo_path_get_number(entry, "position.x"),
                    jo_path_get_number(entry, "position.y")));
        node->setSelected(true);
        nodes.insert(id, node);
    }
    // Links need a second pass, since a target may come later in the list than the node linking to
    // it.
    for (const QByteArray &id : qAsConst(pasted.ids)) {
        const JsonObject *subflow = nodeLinks(flowNode(flow, id.constData()));
        for (uint32_t k = 0; k < jo_count(subflow); ++k) {
            DiagramItem *target = nodes.value(QByteArray(jo_name_at(subflow, k)));
            if (target != nullptr && target != nodes.value(id))
                m_scene->addLinkItem(nodes.value(id), target);
        }
    }
    for (const FragmentNote &n : qAsConst(pasted.notes)) {
        DiagramTextItem *note = m_scene->addNoteItem(n.pos, n.text);
        note->setSelected(true);
        // The history has to know the note before the commit below for it to be part of the paste
        // step.
        m_history->watchNote(note);
    }
    m_history->commit(QStringLiteral("粘贴"));
    return true;
}
