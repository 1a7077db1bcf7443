#pragma once
// The window's commands that look across the whole script: replace (Ctrl+H, beside the find
// box) and "查找引用" (in the node menu and on a knowledge-base class), with the windows that
// list their results, and showing an element of either list in its tab. A replace ends as one
// undo step of the edit history.

#include "lint/lint.h"

#include <QObject>
#include <QString>

#include <string>

class EditHistory;
class ElementSelection;
class FindBar;
class KBItemModel;
class QAction;
class QMenu;
class QTabWidget;
class QToolBar;
class QTreeView;
class QWidget;
class ReferenceListDialog;
class ReplaceDialog;
struct ScriptReference;

class ScriptSearch : public QObject
{
    Q_OBJECT

public:
    struct Parts
    {
        QWidget *window = nullptr; // the dialogs' parent; the replace key works anywhere in it
        ElementSelection *selection = nullptr;
        QTabWidget *tabs = nullptr; // the flow tab and the knowledge-base tab
        QWidget *flowTab = nullptr;
        QWidget *kbTab = nullptr;
        QTreeView *kbView = nullptr;
        KBItemModel *kbModel = nullptr;
        EditHistory *history = nullptr;
        FindBar *findBar = nullptr;  // its text starts the replace
        QToolBar *toolBar = nullptr; // the replace command goes in before the action before
        QAction *before = nullptr;
        QMenu *itemMenu = nullptr; // the canvas's node menu
    };
    // None of the parts is owned; each must outlive this object.
    explicit ScriptSearch(const Parts &parts, QObject *parent = nullptr);

    QAction *replaceAction() const { return m_replaceAction; }
    QAction *referencesAction() const { return m_referencesAction; }
    // Null until first opened.
    ReplaceDialog *replaceDialog() const { return m_replaceDialog; }
    ReferenceListDialog *referenceList() const { return m_referenceList; }

    // Opens the replace window with the find box's text.
    void openReplace();
    // Lists what names the node (its id as a flow and, for a global node, as a global flow).
    void showNodeReferences(const QByteArray &nodeId);
    void showClassReferences(const QString &classId);
    void showSynonymReferences(const QString &group);
    // Shows the element in its tab: a node or link selected on the canvas, a class or prompt
    // made current in the knowledge-base tree. A synonym group has no tab (its words are edited
    // in the global configuration, a modal dialog): it is shown as the list of its references,
    // titled with its name. False when there is no such element.
    bool showElement(LintPlace place, const std::string &id, const std::string &target);

private:
    void showReferences(const QString &title, const std::vector<ScriptReference> &refs);

    Parts m_parts;
    QAction *m_replaceAction = nullptr;             // owned through the QObject parent
    QAction *m_referencesAction = nullptr;          // owned through the QObject parent
    ReplaceDialog *m_replaceDialog = nullptr;       // owned by the window
    ReferenceListDialog *m_referenceList = nullptr; // owned by the window
};
