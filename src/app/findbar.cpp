/*
 * Walks through the places where the box's text occurs as one ring, the flow's matches first and
 * then those outside it. Typing and stepping both search the document again. What is kept between
 * steps is the last match itself, not its index, so edits to the document in between do not leave
 * a stale position. Enter in the box arrives through the event filter, which calls step(); that
 * selects the match on the canvas or hands it to the function given to setOutsideShower().
 */
#include "app/findbar.h"

#include "base/documentaccess.h"
#include "diagram/diagramscene.h"
#include "diagram/elementselection.h"
#include "model/flowdoc.h"

#include <QAction>
#include <QGraphicsView>
#include <QHash>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>

FindBar::FindBar(ElementSelection *selection, QToolBar *toolBar, QAction *before, QObject *parent)
    : QObject(parent), m_selection(selection), m_scene(selection->scene())
{
    m_box = new QLineEdit(toolBar);
    m_box->setObjectName(QStringLiteral("lineEdit_find"));
    m_box->setPlaceholderText(tr("查找节点和连线"));
    m_box->setAccessibleName(tr("查找"));
    m_box->setToolTip(tr("按ID、描述、提示文本、放音文件和条件查找，也查找知识库和同义词组；"
                         "回车下一个，Shift+回车上一个"));
    // The icon is a button of its own to a screen reader, which reads the action's text.
    QAction *icon =
        m_box->addAction(QIcon(QStringLiteral(":/images/find.png")), QLineEdit::LeadingPosition);
    icon->setText(tr("查找"));
    m_box->setMaximumWidth(220);
    // The filter sees Enter together with its modifiers before the box does, which is how
    // Shift+Enter can step backwards.
    m_box->installEventFilter(this);
    toolBar->insertWidget(before, m_box);
    m_count = new QLabel(toolBar);
    m_count->setObjectName(QStringLiteral("label_find_count"));
    m_count->setMinimumWidth(48);
    toolBar->insertWidget(before, m_count);
    toolBar->insertSeparator(before);

    m_findAction = new QAction(tr("查找"), this);
    m_findAction->setObjectName(QStringLiteral("action_find"));
    m_findAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    m_findAction->setShortcutContext(Qt::WindowShortcut);
    // A window shortcut works through a widget that holds the action, so the toolbar must already
    // have a parent here.
    toolBar->parentWidget()->addAction(m_findAction);
    connect(m_findAction, &QAction::triggered, this, [this] {
        m_box->setFocus(Qt::ShortcutFocusReason);
        m_box->selectAll();
    });
    connect(m_box, &QLineEdit::textChanged, this, &FindBar::textChanged);
}

QVector<FlowMatch> FindBar::matches() const
{
    const JsonObject *flow = flowSection(currentDocumentRoot());
    const QVector<FlowMatch> found = findInFlow(flow, m_box->text());
    // Only what the canvas shows can be gone to.
    QVector<FlowMatch> shown;
    shown.reserve(found.size());
    for (const FlowMatch &m : found) {
        // An empty target marks a node match; otherwise the match is the link from node to target.
        if (m.target.isEmpty() ? m_scene->node(m.node) != nullptr
                               : m_scene->link(m.node, m.target) != nullptr)
            shown.append(m);
    }
    return shown;
}

QVector<ScriptMatch> FindBar::outsideMatches() const
{
    return m_showOutside ? findOutsideFlow(currentDocumentRoot(), m_box->text())
                         : QVector<ScriptMatch>();
}

void FindBar::setOutsideShower(std::function<bool(const ScriptMatch &)> show)
{
    m_showOutside = std::move(show);
}

void FindBar::showCount(int current, int total)
{
    m_count->setText(m_box->text().isEmpty() ? QString()
                                             : QStringLiteral("%1/%2").arg(current).arg(total));
}

void FindBar::textChanged()
{
    // The next step after a change of text starts from an end of the ring again.
    m_hasCurrent = false;
    showCount(0, matches().size() + outsideMatches().size());
}

bool FindBar::step(bool forward)
{
    const QVector<FlowMatch> found = matches();
    const QVector<ScriptMatch> outside = outsideMatches();
    const int total = found.size() + outside.size();
    if (total == 0) {
        showCount(0, 0);
        return false;
    }
    // Finds the last match in the fresh results; it stays -1 if that match is gone. Outside
    // matches are numbered after the flow's: with 3 in the flow, the second outside one is 3 + 1 =
    // 4.
    int at = -1;
    if (m_hasCurrent && !m_outside) {
        at = found.indexOf(m_current);
    } else if (m_hasCurrent) {
        at = outside.indexOf(m_currentOutside);
        at = at < 0 ? -1 : found.size() + at;
    }
    // Going back adds total - 1 rather than subtracting 1, so the index never turns negative: from
    // 0 of 5, (0 + 4) % 5 = 4, the last.
    if (at < 0)
        at = forward ? 0 : total - 1;
    else
        at = (at + (forward ? 1 : total - 1)) % total;
    m_hasCurrent = true;
    showCount(at + 1, total);
    m_outside = at >= found.size();
    if (m_outside) {
        m_currentOutside = outside.at(at - found.size());
        // The function is set whenever this is reached, since outsideMatches() is empty without
        // it.
        return m_showOutside(m_currentOutside);
    }
    m_current = found.at(at);
    return m_selection->selectElement(m_current.node, m_current.target);
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The canvas takes the keyboard for its own elements; another tab's stays with the box.
            if (step(!(key->modifiers() & Qt::ShiftModifier)) && !m_outside) {
                if (QGraphicsView *view = m_selection->view())
                    view->setFocus(Qt::OtherFocusReason);
            }
            // Enter is consumed even when nothing matched.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
