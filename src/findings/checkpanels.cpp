/*
 * Builds the tab widget holding the findings and simulation panels, adds it to the given splitter,
 * and connects the panels to the canvas selection. Picked findings, nodes entered by the simulator
 * and picked cases all become selections on the canvas. In the other direction, the selected node
 * can become the simulator's new start, while untaken links go to the scene. The panels do not
 * reach the canvas themselves; the lambdas here carry everything between them. Qt's parent chain
 * owns the widgets.
 */
#include "findings/checkpanels.h"

#include "findings/casespanel.h"
#include "findings/findingspanel.h"
#include "findings/simulatorpanel.h"

#include "base/prompts.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/elementselection.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSplitter>
#include <QTabWidget>

CheckPanels attachCheckPanels(QSplitter *splitter, ElementSelection *selection,
                              std::function<QString()> scriptPath)
{
    CheckPanels p;
    p.tabs = new QTabWidget(splitter);
    p.tabs->setObjectName(QStringLiteral("tabWidget_check"));
    splitter->addWidget(p.tabs);
    p.findings = new FindingsPanel(p.tabs);
    // The run above, its saved conversations below.
    auto *simulation = new QSplitter(Qt::Vertical, p.tabs);
    simulation->setObjectName(QStringLiteral("splitter_simulation"));
    // Created before the cases panel, whose constructor takes it as the source of the run to save.
    p.simulator = new SimulatorPanel(simulation);
    p.cases = new CasesPanel(p.simulator, simulation);
    p.cases->setScriptPathSource(std::move(scriptPath));
    simulation->addWidget(p.simulator);
    simulation->addWidget(p.cases);
    // The indexes follow the order of the addWidget calls: 0 is the simulator, 1 the cases,
    // sharing the height about 3 to 2.
    simulation->setStretchFactor(0, 3);
    simulation->setStretchFactor(1, 2);
    p.tabs->addTab(p.findings, QCoreApplication::translate("CheckPanels", "检查"));
    p.tabs->addTab(simulation, QCoreApplication::translate("CheckPanels", "模拟"));

    FindingsPanel *findings = p.findings;
    // Each lambda captures this guarded pointer by value. It turns null if the selection is
    // destroyed before the panels, and the handlers then skip the canvas.
    const QPointer<ElementSelection> select(selection);
    // The panel follows the document's change notices itself. Ids are the members' names, the
    // bytes the checks and the run report them in.
    QObject::connect(findings, &FindingsPanel::findingActivated, findings,
                     [select](const LintFinding &f) {
                         // Findings placed anywhere other than a node or a link leave the
                         // selection as it is.
                         if (select && (f.place == LintPlace::Node || f.place == LintPlace::Link))
                             select->selectElement(QByteArray::fromStdString(f.id),
                                                   QByteArray::fromStdString(f.target));
                     });
    QObject::connect(p.simulator, &SimulatorPanel::nodeEntered, p.simulator,
                     [select](const QString &id) {
                         if (select)
                             select->selectElement(id.toUtf8());
                     });
    QObject::connect(p.cases, &CasesPanel::nodePicked, p.cases, [select](const QByteArray &id) {
        if (select)
            select->selectElement(id);
    });
    SimulatorPanel *simulator = p.simulator;
    QObject::connect(p.cases, &CasesPanel::startHereRequested, p.cases, [select, simulator] {
        // The cast gives null both for no current item and for one of another kind, such as a
        // link, so those cases and a vanished selection all end in the same warning.
        const auto *node = select ? qgraphicsitem_cast<DiagramItem *>(select->current()) : nullptr;
        if (node == nullptr) {
            Prompts::current().warning(simulator, QStringLiteral("模拟"),
                                       QStringLiteral("请先在流程图上选中一个节点"));
            return;
        }
        simulator->restartAt(QString::fromUtf8(node->entryName()));
    });
    QObject::connect(p.cases, &CasesPanel::untakenLinksChanged, p.cases,
                     [select](const QVector<QPair<QByteArray, QByteArray>> &links) {
                         // An empty list arrives here too, when the marks are cleared.
                         if (select && select->scene())
                             select->scene()->setUntakenLinks(links);
                     });
    // Asks for the first refresh once the connections are in place.
    findings->scheduleRefresh();
    return p;
}
