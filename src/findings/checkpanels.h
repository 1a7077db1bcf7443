#pragma once
// The two panels that check a script, in tabs beside the property tree: the findings ("检查")
// and the offline run ("模拟"), wired to the canvas.

#include <QString>

#include <functional>

class CasesPanel;
class ElementSelection;
class FindingsPanel;
class QSplitter;
class QTabWidget;
class SimulatorPanel;

struct CheckPanels
{
    QTabWidget *tabs = nullptr; // owned by the splitter
    FindingsPanel *findings = nullptr;
    SimulatorPanel *simulator = nullptr;
    CasesPanel *cases = nullptr; // below the simulator, in its tab
};

// Puts the tabs at the end of splitter. A change of the scene or a committed property edit
// schedules a check; a picked finding of a node or link, and each node the run enters, is
// selected through selection (not owned; it may be null), which centres it and shows its
// properties. scriptPath gives where the open script lies (empty: not saved yet), for its case
// file; the coverage of the saved conversations is drawn on the selection's canvas.
CheckPanels attachCheckPanels(QSplitter *splitter, ElementSelection *selection,
                              std::function<QString()> scriptPath = {});
