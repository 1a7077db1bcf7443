/*
 * Drives the flow canvas from the keyboard: arrow keys move the selected items, Tab steps through
 * nodes in flow order, Return goes to the property tree, and a line edit over the view takes a
 * node type or a node id. One event filter, installed on the view, the box and the tree, hands
 * keys to canvasKey and runBox, which call the commands. m_mode tells which command the open box
 * will run, and None means it is closed. Commands that change the scene end a running burst of
 * moves before they commit, so each stays its own history step. The history and the tree may both
 * be null.
 */
#include "app/canvaskeyboard.h"

#include "app/edithistory.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/diagramtextitem.h"
#include "diagram/elementselection.h"
#include "diagram/flowwalk.h"

#include <QAction>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>
#include <QTreeView>

namespace {

QString canvasName()
{
    return QStringLiteral("流程图");
}

// Null gives null. The type() test has to come first because static_cast checks nothing itself.
DiagramItem *asNode(QGraphicsItem *item)
{
    return item != nullptr && item->type() == DiagramItem::Type ? static_cast<DiagramItem *>(item)
                                                                : nullptr;
}

// Holding Shift sends a key event of its own before the arrow does, so callers must tell it apart
// from keys that end a burst.
bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt
           || key == Qt::Key_Meta || key == Qt::Key_AltGr;
}

// An arrow press is also seen as a ShortcutOverride before its KeyPress. Without this test, each
// repeated arrow would end the burst it is about to continue.
bool isArrowKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

} // namespace

// The scene and tree are read from selection in the initializer list, so selection must already be
// set up and not null.
CanvasKeyboard::CanvasKeyboard(ElementSelection *selection, QGraphicsView *view,
                               EditHistory *history, QObject *parent)
    : QObject(parent), m_selection(selection), m_scene(selection->scene()), m_view(view),
      m_history(history), m_tree(selection->tree())
{
    m_quickAddAction = new QAction(tr("添加节点…"), this);
    m_quickAddAction->setObjectName(QStringLiteral("action_quickadd"));
    m_quickAddAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    m_quickAddAction->setStatusTip(tr("输入节点类型，在所选节点旁放置新节点并连线"));
    m_connectAction = new QAction(tr("连线到…"), this);
    m_connectAction->setObjectName(QStringLiteral("action_connect"));
    m_connectAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    m_connectAction->setStatusTip(tr("输入节点编号，从所选节点连线到它"));
    // The keys belong to the canvas (and its box): elsewhere they keep their own meaning.
    for (QAction *action : {m_quickAddAction, m_connectAction}) {
        // The default context would fire these shortcuts with the focus anywhere in the window.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_view->addAction(action);
    }
    connect(m_quickAddAction, &QAction::triggered, this, [this] { openBox(BoxMode::QuickAdd); });
    connect(m_connectAction, &QAction::triggered, this, [this] { openBox(BoxMode::Connect); });

    // A child of the view, so the view owns it and its focus still counts for the shortcuts'
    // context above.
    m_box = new QLineEdit(m_view);
    m_box->setObjectName(QStringLiteral("lineEdit_canvascommand"));
    m_box->hide();
    m_box->installEventFilter(this);

    m_view->setAccessibleName(canvasName());
    m_view->setAccessibleDescription(
        tr("方向键移动所选节点（Shift 加大步长），Tab、Shift+Tab 按流程顺序选择节点，"
           "回车编辑属性（Esc 返回），Ctrl+K 添加节点，Ctrl+L 连线到节点"));
    m_view->installEventFilter(this);
    if (m_tree != nullptr)
        m_tree->installEventFilter(this);
    connect(m_scene, &QGraphicsScene::selectionChanged, this, &CanvasKeyboard::announceSelection);
}

// A selected current element goes first, and a link stands for the node it starts from: with the
// link F1 to F3 current, Ctrl+K adds beside F1. Otherwise a selected node is taken, and null means
// that no node can be derived from the selection.
DiagramItem *CanvasKeyboard::currentNode() const
{
    QGraphicsItem *shown = m_selection->current();
    if (shown != nullptr && shown->isSelected()) {
        if (DiagramItem *node = asNode(shown))
            return node;
        if (shown->type() == Arrow::Type)
            return static_cast<Arrow *>(shown)->sourceNode();
    }
    for (QGraphicsItem *item : m_scene->selectedItems()) {
        if (DiagramItem *node = asNode(item))
            return node;
    }
    return nullptr;
}

// While this holds, canvasKey passes keys on, so arrows and Tab reach the text being typed.
bool CanvasKeyboard::editingNote() const
{
    QGraphicsItem *focus = m_scene->focusItem();
    return focus != nullptr && focus->type() == DiagramTextItem::Type
           && (static_cast<DiagramTextItem *>(focus)->textInteractionFlags() & Qt::TextEditable);
}

// Only records and shows the reason. The caller still has to return false and leave the scene as
// it was.
void CanvasKeyboard::refuse(const QString &reason)
{
    m_refusal = reason;
    if (m_box->isVisible()) {
        // Said where the user is typing, and to a screen reader through the box's description.
        m_box->setAccessibleDescription(reason);
        QToolTip::showText(m_box->mapToGlobal(QPoint(0, m_box->height())), reason, m_box);
    } else {
        QToolTip::showText(m_view->viewport()->mapToGlobal(m_view->viewport()->rect().center()),
                           reason, m_view->viewport());
    }
}

// True means a node was placed, even when its link was refused; false means no type matched and
// the scene is unchanged.
bool CanvasKeyboard::quickAdd(const QString &typed)
{
    m_refusal.clear();
    const QVector<DiagramItem::DiagramType> types = flowwalk::typesMatching(typed);
    if (types.isEmpty()) {
        refuse(typed.trimmed().isEmpty()
                   ? tr("请输入节点类型：Play、Hangup、Acd、Transfer、Global、Return。")
                   : tr("没有这种节点类型：%1。").arg(typed.trimmed()));
        return false;
    }
    if (m_history)
        m_history->endBurst();
    const DiagramItem::DiagramType type = types.first();
    // Read before the new node is added and selected, since afterwards the current node would be
    // the new one.
    DiagramItem *source = currentNode();
    const QPointF at = source != nullptr ? flowwalk::placeBeside(m_scene, source)
                                         : m_view->mapToScene(m_view->viewport()->rect().center());
    DiagramItem *node = m_scene->addNodeItem(m_scene->takeNodeId(type), type, at);
    QString refusal;
    if (source != nullptr) {
        refusal = DiagramScene::linkRefusal(source, node);
        if (refusal.isEmpty())
            m_scene->addLinkItem(source, node);
    }
    m_selection->selectElement(node->entryName());
    // One commit after both the node and its link, so the two form a single step.
    if (m_history)
        m_history->commit(QStringLiteral("添加节点"));
    if (!refusal.isEmpty()) {
        // The node is placed all the same; the user learns why it stands unlinked.
        m_refusal = refusal;
        // Not done through refuse(), which would point at the box while it is still visible; this
        // reason belongs at the new node.
        QToolTip::showText(m_view->viewport()->mapToGlobal(m_view->mapFromScene(node->scenePos())),
                           refusal, m_view->viewport());
    }
    return true;
}

// An existing link counts as success: it is selected and nothing is added or committed.
bool CanvasKeyboard::connectTo(const QString &id)
{
    m_refusal.clear();
    DiagramItem *source = currentNode();
    if (source == nullptr) {
        refuse(tr("先选中连线开始的节点。"));
        return false;
    }
    const QString wanted = id.trimmed();
    // The exact id is tried first, so it wins over another that differs only in case.
    DiagramItem *target = m_scene->node(wanted.toUtf8());
    if (target == nullptr && !wanted.isEmpty()) {
        // Ids are typed as they are said: "f3" is F3, "start" the start node.
        for (DiagramItem *node : flowwalk::flowOrder(m_scene)) {
            if (node->nodeId().compare(wanted, Qt::CaseInsensitive) == 0) {
                target = node;
                break;
            }
        }
    }
    if (target == nullptr) {
        refuse(wanted.isEmpty() ? tr("请输入要连到的节点编号。")
                                : tr("没有编号为 %1 的节点。").arg(wanted));
        return false;
    }
    // A node connected to itself skips this shortcut and is left to linkRefusal to judge.
    if (source != target && source->hasLinkTo(target)) {
        // The link there is what the user wants to reach: its conditions are edited next.
        return m_selection->selectElement(source->entryName(), target->entryName());
    }
    const QString refusal = DiagramScene::linkRefusal(source, target);
    if (!refusal.isEmpty()) {
        refuse(refusal);
        return false;
    }
    if (m_history)
        m_history->endBurst();
    m_scene->addLinkItem(source, target);
    m_selection->selectElement(source->entryName(), target->entryName());
    if (m_history)
        m_history->commit(QStringLiteral("添加连线"));
    return true;
}

void CanvasKeyboard::moveSelected(qreal dx, qreal dy)
{
    QList<QGraphicsItem *> moving;
    for (QGraphicsItem *item : m_scene->selectedItems()) {
        if ((item->type() == DiagramItem::Type || item->type() == DiagramTextItem::Type)
            && (item->flags() & QGraphicsItem::ItemIsMovable))
            moving.append(item);
    }
    // Leaves before noteBurst, so a key press that moves nothing starts no burst.
    if (moving.isEmpty())
        return;
    // Noted first: an edit of another kind still under way becomes a step of its own.
    if (m_history)
        m_history->noteBurst(QStringLiteral("移动节点"));
    for (QGraphicsItem *item : moving)
        item->moveBy(dx, dy);
}

// Returns false at either end of the order, which leaves the Tab press unconsumed for the view's
// ordinary handling instead of wrapping round.
bool CanvasKeyboard::walk(bool forward)
{
    const QList<DiagramItem *> order = flowwalk::flowOrder(m_scene);
    if (order.isEmpty())
        return false;
    DiagramItem *from = currentNode();
    DiagramItem *to = nullptr;
    if (from == nullptr) {
        to = forward ? order.first() : order.last();
    } else {
        // With three nodes, forward from the last gives 3 and stops. A node not in the order has
        // index -1, so forward starts at 0 and backward gives -2 and stops.
        const int at = order.indexOf(from) + (forward ? 1 : -1);
        if (at < 0 || at >= order.size())
            return false;
        to = order.at(at);
    }
    return m_selection->selectElement(to->entryName());
}

// Also runs when the box is already open: the other shortcut then switches the mode and drops the
// typed text.
void CanvasKeyboard::openBox(BoxMode mode)
{
    if (m_history)
        m_history->endBurst();
    m_mode = mode;
    m_refusal.clear();
    m_box->clear();
    m_box->setAccessibleDescription(QString());
    if (mode == BoxMode::QuickAdd) {
        m_box->setAccessibleName(tr("添加节点"));
        m_box->setPlaceholderText(tr("节点类型：Play、Hangup、Acd、Transfer、Global、Return"));
    } else {
        m_box->setAccessibleName(tr("连线到节点"));
        m_box->setPlaceholderText(tr("要连到的节点编号，例如 F3"));
    }
    m_box->setToolTip(m_box->placeholderText());
    // Leaves 8 pixels on each side, between 120 and 360 wide: a viewport of 300 gives 284, one of
    // 800 gives 360, and one of 100 gives 84, raised to 120.
    const int width = qMin(m_view->viewport()->width() - 16, 360);
    m_box->setGeometry(8, 8, qMax(width, 120), m_box->sizeHint().height());
    m_box->show();
    m_box->raise();
    m_box->setFocus(Qt::ShortcutFocusReason);
}

void CanvasKeyboard::closeBox()
{
    if (m_mode == BoxMode::None)
        return;
    // Cleared before hide(), which takes the focus away; the FocusOut branch of eventFilter then
    // finds None and does nothing.
    m_mode = BoxMode::None;
    // Asked before hiding, because a hidden box no longer has the focus to hand back.
    const bool hadFocus = m_box->hasFocus();
    m_box->hide();
    if (hadFocus)
        m_view->setFocus(Qt::OtherFocusReason);
}

void CanvasKeyboard::runBox()
{
    const bool done =
        m_mode == BoxMode::QuickAdd ? quickAdd(m_box->text()) : connectTo(m_box->text());
    if (!done) {
        // The box stays open in the same mode, with the text selected so that typing replaces it.
        m_box->selectAll();
        return;
    }
    // A node placed without its link keeps its reason (lastRefusal) after the box goes.
    closeBox();
}

void CanvasKeyboard::announceSelection()
{
    // Notes are not counted: one node selected together with a note is announced as that node
    // alone.
    QList<QGraphicsItem *> elements;
    for (QGraphicsItem *item : m_scene->selectedItems()) {
        if (item->type() == DiagramItem::Type || item->type() == Arrow::Type)
            elements.append(item);
    }
    QString text;
    if (elements.size() == 1)
        text = flowwalk::announcement(elements.first());
    else if (elements.size() > 1)
        text = tr("已选中 %1 个元素").arg(elements.size());
    const QString name = text.isEmpty() ? canvasName() : canvasName() + QStringLiteral("：") + text;
    // Set only when it differs, so that a selection change with the same text is not announced
    // again.
    if (m_view->accessibleName() != name)
        m_view->setAccessibleName(name);
}

// True means the key was used and goes no further; false lets the view handle it.
bool CanvasKeyboard::canvasKey(QKeyEvent *key)
{
    // Keys the command box left alone reach the view too; they are not the canvas's.
    if (!m_view->hasFocus() || editingNote())
        return false;
    // Keypad keys carry this flag, and would otherwise match neither the plain nor the Shift case.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool plain = mods == Qt::NoModifier;
    const qreal step = mods == Qt::ShiftModifier ? kBigStep : kStep;
    if (plain || mods == Qt::ShiftModifier) {
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down: {
            // With nothing selected, the arrows keep their usual effect in the view.
            if (currentNode() == nullptr && m_scene->selectedItems().isEmpty())
                return false;
            const qreal dx = key->key() == Qt::Key_Left    ? -step
                             : key->key() == Qt::Key_Right ? step
                                                           : 0;
            // Scene y grows downwards, so Up is the negative step.
            const qreal dy = key->key() == Qt::Key_Up     ? -step
                             : key->key() == Qt::Key_Down ? step
                                                          : 0;
            moveSelected(dx, dy);
            return true;
        }
        default:
            break;
        }
    }
    // Any other key ends a burst of moves; Shift alone, held for the bigger steps, does not.
    if (m_history && !isModifierKey(key->key()))
        m_history->endBurst();
    // Shift+Tab usually arrives as Key_Backtab; both forms walk backward, and only a plain Tab
    // walks forward.
    if ((key->key() == Qt::Key_Tab && plain) || key->key() == Qt::Key_Backtab
        || (key->key() == Qt::Key_Tab && mods == Qt::ShiftModifier))
        return walk(key->key() == Qt::Key_Tab && plain);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && plain && m_tree != nullptr
        && m_selection->current() != nullptr) {
        m_tree->setFocus(Qt::OtherFocusReason);
        // On the value of the current row (the first when there is none), which the arrow keys
        // then go up and down from, editing each value they come to.
        if (QAbstractItemModel *model = m_tree->model()) {
            const QModelIndex current = m_tree->currentIndex();
            m_tree->setCurrentIndex(current.isValid() ? current.siblingAtColumn(1)
                                                      : model->index(0, 1));
        }
        return true;
    }
    return false;
}

bool CanvasKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box) {
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            const bool escape = key->key() == Qt::Key_Escape;
            if (enter || escape) {
                // Claimed from the canvas's own Escape (back to the pointer mode).
                if (event->type() == QEvent::ShortcutOverride) {
                    // Accepting the override makes Qt deliver the key as a normal KeyPress instead
                    // of a shortcut, so the command runs once, on that second event.
                    event->accept();
                    return true;
                }
                if (enter)
                    runBox();
                else
                    closeBox();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && m_mode != BoxMode::None) {
            // Clicking elsewhere leaves the command undone, as Escape does.
            m_mode = BoxMode::None;
            // The focus has already moved on, so unlike closeBox this does not return it to the
            // view.
            m_box->hide();
        }
        return QObject::eventFilter(watched, event);
    }
    if (watched == m_view && event->type() == QEvent::KeyPress)
        return canvasKey(static_cast<QKeyEvent *>(event));
    // A key that is a shortcut (Escape, Delete, Ctrl+C ...) reaches the canvas only as this: it
    // too ends a burst of moves, before its command runs.
    if (watched == m_view && event->type() == QEvent::ShortcutOverride && m_history) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (!isModifierKey(key) && !isArrowKey(key))
            m_history->endBurst();
    }
    // Moves made after coming back to the canvas begin a new step.
    if (watched == m_view && event->type() == QEvent::FocusOut && m_history)
        m_history->endBurst();
    if (watched == m_tree && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && m_tree->hasFocus()) {
        // An open editor takes its Escape itself (the edit is dropped); only the tree's own
        // goes back to the canvas.
        m_view->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
