/*
 * Builds the canvas commands, puts them on the toolbar and connects them to the helpers that do
 * the work. The constructor finds the place after the zoom box and inserts fit, export, layout and
 * overview there in turn. Afterwards control comes through signals: a finished layout enables its
 * command again and may refit the scene bounds, and the overview's visibility follows its action.
 * flowChanged passes the owner's notice on to the overview, and exportPicture leads from the
 * options to the file name to the export.
 */
#include "canvas/canvastools.h"

#include "base/prompts.h"
#include "canvas/canvasnavigator.h"
#include "canvas/exportdialog.h"
#include "canvas/flowexport.h"
#include "canvas/layoutrunner.h"
#include "canvas/overviewpanel.h"
#include "canvas/sceneboundskeeper.h"
#include "diagram/diagramscene.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGraphicsView>
#include <QToolBar>

CanvasTools::CanvasTools(DiagramScene *scene, QGraphicsView *view, QToolBar *toolBar,
                         QComboBox *zoomBox, QWidget *flowTab, QObject *parent)
    : QObject(parent), m_scene(scene), m_view(view)
{
    m_bounds = new SceneBoundsKeeper(scene, this);
    m_navigator = new CanvasNavigator(view, zoomBox, flowTab, this);

    // The canvas commands right after the zoom box, before the node types; the item commands close
    // the toolbar.
    QAction *before = nullptr;
    // The zoom box sits on the toolbar through an action of its own, so it is found by comparing
    // widgets. From "box, A, B" before is A, and inserting each command before A keeps them in the
    // order of insertion. If the box is last or absent, before stays null and insertAction
    // appends.
    const QList<QAction *> actions = toolBar->actions();
    for (int i = 0; i < actions.size(); ++i) {
        if (toolBar->widgetForAction(actions.at(i)) == zoomBox && i + 1 < actions.size())
            before = actions.at(i + 1);
    }
    toolBar->insertAction(before, m_navigator->fitAction());
    // The toolbar makes the button when the action is inserted, so it can be named only after
    // that.
    if (QWidget *button = toolBar->widgetForAction(m_navigator->fitAction()))
        button->setObjectName(QStringLiteral("toolButton_fit"));

    m_exportAction = new QAction(tr("导出…"), this);
    m_exportAction->setObjectName(QStringLiteral("action_export"));
    m_exportAction->setStatusTip(tr("把流程图导出为SVG或PNG图片"));
    connect(m_exportAction, &QAction::triggered, this, &CanvasTools::exportPicture);
    toolBar->insertAction(before, m_exportAction);

    m_layout = new LayoutRunner(scene, view, this);
    m_layoutAction = new QAction(tr("自动布局"), this);
    m_layoutAction->setObjectName(QStringLiteral("action_autolayout"));
    m_layoutAction->setStatusTip(tr("把所选节点（未选时全部节点）从开始节点起自上而下排列"));
    connect(m_layoutAction, &QAction::triggered, this, [this] {
        // The command is disabled only if start reports that a run began, because it is finished
        // that enables it again.
        if (m_layout->start())
            m_layoutAction->setEnabled(false);
    });
    connect(m_layout, &LayoutRunner::finished, this, [this](int moved) {
        m_layoutAction->setEnabled(true);
        if (moved > 0)
            m_bounds->refit();
    });
    toolBar->insertAction(before, m_layoutAction);

    m_overview = new OverviewPanel(view);
    m_overviewAction = new QAction(tr("概览"), this);
    m_overviewAction->setObjectName(QStringLiteral("action_overview"));
    m_overviewAction->setStatusTip(tr("显示或隐藏整个流程的概览"));
    m_overviewAction->setCheckable(true);
    // Checked before toggled is connected, so this initial state does not call setVisible.
    m_overviewAction->setChecked(true);
    connect(m_overviewAction, &QAction::toggled, m_overview, &QWidget::setVisible);
    // The panel's own request goes through the action, whose toggled signal then hides the panel;
    // hiding it directly would leave the button checked.
    connect(m_overview, &OverviewPanel::hideRequested, m_overviewAction,
            [this] { m_overviewAction->setChecked(false); });
    toolBar->insertAction(before, m_overviewAction);
}

void CanvasTools::flowChanged()
{
    m_overview->flowChanged();
}

void CanvasTools::exportPicture()
{
    // The dialog lives until the end of the function, since its scale and selection choice are
    // read after it has closed.
    ExportDialog dialog(m_view);
    dialog.setSelectionAvailable(!m_scene->selectedItems().isEmpty());
    if (Prompts::current().exec(&dialog) != QDialog::Accepted)
        return;
    QString path = Prompts::current().saveFile(m_view, tr("导出流程图"), QStringLiteral("."),
                                               QStringLiteral("SVG (*.svg);;PNG (*.png)"));
    if (path.isEmpty())
        return;
    flowexport::Format format;
    // A path whose format is not recognised becomes an SVG: if "flow" is refused, the file is
    // "flow.svg".
    if (!flowexport::formatForPath(path, &format))
        path += QStringLiteral(".svg");
    const QString error =
        flowexport::exportFlow(m_scene, path, dialog.scale(), dialog.selectionOnly());
    // An empty text means success, which is not announced.
    if (!error.isEmpty())
        Prompts::current().warning(m_view, QString(), error);
}
