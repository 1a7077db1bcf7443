#include "findings/checkpanels.h"

#include "findings/findingspanel.h"
#include "findings/flowselection.h"
#include "findings/simulatorpanel.h"

#include "diagram/diagramscene.h"

#include <QAbstractItemDelegate>
#include <QCoreApplication>
#include <QGraphicsView>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeView>

CheckPanels attachCheckPanels(QSplitter *splitter, DiagramScene *scene, QGraphicsView *view,
                              QTreeView *propertyView)
{
    CheckPanels p;
    p.tabs = new QTabWidget(splitter);
    p.tabs->setObjectName(QStringLiteral("tabWidget_check"));
    splitter->addWidget(p.tabs);
    p.findings = new FindingsPanel(p.tabs);
    p.simulator = new SimulatorPanel(p.tabs);
    p.tabs->addTab(p.findings, QCoreApplication::translate("CheckPanels", "检查"));
    p.tabs->addTab(p.simulator, QCoreApplication::translate("CheckPanels", "模拟"));

    FindingsPanel *findings = p.findings;
    // The panel follows the document's change notices itself.
    QObject::connect(findings, &FindingsPanel::findingActivated, findings,
                     [scene, view, propertyView](const LintFinding &f) {
                         if (f.place == LintPlace::Node || f.place == LintPlace::Link)
                             selectFlowElement(scene, view, propertyView,
                                               QString::fromStdString(f.id),
                                               QString::fromStdString(f.target));
                     });
    QObject::connect(p.simulator, &SimulatorPanel::nodeEntered, p.simulator,
                     [scene, view, propertyView](const QString &id) {
                         selectFlowElement(scene, view, propertyView, id);
                     });
    findings->scheduleRefresh();
    return p;
}
