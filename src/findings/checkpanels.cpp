#include "findings/checkpanels.h"

#include "findings/findingspanel.h"
#include "findings/simulatorpanel.h"

#include "diagram/elementselection.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSplitter>
#include <QTabWidget>

CheckPanels attachCheckPanels(QSplitter *splitter, ElementSelection *selection)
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
    const QPointer<ElementSelection> select(selection);
    // The panel follows the document's change notices itself. Ids are the members' names, the
    // bytes the checks and the run report them in.
    QObject::connect(findings, &FindingsPanel::findingActivated, findings,
                     [select](const LintFinding &f) {
                         if (select && (f.place == LintPlace::Node || f.place == LintPlace::Link))
                             select->selectElement(QByteArray::fromStdString(f.id),
                                                   QByteArray::fromStdString(f.target));
                     });
    QObject::connect(p.simulator, &SimulatorPanel::nodeEntered, p.simulator,
                     [select](const QString &id) {
                         if (select)
                             select->selectElement(id.toUtf8());
                     });
    findings->scheduleRefresh();
    return p;
}
