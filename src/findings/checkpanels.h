#pragma once
// The two panels that check a script, in tabs beside the property tree: the findings ("检查")
// and the offline run ("模拟"), wired to the canvas.

class DiagramScene;
class FindingsPanel;
class QGraphicsView;
class QSplitter;
class QTabWidget;
class QTreeView;
class SimulatorPanel;

struct CheckPanels
{
    QTabWidget *tabs = nullptr; // owned by the splitter
    FindingsPanel *findings = nullptr;
    SimulatorPanel *simulator = nullptr;
};

// Puts the tabs at the end of splitter. A change of the scene or a committed property edit
// schedules a check; a picked finding of a node or link, and each node the run enters, is
// selected and centred. view and propertyView may be null.
CheckPanels attachCheckPanels(QSplitter *splitter, DiagramScene *scene, QGraphicsView *view,
                              QTreeView *propertyView);
