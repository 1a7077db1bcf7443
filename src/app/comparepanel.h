#pragma once
// The list beside the property tree that shows how the open script differs from a file, every
// difference talvane-cli diff shows, and the marks on the canvas that go with it: added and
// changed nodes and links take a colour until the marks are cleared; removed ones, which the
// canvas cannot show, are in the list only. A click on a node or link selects it, centred, with
// its properties shown; a click on anything else asks for it to be shown (elementRequested).

#include "diff/comparemarks.h"

#include <QColor>
#include <QWidget>

#include <vector>

class DiagramScene;
class ElementSelection;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QToolButton;

class ComparePanel : public QWidget
{
    Q_OBJECT

public:
    // selection is not owned and must outlive the panel's use; the marks go on its scene.
    explicit ComparePanel(ElementSelection *selection, QWidget *parent = nullptr);

    // Shows the entries (the comparison with the file named fileName) and marks the canvas;
    // earlier marks go first.
    void showMarks(const std::vector<comparemarks::Entry> &entries, const QString &fileName);
    // Takes the marks off the canvas, empties the list and hides the panel.
    void clearMarks();

    QListWidget *list() const { return m_list; }
    QToolButton *clearButton() const { return m_clear; }
    // The canvas colours: a node's fill and a link's line; removed entries are grey in the list.
    static QColor nodeColor(comparemarks::Mark mark);
    static QColor linkColor(comparemarks::Mark mark);
    // The list text of an entry, "新增 节点 F3", "修改 连线 F1-F2: priority",
    // "新增 知识库问题 P2", "修改 全局配置: ttsurl".
    static QString entryText(const comparemarks::Entry &entry);

signals:
    // A click on an entry that is no node or link (a knowledge-base class or prompt, an intent
    // category, a settings section): whoever shows those shows it.
    void elementRequested(const comparemarks::Entry &entry);

private:
    void select(QListWidgetItem *item);

    std::vector<comparemarks::Entry> m_entries; // the list's, row by row

    ElementSelection *m_selection = nullptr; // not owned
    DiagramScene *m_scene = nullptr;         // not owned; the selection's
    QLabel *m_title = nullptr;
    QListWidget *m_list = nullptr;
    QToolButton *m_clear = nullptr;
};
