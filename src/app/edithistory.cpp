#include "app/edithistory.h"

#include "base/documentaccess.h"
#include "base/scriptdocument.h"
#include "base/serversettings.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/diagramtextitem.h"
#include "kb/kbitemmodel.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <QAction>
#include <QEvent>
#include <QGraphicsObject>
#include <QIcon>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>

#include <cstring>

namespace {

// One edit's change of the document and the canvas. The change has happened when the step is
// pushed, so the first redo (which the stack runs on push) does nothing.
class DocumentStep : public QUndoCommand
{
public:
    DocumentStep(EditHistory *history, DocumentEdit edit, CanvasDelta canvas, const QString &label,
                 quintptr mergeKey)
        : QUndoCommand(label), m_history(history), m_edit(std::move(edit)),
          m_canvas(std::move(canvas)), m_mergeKey(mergeKey)
    {
        m_cost = sizeof(*this) + m_edit.cost() + m_canvas.cost();
    }
    // A new step holding this one's change, which this one gives up; it counts as done.
    DocumentStep *handOver()
    {
        auto *next =
            new DocumentStep(m_history, std::move(m_edit), std::move(m_canvas), text(), m_mergeKey);
        next->m_done = true;
        m_cost = sizeof(*this);
        return next;
    }
    // Steps of one editor that change the same unit (a text edit commits on every key) make one
    // step.
    int id() const override { return m_mergeKey != 0 && !m_history->rebuilding() ? 1 : -1; }
    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *next = static_cast<const DocumentStep *>(other);
        if (next->m_mergeKey != m_mergeKey || !singleUnitEdit() || !next->singleUnitEdit()
            || !m_canvas.empty() || !next->m_canvas.empty()
            || !(next->m_edit.parts[0].units[0].unit == m_edit.parts[0].units[0].unit))
            return false;
        EditPart::Unit &mine = m_edit.parts[0].units[0];
        const EditPart::Unit &theirs = next->m_edit.parts[0].units[0];
        mine.afterText = theirs.afterText;
        m_edit.stateAfter = next->m_edit.stateAfter;
        m_cost = sizeof(*this) + m_edit.cost() + m_canvas.cost();
        return true;
    }
    void undo() override
    {
        if (!m_history->rebuilding())
            m_history->applyDelta(m_edit, m_canvas, false);
    }
    void redo() override
    {
        if (m_history->rebuilding())
            return;
        if (m_done) {
            m_history->applyDelta(m_edit, m_canvas, true);
            return;
        }
        m_done = true;
    }
    size_t cost() const { return m_cost; }

private:
    // One unit changed in place: neither added nor removed.
    bool singleUnitEdit() const
    {
        if (m_edit.parts.size() != 1)
            return false;
        const EditPart &p = m_edit.parts[0];
        return p.units.size() == 1 && p.structure.empty() && p.units[0].before && p.units[0].after;
    }

    EditHistory *m_history; // not owned
    DocumentEdit m_edit;
    CanvasDelta m_canvas;
    quintptr m_mergeKey = 0; // the editor whose commits merge; 0: none
    bool m_done = false;
    size_t m_cost = 0; // worked out once, the history adds it up after every step
};

const char *const kBudgetKey = "history/memoryMB";

// The history's id of a note, kept on the item.
constexpr int kNoteIdKey = 0x7a11;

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

EditHistory::EditHistory(DiagramScene *scene, KBItemModel *kbModel, QObject *parent)
    : QObject(parent), m_scene(scene), m_kbModel(kbModel), m_stack(new QUndoStack(this))
{
    if (ScriptDocument *doc = currentDocument())
        doc->discardEdit();
    m_canvas = canvasState();
    const qint64 mb = QSettings(ServerSettings::fileName(), QSettings::IniFormat)
                          .value(QLatin1String(kBudgetKey), qint64(kDefaultBudget >> 20))
                          .toLongLong();
    if (mb > 0)
        m_budget = size_t(mb) << 20;

    m_undoAction = new QAction(QIcon(QStringLiteral(":/images/undo.png")), tr("撤销"), this);
    m_undoAction->setObjectName(QStringLiteral("action_undo"));
    m_undoAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    m_redoAction = new QAction(QIcon(QStringLiteral(":/images/redo.png")), tr("重做"), this);
    m_redoAction->setObjectName(QStringLiteral("action_redo"));
    m_redoAction->setShortcuts(QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                                                   QKeySequence(QStringLiteral("Ctrl+Y"))});
    m_burstTimer = new QTimer(this);
    m_burstTimer->setSingleShot(true);
    m_burstTimer->setInterval(kBurstMs);
    connect(m_burstTimer, &QTimer::timeout, this, &EditHistory::endBurst);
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
    // The steps left to undo, so a user knows how far back the kept history reaches.
    m_undoAction->setToolTip(m_stack->canUndo() ? QStringLiteral("撤销 %1（还可撤销%2步）")
                                                      .arg(m_stack->undoText())
                                                      .arg(m_stack->index())
                                                : QStringLiteral("撤销"));
    m_redoAction->setToolTip(m_stack->canRedo() ? QStringLiteral("重做 ") + m_stack->redoText()
                                                : QStringLiteral("重做"));
}

bool EditHistory::commit(const QString &label)
{
    if (m_applying)
        return false;
    ScriptDocument *doc = currentDocument();
    // While the window closes the canvas is torn down with the document locked; nothing then is
    // an edit.
    if (doc == nullptr || doc->root() == nullptr || documentLocked(doc->root()))
        return false;
    const QString name = m_pendingLabel.isEmpty() ? label : m_pendingLabel;
    const quintptr mergeKey = m_pendingMergeKey;
    m_pendingLabel.clear();
    m_pendingMergeKey = 0;
    m_pendingBurst = false;
    m_burstTimer->stop();
    DocumentEdit delta = doc->takeEdit();
    CanvasState canvas = canvasState();
    CanvasDelta canvasChange = canvasDelta(m_canvas, canvas);
    m_canvas = std::move(canvas);
    if (delta.empty() && canvasChange.empty())
        return false;
    m_stack->push(
        new DocumentStep(this, std::move(delta), std::move(canvasChange), name, mergeKey));
    keepWithinBudget();
    return true;
}

void EditHistory::setMemoryBudget(size_t bytes)
{
    m_budget = bytes;
    keepWithinBudget();
}

void EditHistory::keepWithinBudget()
{
    const int count = m_stack->count();
    size_t total = 0;
    int keepFrom = count; // the oldest step kept
    for (int i = count - 1; i >= 0; --i) {
        const size_t c = static_cast<const DocumentStep *>(m_stack->command(i))->cost();
        if (total + c > m_budget)
            break;
        total += c;
        keepFrom = i;
    }
    if (keepFrom == 0)
        return;
    // The stack can drop no step but by starting over: the steps kept hand their changes to new
    // ones, pushed again in order, and the stack goes back to where it stood. Nothing is applied
    // meanwhile: each step stays done or undone as it was.
    const int index = m_stack->index();
    QVector<DocumentStep *> kept;
    kept.reserve(count - keepFrom);
    for (int i = keepFrom; i < count; ++i)
        kept.append(static_cast<DocumentStep *>(const_cast<QUndoCommand *>(m_stack->command(i)))
                        ->handOver());
    m_rebuilding = true;
    m_stack->clear();
    for (DocumentStep *step : qAsConst(kept))
        m_stack->push(step);
    m_stack->setIndex(qMax(0, index - keepFrom));
    m_rebuilding = false;
    m_dropped += keepFrom;
    updateActions();
}

void EditHistory::noteEdit(const QString &label, const void *editor)
{
    if (m_applying)
        return;
    endBurst();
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

void EditHistory::noteBurst(const QString &label)
{
    if (m_applying)
        return;
    if (!m_pendingLabel.isEmpty() && !(m_pendingBurst && m_pendingLabel == label))
        flushPending();
    m_pendingLabel = label;
    m_pendingMergeKey = 0;
    m_pendingBurst = true;
    m_burstTimer->start();
}

void EditHistory::endBurst()
{
    if (m_pendingBurst)
        flushPending();
}

void EditHistory::flushPending()
{
    if (!m_pendingLabel.isEmpty())
        commit(m_pendingLabel);
}

void EditHistory::absorb()
{
    flushPending();
    if (ScriptDocument *doc = currentDocument())
        doc->discardEdit();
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

size_t EditHistory::cost() const
{
    size_t n = 0;
    for (int i = 0; i < m_stack->count(); ++i)
        n += static_cast<const DocumentStep *>(m_stack->command(i))->cost();
    return n;
}

void EditHistory::applyDelta(const DocumentEdit &delta, const CanvasDelta &canvas, bool forward)
{
    ScriptDocument *doc = currentDocument();
    if (doc == nullptr || doc->root() == nullptr)
        return;
    m_applying = true;
    if (!delta.empty()) {
        // The canvas and the knowledge-base tree follow the owner's notice.
        doc->apply(delta, forward);
        for (const DocChange &c : delta.changes(forward)) {
            // A node brought back takes its stacking value again.
            if (c.kind == DocChange::Added && c.unit.section == "flow" && m_scene != nullptr) {
                const QByteArray id = QByteArray::fromStdString(c.unit.name);
                if (DiagramItem *node = m_scene->node(id))
                    node->setZValue(m_nodeZ.value(id, 0));
            }
        }
    }
    applyCanvas(canvas, forward);
    m_canvas = canvasState();
    m_applying = false;
}

void EditHistory::applyCanvas(const CanvasDelta &delta, bool forward)
{
    if (delta.empty())
        return;
    for (const CanvasDelta::Z &c : delta.z) {
        const qreal z = forward ? c.after : c.before;
        if (z == 0)
            m_nodeZ.remove(c.node);
        else
            m_nodeZ.insert(c.node, z);
        if (DiagramItem *node = m_scene->node(c.node))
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
            // A drag that follows the arrow keys is a step of its own.
            endBurst();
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
