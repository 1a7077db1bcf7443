/*
 * Ties the find bar, the replace window and the reference list to the editor's two tabs. A result
 * picked in any of them ends in showElement(), which chooses the canvas or the knowledge-base tree
 * by the kind of place. Both windows are made on first use and kept, so their signals are
 * connected once. After a replace the canvas takes in the changes before the history records the
 * step.
 */
#include "app/scriptsearch.h"

#include "app/edithistory.h"
#include "app/findbar.h"
#include "base/documentaccess.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/elementselection.h"
#include "dialogs/referencelistdialog.h"
#include "dialogs/replacedialog.h"
#include "kb/kbitemmodel.h"
#include "kb/kbrootiteminfo.h"
#include "lint/scriptreferences.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>

ScriptSearch::ScriptSearch(const Parts &parts, QObject *parent) : QObject(parent), m_parts(parts)
{
    m_replaceAction = new QAction(QStringLiteral("替换"), this);
    m_replaceAction->setToolTip(QStringLiteral("在整个脚本中查找并替换 (Ctrl+H)"));
    m_replaceAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    m_replaceAction->setShortcutContext(Qt::WindowShortcut);
    if (parts.toolBar) {
        parts.toolBar->insertAction(parts.before, m_replaceAction);
        if (QWidget *button = parts.toolBar->widgetForAction(m_replaceAction))
            button->setObjectName(QStringLiteral("toolButton_replace"));
    }
    // A shortcut needs a visible widget that holds its action. The toolbar is hidden with the flow
    // tab, so the window holds the action too.
    if (parts.window)
        parts.window->addAction(m_replaceAction);
    connect(m_replaceAction, &QAction::triggered, this, &ScriptSearch::openReplace);

    m_referencesAction = new QAction(QStringLiteral("查找引用"), this);
    if (parts.itemMenu) {
        parts.itemMenu->addSeparator();
        parts.itemMenu->addAction(m_referencesAction);
    }
    if (parts.findBar) {
        // A find match carries no target, so an empty one is passed on. The callback captures this
        // and may run only while this object lives.
        parts.findBar->setOutsideShower(
            [this](const ScriptMatch &m) { return showElement(m.place, m.id.toStdString(), {}); });
        // Find may have gone on into the knowledge-base tab, where the flow's toolbar and its box
        // are hidden: the find key works anywhere in the window and brings the box back.
        QAction *find = parts.findBar->findAction();
        if (parts.window)
            parts.window->addAction(find);
        connect(find, &QAction::triggered, this, [this] {
            if (m_parts.tabs && m_parts.flowTab
                && m_parts.tabs->currentWidget() != m_parts.flowTab) {
                // The page comes first, as a box on a hidden page cannot take the keyboard focus
                // at once. When the flow tab is already in front, nothing is done here.
                m_parts.tabs->setCurrentWidget(m_parts.flowTab);
                m_parts.findBar->box()->setFocus(Qt::ShortcutFocusReason);
                m_parts.findBar->box()->selectAll();
            }
        });
    }

    connect(m_referencesAction, &QAction::triggered, this, [this] {
        // The cast gives null for an item of another type as well as for no item, and the command
        // then does nothing.
        const auto *node = m_parts.selection
                               ? qgraphicsitem_cast<DiagramItem *>(m_parts.selection->current())
                               : nullptr;
        if (node)
            showNodeReferences(node->entryName());
    });
}

void ScriptSearch::openReplace()
{
    // Connecting again on a later opening would commit twice for one replace.
    if (!m_replaceDialog) {
        m_replaceDialog = new ReplaceDialog(m_parts.window);
        connect(m_replaceDialog, &ReplaceDialog::replaced, this,
                [this](const std::vector<DocChange> &changes) {
                    // The canvas follows its own writes and undo; a replace writes under its items.
                    if (m_parts.selection && m_parts.selection->scene())
                        m_parts.selection->scene()->followDocument(changes);
                    if (m_parts.history)
                        m_parts.history->commit(QStringLiteral("替换"));
                });
        connect(m_replaceDialog, &ReplaceDialog::matchActivated, this,
                [this](const ReplaceMatch &m) { showElement(m.place, m.id, m.target); });
    }
    // With an empty find box the dialog keeps the text it had.
    if (m_parts.findBar && !m_parts.findBar->box()->text().isEmpty())
        m_replaceDialog->setFindText(m_parts.findBar->box()->text());
    m_replaceDialog->show();
    // show() does nothing for a window that is already open, perhaps behind others; these two
    // calls bring it to the front with the keyboard.
    m_replaceDialog->raise();
    m_replaceDialog->activateWindow();
}

void ScriptSearch::showNodeReferences(const QByteArray &nodeId)
{
    // The document is searched at each call, so the list shows the references of that moment and
    // does not follow later edits by itself.
    showReferences(QStringLiteral("引用节点 %1 的位置").arg(QString::fromUtf8(nodeId)),
                   referencesTo(currentDocumentRoot(), ReferenceKind::Flow, nodeId.toStdString()));
}

void ScriptSearch::showClassReferences(const QString &classId)
{
    showReferences(
        QStringLiteral("引用知识库分类 %1 的位置").arg(classId),
        referencesTo(currentDocumentRoot(), ReferenceKind::KbClass, classId.toStdString()));
}

void ScriptSearch::showSynonymReferences(const QString &group)
{
    showReferences(
        QStringLiteral("同义词组 %1 的引用").arg(group),
        referencesTo(currentDocumentRoot(), ReferenceKind::Synonym, group.toStdString()));
}

void ScriptSearch::showReferences(const QString &title, const std::vector<ScriptReference> &refs)
{
    if (!m_referenceList) {
        m_referenceList = new ReferenceListDialog(m_parts.window);
        connect(m_referenceList, &ReferenceListDialog::referenceActivated, this,
                [this](const ScriptReference &r) { showElement(r.place, r.id, r.target); });
    }
    // An open list is refilled in place, so the results of the lookup before are replaced.
    m_referenceList->setReferences(title, refs);
    m_referenceList->show();
    m_referenceList->raise();
}

bool ScriptSearch::showElement(LintPlace place, const std::string &id, const std::string &target)
{
    if (place == LintPlace::Node || place == LintPlace::Link) {
        if (m_parts.tabs && m_parts.flowTab)
            m_parts.tabs->setCurrentWidget(m_parts.flowTab);
        // The tab has already changed by now, so a false result can still leave the flow tab in
        // front.
        return m_parts.selection
               && m_parts.selection->selectElement(QByteArray::fromStdString(id),
                                                   QByteArray::fromStdString(target));
    }
    if (place == LintPlace::Synonym) {
        showSynonymReferences(QString::fromStdString(id));
        return true;
    }
    if ((place != LintPlace::KbClass && place != LintPlace::KbPrompt) || !m_parts.kbModel)
        return false;
    // A prompt is shown where it first comes: under the all-items row, which lists every one.
    const KBRootItemInfo *root = m_parts.kbModel->root();
    const QString wanted = QString::fromStdString(id);
    QModelIndex found;
    // Top rows are classes and their children prompts. The search stops at the first hit, and
    // without a root it finds nothing.
    for (int r = 0; root && r < root->childCount() && !found.isValid(); ++r) {
        const KBItemInfo *row = root->child(r);
        if (place == LintPlace::KbClass) {
            // An empty id names no class, so it must not match a row whose own id is empty.
            if (row->id() == wanted && !wanted.isEmpty())
                found = m_parts.kbModel->index(r, 0);
            continue;
        }
        for (int k = 0; k < row->childCount(); ++k) {
            if (row->child(k)->id() == wanted) {
                // A prompt's index needs its row's index as parent: the third prompt under the
                // first row is index(2, 0, index(0, 0)).
                found = m_parts.kbModel->index(k, 0, m_parts.kbModel->index(r, 0));
                break;
            }
        }
    }
    // Decided before the tab changes, so a failed search in the knowledge base leaves the user
    // where they were.
    if (!found.isValid())
        return false;
    if (m_parts.tabs && m_parts.kbTab)
        m_parts.tabs->setCurrentWidget(m_parts.kbTab);
    if (m_parts.kbView) {
        // A prompt in a closed row could not be scrolled to, so its row is opened first. A class
        // has no parent row, and expanding the invalid index does nothing.
        m_parts.kbView->expand(found.parent());
        m_parts.kbView->setCurrentIndex(found);
        m_parts.kbView->scrollTo(found);
        m_parts.kbView->setFocus(Qt::OtherFocusReason);
    }
    return true;
}
