#include "app/edithistory.h"

#include "base/digest.h"
#include "base/documentaccess.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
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

// One edit's change of the document. The change has happened when the step is pushed, so the
// first redo (which the stack runs on push) does nothing.
class DocumentStep : public QUndoCommand
{
public:
    DocumentStep(EditHistory *history, DocumentDelta delta, const QString &label, quintptr mergeKey)
        : QUndoCommand(label), m_history(history), m_delta(std::move(delta)), m_mergeKey(mergeKey)
    {
    }
    // Steps of one editor that change the same member (a text edit commits on every key) make
    // one step.
    int id() const override { return m_mergeKey != 0 ? 1 : -1; }
    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *next = static_cast<const DocumentStep *>(other);
        if (next->m_mergeKey != m_mergeKey || !singleMemberEdit() || !next->singleMemberEdit()
            || next->m_delta.flow.members[0].name != m_delta.flow.members[0].name)
            return false;
        MemberChange &mine = m_delta.flow.members[0];
        mine.afterText = next->m_delta.flow.members[0].afterText;
        setObsolete(mine.afterText == mine.beforeText);
        return true;
    }
    void undo() override { m_history->applyDelta(m_delta, false); }
    void redo() override
    {
        if (m_done) {
            m_history->applyDelta(m_delta, true);
            return;
        }
        m_done = true;
    }
    size_t cost() const { return sizeof(*this) + m_delta.cost(); }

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
    quintptr m_mergeKey = 0; // the editor whose commits merge; 0: none
    bool m_done = false;
};

// A node or note put above or below the others: canvas only, the document does not hold it.
class RestackStep : public QUndoCommand
{
public:
    RestackStep(EditHistory *history, QByteArray nodeId, QGraphicsObject *note, qreal before,
                qreal after)
        : QUndoCommand(after > before ? QStringLiteral("置于顶层") : QStringLiteral("置于底层")),
          m_history(history), m_nodeId(std::move(nodeId)), m_note(note), m_before(before),
          m_after(after)
    {
    }
    void undo() override { m_history->applyZ(m_nodeId, m_note.data(), m_before); }
    void redo() override { m_history->applyZ(m_nodeId, m_note.data(), m_after); }

private:
    EditHistory *m_history; // not owned
    QByteArray m_nodeId;    // empty for a note
    QPointer<QGraphicsObject> m_note;
    qreal m_before;
    qreal m_after;
};

// Sets the document's "lock" for as long as it lives, so that items taken off the canvas leave
// their entries alone; the member is then put back as it was (absent, false or true).
class DocumentLock
{
public:
    explicit DocumentLock(JsonObject *root) : m_root(root)
    {
        m_had = jo_has(root, "lock") == 1;
        m_was = jo_get_boolean(root, "lock");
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
    int m_was = -1;
    std::string m_text;
};

QHash<QByteArray, DiagramItem *> nodesById(DiagramScene *scene)
{
    QHash<QByteArray, DiagramItem *> nodes;
    const QList<QGraphicsItem *> all = scene->items(Qt::AscendingOrder);
    for (QGraphicsItem *item : all) {
        if (item->type() == DiagramItem::Type) {
            auto *node = static_cast<DiagramItem *>(item);
            nodes.insert(node->entryName(), node);
        }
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

EditHistory::EditHistory(DiagramScene *scene, QTreeView *propertyView, KBItemModel *kbModel,
                         QObject *parent)
    : QObject(parent), m_scene(scene), m_propertyView(propertyView), m_kbModel(kbModel),
      m_stack(new QUndoStack(this))
{
    m_tracker.reset(currentDocumentRoot());

    m_undoAction = new QAction(QIcon(QStringLiteral(":/images/undo.png")), tr("撤销"), this);
    m_undoAction->setObjectName(QStringLiteral("action_undo"));
    m_undoAction->setShortcuts({QKeySequence(Qt::CTRL + Qt::Key_Z)});
    m_redoAction = new QAction(QIcon(QStringLiteral(":/images/redo.png")), tr("重做"), this);
    m_redoAction->setObjectName(QStringLiteral("action_redo"));
    m_redoAction->setShortcuts(
        {QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_Z), QKeySequence(Qt::CTRL + Qt::Key_Y)});
    connect(m_undoAction, &QAction::triggered, this, &EditHistory::undo);
    connect(m_redoAction, &QAction::triggered, this, &EditHistory::redo);
    connect(m_stack, &QUndoStack::indexChanged, this, &EditHistory::updateActions);
    updateActions();

    if (m_scene != nullptr)
        m_scene->installEventFilter(this);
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
    if (delta.empty())
        return false;
    m_stack->push(new DocumentStep(this, std::move(delta), name, mergeKey));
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
}

void EditHistory::restacked(QGraphicsItem *item, qreal before)
{
    if (item == nullptr || item->zValue() == before)
        return;
    flushPending();
    QByteArray id;
    QGraphicsObject *note = nullptr;
    if (item->type() == DiagramItem::Type) {
        id = static_cast<DiagramItem *>(item)->entryName();
        m_nodeZ.insert(id, item->zValue());
    } else {
        note = item->toGraphicsObject();
        if (note == nullptr)
            return;
    }
    auto *step = new RestackStep(this, id, note, before, item->zValue());
    m_applying = true; // its first redo sets the value the item has already
    m_stack->push(step);
    m_applying = false;
}

void EditHistory::applyZ(const QByteArray &nodeId, QGraphicsItem *note, qreal z)
{
    if (nodeId.isEmpty()) {
        if (note != nullptr)
            note->setZValue(z);
        return;
    }
    m_nodeZ.insert(nodeId, z);
    if (DiagramItem *node = nodesById(m_scene).value(nodeId))
        node->setZValue(z);
}

void EditHistory::undo()
{
    flushPending();
    commit(QStringLiteral("编辑"));
    m_stack->undo();
}

void EditHistory::redo()
{
    flushPending();
    // An edit made after the last undo ends the redo steps, as a new step would.
    if (commit(QStringLiteral("编辑")))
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
    for (int i = 0; i < m_stack->count(); ++i) {
        if (auto *step = dynamic_cast<const DocumentStep *>(m_stack->command(i)))
            n += step->cost();
        else
            n += sizeof(RestackStep);
    }
    return n;
}

void EditHistory::applyDelta(const DocumentDelta &delta, bool forward)
{
    JsonObject *root = currentDocumentRoot();
    if (root == nullptr)
        return;
    m_applying = true;
    refreshCanvas(delta, forward);
    // The knowledge base lives in "kb" and the prompt pool beside it.
    if (!delta.root.members.empty() && m_kbModel != nullptr)
        m_kbModel->reload();
    m_applying = false;
}

// Takes off the canvas what the delta changes, puts the document on the delta's other side, then
// builds the changed nodes and their links again from their entries.
void EditHistory::refreshCanvas(const DocumentDelta &delta, bool forward)
{
    JsonObject *root = currentDocumentRoot();
    bool flowReplaced = false;
    for (const MemberChange &c : delta.root.members)
        flowReplaced = flowReplaced || c.name == "flow";

    QSet<QByteArray> changed;
    for (const MemberChange &c : delta.flow.members)
        changed.insert(QByteArray::fromStdString(c.name));
    QHash<QByteArray, DiagramItem *> nodes = nodesById(m_scene);
    if (flowReplaced) {
        for (auto it = nodes.cbegin(); it != nodes.cend(); ++it)
            changed.insert(it.key());
    }

    const QAbstractItemModel *shown = m_propertyView ? m_propertyView->model() : nullptr;
    QByteArray shownNode;
    QVector<DiagramItem *> updated;
    {
        DocumentLock lock(root);
        for (const QByteArray &id : qAsConst(changed)) {
            DiagramItem *node = nodes.value(id);
            if (node == nullptr)
                continue;
            if (shown != nullptr && node->propertyModel() == shown)
                shownNode = id;
            const QList<Arrow *> links = node->links();
            for (Arrow *link : links) {
                if (link->sourceNode() == node)
                    deleteLink(link);
            }
            if (node == m_scene->startNode()) {
                updated.append(node);
                continue;
            }
            node->removeAllLinks();
            nodes.remove(id);
            m_scene->removeItem(node);
            delete node;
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
        node->setZValue(storedZ(id));
        nodes.insert(id, node);
        updated.append(node);
    }
    for (const QByteArray &id : qAsConst(changed)) {
        DiagramItem *source = nodes.value(id);
        const JsonObject *subflow = nodeLinks(flowNode(flow, id.constData()));
        if (source == nullptr || subflow == nullptr)
            continue;
        for (uint32_t i = 0; i < jo_count(subflow); ++i) {
            DiagramItem *target = nodes.value(QByteArray(jo_name_at(subflow, i)));
            if (target != nullptr && target != source && !source->hasLinkTo(target))
                m_scene->addLinkItem(source, target);
        }
    }
    // A node brought back also gets the links into it from nodes the step did not change: one
    // pass over every node's links, not one per node brought back.
    QSet<DiagramItem *> broughtBack;
    for (DiagramItem *node : qAsConst(updated)) {
        if (node != m_scene->startNode())
            broughtBack.insert(node);
    }
    if (!broughtBack.isEmpty() && !flowReplaced) {
        for (auto it = nodes.cbegin(); it != nodes.cend(); ++it) {
            if (changed.contains(it.key()))
                continue;
            DiagramItem *source = it.value();
            const JsonObject *subflow = nodeLinks(source->nodeEntry());
            for (uint32_t i = 0; i < jo_count(subflow); ++i) {
                DiagramItem *target = nodes.value(QByteArray(jo_name_at(subflow, i)));
                if (broughtBack.contains(target) && !source->hasLinkTo(target))
                    m_scene->addLinkItem(source, target);
            }
        }
    }

    // Building items rewrites some of their entries' values (a position is stored whole); the
    // entries get their texts once more, so the bytes are exactly the delta's.
    const bool ok = m_tracker.apply(root, delta, forward);
    Q_UNUSED(ok)

    if (!shownNode.isEmpty() && m_propertyView != nullptr) {
        if (DiagramItem *node = nodes.value(shownNode)) {
            m_propertyView->setModel(node->propertyModel());
            m_propertyView->expandAll();
        }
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
