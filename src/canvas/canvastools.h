#pragma once
// The canvas's ways about a big flow, wired onto the flow tab: the scene rectangle that follows
// the items, the zoom commands, the overview, the automatic layout and the picture export, with
// their toolbar entries.

#include <QObject>

class CanvasNavigator;
class LayoutRunner;
class OverviewPanel;
class QAction;
class QComboBox;
class QGraphicsView;
class QToolBar;
class QWidget;
class DiagramScene;
class SceneBoundsKeeper;

class CanvasTools : public QObject
{
    Q_OBJECT

public:
    // None of the arguments is owned. The commands go after zoomBox on toolBar; the shortcuts
    // work within flowTab.
    CanvasTools(DiagramScene *scene, QGraphicsView *view, QToolBar *toolBar, QComboBox *zoomBox,
                QWidget *flowTab, QObject *parent = nullptr);

    CanvasNavigator *navigator() const { return m_navigator; }
    SceneBoundsKeeper *boundsKeeper() const { return m_bounds; }
    QAction *exportAction() const { return m_exportAction; }
    QAction *layoutAction() const { return m_layoutAction; }
    QAction *overviewAction() const { return m_overviewAction; }
    LayoutRunner *layoutRunner() const { return m_layout; }
    OverviewPanel *overview() const { return m_overview; }

public slots:
    // Something the nodes' moves do not show changed (nodes or links deleted): the overview
    // follows.
    void flowChanged();
    // "导出…": asks what to export and where (through the prompts), then writes the picture.
    void exportPicture();

private:
    DiagramScene *m_scene = nullptr; // not owned
    QGraphicsView *m_view = nullptr; // not owned
    CanvasNavigator *m_navigator = nullptr;
    SceneBoundsKeeper *m_bounds = nullptr;
    QAction *m_exportAction = nullptr;
    QAction *m_layoutAction = nullptr;
    QAction *m_overviewAction = nullptr;
    LayoutRunner *m_layout = nullptr;
    OverviewPanel *m_overview = nullptr; // owned by the view
};
