#include "app/edithistory.h"

#include "app/nodelookup.h"

#include "base/digest.h"
#include "base/documentaccess.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/diagramtextitem.h"
#include "kb/kbitemmodel.h"
#include "model/flowdoc.h"
#include "model/json.h"
#include "properties/flowactionitemmodel.h"

#include <QAction>
#include <QEvent>
#include <QGraphicsObject>
#include <QIcon>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QTreeView>
#include <QUndoCommand>
#include <QUndoStack>

#include <cstring>

namespace {

// One edit's change of the document and the canvas. The change has happened when the step is
// pushed, so the first redo (which the stack runs on push) does nothing.
class DocumentStep : public QUndoCommand
{
public:
    DocumentStep(EditHistory *history, DocumentDelta delta, CanvasDelta canvas,
                 const QString &label, quintptr mergeKey)
        : QUndoCommand(label), m_history(history), m_delta(std::move(delta)),
          m_canvas(std::move(canvas)), m_mergeKey(mergeKey)
    {
    }
    // Steps of one editor that change the same member (a text edit commits on every key) make
    // one step.
    int id() const override { return m_mergeKey != 0 ? 1 : -1; }
    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *next = static_cast<const DocumentStep *>(other);
        if (next->m_mergeKey != m_mergeKey || !singleMemberEdit() || !next->singleMemberEdit()
            || !m_canvas.empty() || !next->m_canvas.empty()
            || next->m_delta.flow.members[0].name != m_delta.flow.members[0].name)
            return false;
        MemberChange &mine = m_delta.flow.members[0];
        mine.afterText = next->m_delta.flow.members[0].afterText;
        setObsolete(mine.afterText == mine.beforeText);
        return true;
    }
    void undo() override { m_history->applyDelta(m_delta, m_canvas, false); }
    void redo() override
    {
        if (m_done) {
            m_history->applyDelta(m_delta, m_canvas, true);
            return;
        }
        m_done = true;
    }
    size_t cost() const { return sizeof(*this) + m_delta.cost() + m_canvas.cost(); }

private:
    bool singleMemberEdit() const
    {
        const SectionDelta &f = m_delta.flow;
        return m_delta.root.empty() && f.members.size() == 1 && f.members[0].before
               && f.members[0].after && f.orderBefore.empty() && f.orderAfter.empty()
               && f.countBefore == f.countAfter;
    }

    EditHistory *m_history; // not owned
    DocumentDelta m_delta;
    CanvasDelta m_canvas;
    quintptr m_mergeKey = 0; // the editor whose commits merge; 0: none
    bool m_done = false;
};

// Sets the document's "lock" for as long as it lives, so that items taken off the canvas leave
// their entries alone; the member is then put back as it was (absent, false or true).
class DocumentLock
{
public:
    explicit DocumentLock(JsonObject *root) : m_root(root)
    {
        m_had = jo_has(root, "lock") == 1;
        if (m_had) {
            char *t = jv_serialize(jo_get_value(root, "lock"));
            m_text = t ? t : "";
            jv_free_text(t);
        }
        setDocumentLocked(root, true);
    }
    ~DocumentLock()
    {
        if (!m_had) {
            jo_remove(m_root, "lock"); // it was appended last, so nothing else moves
            return;
        }
        if (JsonValue *v = jv_parse(m_text.c_str()); v && jo_set_value(m_root, "lock", v) != 0)
            jv_free(v);
    }

private:
    JsonObject *m_root;
    bool m_had = false;
    std::string m_text;
};

// The history's id of a note, kept on the item.
constexpr int kNoteIdKey = 0x7a11;

// Every node item; lists the whole scene, so only for the rare step that replaces the flow.
QList<DiagramItem *> allNodes(DiagramScene *scene)
{
    QList<DiagramItem *> nodes;
    const QList<QGraphicsItem *> all = scene->items(Qt::AscendingOrder);
    for (QGraphicsItem *item : all) {
        if (item->type() == DiagramItem::Type)
            nodes.append(static_cast<DiagramItem *>(item));
    }
    return nodes;
}

void deleteLink(Arrow *link)
{
    link->sourceNode()->detachLink(link);
    link->targetNode()->detachLink(link);
    if (link->scene() != nullptr)
        link->scene()->removeItem(link);
    delete link;
}

QPointF storedPosition(const JsonObject *entry)
{
    return QPointF(jo_path_get_number(entry, "position.x"),
                   jo_path_get_number(entry, "position.y"));
}

} // namespace

size_t CanvasDelta::cost() const
{
    size_t n =
        sizeof(CanvasDelta) + size_t(z.size()) * sizeof(Z) + size_t(notes.size()) * sizeof(Note);
    for (const Z &c : z)
        n += size_t(c.node.capacity());
    for (const Note &c : notes)
        n += size_t(c.beforeState.text.capacity() + c.afterState.text.capacity()) * 2;
    return n;
}

CanvasDelta canvasDelta(const CanvasState &before, const CanvasState &after)
{
    CanvasDelta d;
    for (auto it = before.nodeZ.cbegin(); it != before.nodeZ.cend(); ++it) {
        const qreal now = after.nodeZ.value(it.key(), 0);
        if (now != it.value())
            d.z.append({it.key(), it.value(), now});
    }
    for (auto it = after.nodeZ.cbegin(); it != after.nodeZ.cend(); ++it) {
        if (!before.nodeZ.contains(it.key()))
            d.z.append({it.key(), 0, it.value()});
    }
    for (auto it = before.notes.cbegin(); it != before.notes.cend(); ++it) {
        const auto now = after.notes.constFind(it.key());
        if (now == after.notes.cend())
            d.notes.append({it.key(), true, false, it.value(), NoteState()});
        else if (!(now.value() == it.value()))
            d.notes.append({it.key(), true, true, it.value(), now.value()});
    }
    for (auto it = after.notes.cbegin(); it != after.notes.cend(); ++it) {
        if (!before.notes.contains(it.key()))
            d.notes.append({it.key(), false, true, NoteState(), it.value()});
    }
    return d;
}

EditHistory::EditHistory(DiagramScene *scene, QTreeView *propertyView, KBItemModel *kbModel,
                         QObject *parent)
    : QObject(parent), m_scene(scene), m_propertyView(propertyView), m_kbModel(kbModel),
      m_stack(new QUndoStack(this))
{
    m_tracker.reset(currentDocumentRoot());
    m_canvas = canvasState();

    m_undoAction = new QAction(QIcon(QStringLiteral(":/images/undo.png")), tr("撤销"), this);
    m_undoAction->setObjectName(QStringLiteral("action_undo"));
    m_undoAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    m_redoAction = new QAction(QIcon(QStringLiteral(":/images/redo.png")), tr("重做"), this);
    m_redoAction->setObjectName(QStringLiteral("action_redo"));
    m_redoAction->setShortcuts(QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                                                   QKeySequence(QStringLiteral("Ctrl+Y"))});
    connect(m_undoAction, &QAction::triggered, this, &EditHistory::undo);
    connect(m_redoAction, &QAction::triggered, this, &EditHistory::redo);
    connect(m_stack, &QUndoStack::indexChanged, this, &EditHistory::updateActions);
    updateActions();

    if (m_scene != nullptr) {
        m_scene->installEventFilter(this);
        connect(m_scene, &DiagramScene::textInserted, this,
                [this](QGraphicsItem *item) { watchNote(static_cast<DiagramTextItem *>(item)); });
    }
    if (m_kbModel != nullptr) {
        auto kbEdit = [this] { noteEdit(QStringLiteral("编辑知识库")); };
        connect(m_kbModel, &QAbstractItemModel::dataChanged, this, kbEdit);
        connect(m_kbModel, &QAbstractItemModel::rowsInserted, this, kbEdit);
        connect(m_kbModel, &QAbstractItemModel::rowsRemoved, this, kbEdit);
    }
}

// The window deletes the scene before its children; the scene's filter list goes with it.
EditHistory::~EditHistory() = default;

void EditHistory::updateActions()
{
    m_undoAction->setEnabled(m_stack->canUndo());
    m_redoAction->setEnabled(m_stack->canRedo());
    m_undoAction->setToolTip(m_stack->canUndo() ? QStringLiteral("撤销 ") + m_stack->undoText()
                                                : QStringLiteral("撤销"));
    m_redoAction->setToolTip(m_stack->canRedo() ? QStringLiteral("重做 ") + m_stack->redoText()
                                                : QStringLiteral("重做"));
}

bool EditHistory::commit(const QString &label)
{
    if (m_applying)
        return false;
    JsonObject *root = currentDocumentRoot();
    // While the window closes the canvas is torn down with the document locked; nothing then is
    // an edit.
    if (root == nullptr || documentLocked(root))
        return false;
    const QString name = m_pendingLabel.isEmpty() ? label : m_pendingLabel;
    const quintptr mergeKey = m_pendingMergeKey;
    m_pendingLabel.clear();
    m_pendingMergeKey = 0;
    DocumentDelta delta = m_tracker.commit(root);
    CanvasState canvas = canvasState();
    CanvasDelta canvasChange = canvasDelta(m_canvas, canvas);
    m_canvas = std::move(canvas);
    if (delta.empty() && canvasChange.empty())
        return false;
    m_stack->push(
        new DocumentStep(this, std::move(delta), std::move(canvasChange), name, mergeKey));
    return true;
}

void EditHistory::noteEdit(const QString &label, const void *editor)
{
    if (m_applying)
        return;
    if (!m_pendingLabel.isEmpty()) {
        // A commit of another editor ends the first one's step.
        if (m_pendingMergeKey == reinterpret_cast<quintptr>(editor))
            return;
        flushPending();
    }
    m_pendingLabel = label;
    m_pendingMergeKey = reinterpret_cast<quintptr>(editor);
    QTimer::singleShot(0, this, &EditHistory::flushPending);
}

void EditHistory::flushPending()
{
    if (!m_pendingLabel.isEmpty())
        commit(m_pendingLabel);
}

void EditHistory::absorb()
{
    flushPending();
    m_tracker.reset(currentDocumentRoot());
    m_canvas = canvasState();
}

CanvasState EditHistory::canvasState()
{
    CanvasState state;
    state.nodeZ = m_nodeZ;
    for (int i = m_notes.size() - 1; i >= 0; --i) {
        DiagramTextItem *note = m_notes.at(i).data();
        if (note == nullptr) {
            m_notes.remove(i);
            continue;
        }
        const QString text = note->toPlainText();
        if (note->scene() != m_scene || text.isEmpty())
            continue;
        if (!note->data(kNoteIdKey).isValid())
            note->setData(kNoteIdKey, ++m_lastNoteId);
        state.notes.insert(note->data(kNoteIdKey).toInt(), {text, note->pos(), note->zValue()});
    }
    return state;
}

void EditHistory::watchNote(DiagramTextItem *note)
{
    if (note == nullptr)
        return;
    for (const QPointer<DiagramTextItem> &known : qAsConst(m_notes)) {
        if (known == note)
            return;
    }
    m_notes.append(note);
    connect(note, &DiagramTextItem::lostFocus, this, &EditHistory::noteLostFocus);
}

void EditHistory::noteLostFocus()
{
    noteEdit(QStringLiteral("编辑注释"));
}

void EditHistory::restacked(QGraphicsItem *item, qreal before)
{
    if (item == nullptr || item->zValue() == before)
        return;
    // An edit still under way is a step of its own, made before the new stacking is recorded.
    const qreal after = item->zValue();
    item->setZValue(before);
    flushPending();
    item->setZValue(after);
    if (item->type() == DiagramItem::Type) {
        const QByteArray id = static_cast<DiagramItem *>(item)->entryName();
        if (item->zValue() == 0)
            m_nodeZ.remove(id);
        else
            m_nodeZ.insert(id, item->zValue());
    }
    commit(item->zValue() > before ? QStringLiteral("置于顶层") : QStringLiteral("置于底层"));
}

// Every edit of the window ends its step before control is back in the event loop, so an undo
// only has to end the one under way; comparing the whole document again would cost more than the
// undo itself on a large script.
void EditHistory::undo()
{
    flushPending();
    m_stack->undo();
}

void EditHistory::redo()
{
    // An edit made after the last undo ends the redo steps, as a new step would.
    if (!m_pendingLabel.isEmpty() && commit(m_pendingLabel))
        return;
    m_stack->redo();
}

void EditHistory::noteSaved(const QString &savedDigest)
{
    flushPending();
    commit(QStringLiteral("编辑"));
    char *t = jv_serialize_pretty(jo_wrapping_value(currentDocumentRoot()));
    const QByteArray text = t ? QByteArray(t) : QByteArray();
    jv_free_text(t);
    if (!text.isEmpty() && QString::fromLatin1(md5Hex(text)) == savedDigest)
        m_stack->setClean();
}

size_t EditHistory::cost() const
{
    size_t n = 0;
    for (int i = 0; i < m_stack->count(); ++i)
        n += static_cast<const DocumentStep *>(m_stack->command(i))->cost();
    return n;
}

void EditHistory::applyDelta(const DocumentDelta &delta, const CanvasDelta &canvas, bool forward)
{
    JsonObject *root = currentDocumentRoot();
    if (root == nullptr)
        return;
    m_applying = true;
    if (!delta.empty())
        refreshCanvas(delta, forward);
    applyCanvas(canvas, forward);
    m_canvas = canvasState();
    // The knowledge base lives in "kb" and the prompt pool beside it.
    bool kbChanged = false;
    for (const MemberChange &c : delta.root.members)
        kbChanged = kbChanged || c.name == "kb" || c.name == "prompt" || c.name == "flow";
    if (kbChanged && m_kbModel != nullptr)
        m_kbModel->reload();
    m_applying = false;
}

// Takes off the canvas what the delta changes, puts the document on the delta's other side, then
// builds the changed nodes and their links again from their entries. Items are found through the
// scene's index at their stored positions (nodelookup.h), never by listing the whole scene.
void EditHistory::refreshCanvas(const DocumentDelta &delta, bool forward)
{
    JsonObject *root = currentDocumentRoot();
    bool flowReplaced = false;
    for (const MemberChange &c : delta.root.members)
        flowReplaced = flowReplaced || c.name == "flow";

    QSet<QByteArray> changed;
    QHash<QByteArray, DiagramItem *> nodes; // the changed nodes' items
    if (flowReplaced) {
        for (DiagramItem *node : allNodes(m_scene)) {
            changed.insert(node->entryName());
            nodes.insert(node->entryName(), node);
        }
    }
    for (const MemberChange &c : delta.flow.members) {
        const QByteArray id = QByteArray::fromStdString(c.name);
        changed.insert(id);
        if (DiagramItem *node = findNodeItem(m_scene, flowSection(root), id))
            nodes.insert(id, node);
    }

    const QAbstractItemModel *shown = m_propertyView ? m_propertyView->model() : nullptr;
    QByteArray shownNode;
    QVector<DiagramItem *> broughtBack;
    {
        DocumentLock lock(root);
        for (auto it = nodes.begin(); it != nodes.end();) {
            DiagramItem *node = it.value();
            if (shown != nullptr && node->propertyModel() == shown)
                shownNode = it.key();
            const QList<Arrow *> links = node->links();
            for (Arrow *link : links) {
                if (link->sourceNode() == node)
                    deleteLink(link);
            }
            if (node == m_scene->startNode()) {
                ++it;
                continue;
            }
            node->removeAllLinks();
            m_scene->removeItem(node);
            delete node;
            it = nodes.erase(it);
        }
    }

    m_tracker.apply(root, delta, forward);

    const JsonObject *flow = flowSection(root);
    for (const QByteArray &id : qAsConst(changed)) {
        const JsonObject *entry = flowNode(flow, id.constData());
        if (entry == nullptr)
            continue;
        if (DiagramItem *node = nodes.value(id)) {
            node->setPos(storedPosition(entry));
            node->reloadProperties();
            continue;
        }
        const DiagramItem::DiagramType type =
            DiagramItem::typeOfAction(jo_get_string(entry, "action"));
        if (type == DiagramItem::Start)
            continue;
        DiagramItem *node =
            m_scene->addNodeItem(QString::fromLatin1(id), type, storedPosition(entry));
        node->setZValue(m_nodeZ.value(id, 0));
        nodes.insert(id, node);
        broughtBack.append(node);
    }
    // Unchanged nodes stand where their entries say.
    auto nodeOf = [&](const QByteArray &id) -> DiagramItem * {
        if (DiagramItem *node = nodes.value(id))
            return node;
        return changed.contains(id) ? nullptr : findNodeItem(m_scene, flow, id);
    };
    for (const QByteArray &id : qAsConst(changed)) {
        DiagramItem *source = nodes.value(id);
        const JsonObject *subflow = nodeLinks(flowNode(flow, id.constData()));
        if (source == nullptr || subflow == nullptr)
            continue;
        for (uint32_t i = 0; i < jo_count(subflow); ++i) {
            DiagramItem *target = nodeOf(QByteArray(jo_name_at(subflow, i)));
            if (target != nullptr && target != source && !source->hasLinkTo(target))
                m_scene->addLinkItem(source, target);
        }
    }
    // A node brought back also gets the links into it from nodes the step did not change: one
    // pass over the document's links, not one per node brought back.
    if (!broughtBack.isEmpty()) {
        QSet<QByteArray> back;
        for (DiagramItem *node : qAsConst(broughtBack))
            back.insert(node->entryName());
        for (uint32_t i = 0; i < jo_count(flow); ++i) {
            const QByteArray sourceId(jo_name_at(flow, i));
            if (changed.contains(sourceId))
                continue;
            const JsonObject *subflow = nodeLinks(jv_object(jo_value_at(flow, i)));
            for (uint32_t k = 0; k < jo_count(subflow); ++k) {
                const QByteArray targetId(jo_name_at(subflow, k));
                if (!back.contains(targetId))
                    continue;
                DiagramItem *source = findNodeItem(m_scene, flow, sourceId);
                DiagramItem *target = nodes.value(targetId);
                if (source != nullptr && source != target && !source->hasLinkTo(target))
                    m_scene->addLinkItem(source, target);
            }
        }
    }

    // Building items rewrites some of their entries' values (a position is stored whole); the
    // entries get their texts once more, so the bytes are exactly the delta's.
    m_tracker.apply(root, delta, forward);

    if (!shownNode.isEmpty() && m_propertyView != nullptr) {
        if (DiagramItem *node = nodes.value(shownNode)) {
            m_propertyView->setModel(node->propertyModel());
            m_propertyView->expandAll();
        }
    }
}

void EditHistory::applyCanvas(const CanvasDelta &delta, bool forward)
{
    if (delta.empty())
        return;
    const JsonObject *flow = flowSection(currentDocumentRoot());
    for (const CanvasDelta::Z &c : delta.z) {
        const qreal z = forward ? c.after : c.before;
        if (z == 0)
            m_nodeZ.remove(c.node);
        else
            m_nodeZ.insert(c.node, z);
        if (DiagramItem *node = findNodeItem(m_scene, flow, c.node))
            node->setZValue(z);
    }
    QHash<int, DiagramTextItem *> notes;
    for (const QPointer<DiagramTextItem> &note : qAsConst(m_notes)) {
        if (note && note->scene() == m_scene && note->data(kNoteIdKey).isValid())
            notes.insert(note->data(kNoteIdKey).toInt(), note.data());
    }
    for (const CanvasDelta::Note &c : delta.notes) {
        DiagramTextItem *note = notes.value(c.id);
        if (!(forward ? c.after : c.before)) {
            if (note != nullptr) {
                m_scene->removeItem(note);
                note->deleteLater();
            }
            continue;
        }
        const NoteState &s = forward ? c.afterState : c.beforeState;
        if (note == nullptr) {
            note = m_scene->addNoteItem(s.pos, s.text);
            note->setData(kNoteIdKey, c.id);
            watchNote(note);
        }
        if (note->toPlainText() != s.text)
            note->setPlainText(s.text);
        note->setPos(s.pos);
        note->setZValue(s.z);
    }
}

bool EditHistory::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scene && !m_applying) {
        switch (event->type()) {
        case QEvent::GraphicsSceneMousePress:
            if (m_scene->mode() == DiagramScene::InsertNode)
                noteEdit(QStringLiteral("放置节点"));
            break;
        case QEvent::GraphicsSceneMouseRelease:
            if (m_scene->mode() == DiagramScene::InsertLink)
                noteEdit(QStringLiteral("添加连线"));
            else if (m_scene->mode() == DiagramScene::MoveItems)
                noteEdit(QStringLiteral("移动节点"));
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
