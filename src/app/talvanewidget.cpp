#include "app/talvanewidget.h"
#include "ui_talvanewidget.h"

#include "app/canvaskeyboard.h"
#include "app/canvastips.h"
#include "app/comparedelement.h"
#include "app/comparepanel.h"
#include "app/edithistory.h"
#include "app/findbar.h"
#include "app/flowclipboard.h"
#include "app/profilefields.h"
#include "app/profileupload.h"
#include "app/recoveryautosave.h"
#include "app/scriptsearch.h"
#include "app/serveractions.h"
#include "app/talvaneapp.h"
#include "app/uploadhistorypanel.h"
#include "app/windowstate.h"
#include "app/windowtitle.h"
#include "base/documentaccess.h"
#include "base/prompts.h"
#include "base/scriptdocument.h"
#include "base/serverops.h"
#include "base/serversettings.h"
#include "base/uploadhistory.h"
#include "canvas/canvasnavigator.h"
#include "canvas/canvastools.h"
#include "canvas/layoutrunner.h"
#include "canvas/overviewpanel.h"
#include "config/globalconfigdlg.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/elementselection.h"
#include "dialogs/about.h"
#include "diff/comparemarks.h"
#include "findings/checkpanels.h"
#include "findings/findingsmodel.h"
#include "findings/findingspanel.h"
#include "findings/uploadcheck.h"
#include "kb/kbcontextmenu.h"
#include "kb/kbiteminfo.h"
#include "kb/kbitemmodel.h"
#include "model/entrytext.h"
#include "model/flowdoc.h"
#include "model/json.h"
#include "model/replacefile.h"
#include "properties/checkboxdelegate.h"
#include "properties/dynamiceditdelegate.h"
#include "properties/listeditdelegate.h"
#include "secret/secret.h"
#include "voicefiles/listen.h"
#include "voicefiles/promptpanel.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUndoStack>

#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <cmath>
#include <string>

namespace {

// Pointer-button ids are the scene modes they select.
constexpr int kPointerId = DiagramScene::MoveItems;
constexpr int kLinePointerId = DiagramScene::InsertLink;

// The address and the extension are typed or pasted with stray blanks around them, which the
// server would take as part of the value.
QString fieldText(const QLineEdit *field)
{
    return field->text().trimmed();
}

// A server field the request cannot go without: when it is empty it takes the focus, so the user
// sees what is missing, and the request is not sent.
bool filledIn(QLineEdit *field)
{
    if (!fieldText(field).isEmpty())
        return true;
    field->setFocus(Qt::OtherFocusReason);
    return false;
}

// The folder of the open script, where its voice files are; empty for a script never saved.
QString scriptFolder()
{
    TalvaneApp *app = TalvaneApp::instance();
    const QString path = app ? app->session().filePath() : QString();
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

// The editor's top level is a window to assistive technology; as a plain widget it would be a
// "filler" with no title.
QAccessibleInterface *windowInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String("TalvaneWidget") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

// A tool tip that names the tool's key: "复制 (Ctrl+C)".
QString withKey(const QString &tip, const QKeySequence &key)
{
    return QStringLiteral("%1 (%2)").arg(tip, key.toString(QKeySequence::NativeText));
}

// A button of a group, which the Tab key passes over: its own key reaches it, and its accessible
// interface announces the key.
void giveKey(QAbstractButton *button, const QKeySequence &key, const QString &tip)
{
    button->setShortcut(key);
    button->setToolTip(withKey(tip, key));
}

// The entry's list under name as texts; empty for a null entry.
QStringList stringListOf(const JsonObject *entry, const char *name)
{
    QStringList out;
    for (const std::string &e : entryTextList(entry, name))
        out << QString::fromStdString(e);
    return out;
}

} // namespace

namespace {
// The knowledge-base rows whose texts set the columns' widths.
constexpr int kKbWidthRows = 100;
} // namespace

TalvaneWidget::TalvaneWidget(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::talvanewidgetClass>())
{
    m_ui->setupUi(this);
    loadServerFields();

    QHeaderView *kbHeader = m_ui->treeView_kb->header();
    kbHeader->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The widths follow the rows on screen and just beyond: measuring Qt's default thousand rows
    // after every edit costs a large knowledge base tens of milliseconds per keystroke.
    kbHeader->setResizeContentsPrecision(kKbWidthRows);
    kbHeader->setStretchLastSection(false);
    // Built before the scene, so a new script holds "kb" ahead of "flow".
    m_kbModel = new KBItemModel(this);
    QTreeView *kbView = m_ui->treeView_kb;
    kbView->setModel(m_kbModel);
    kbView->setItemDelegateForColumn(1, new ListEditDelegate(true, false, kbView));
    kbView->setItemDelegateForColumn(2, new ListEditDelegate(false, false, kbView));
    kbView->setItemDelegateForColumn(3, new ListEditDelegate(false, true, kbView));
    for (int column : {4, 9, 10})
        kbView->setItemDelegateForColumn(column, new CheckBoxDelegate(kbView));
    kbView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ui->treeView_kb, &QWidget::customContextMenuRequested, this,
            &TalvaneWidget::showPromptContextMenu);

    buildFlowToolBar();

    QHeaderView *attrHeader = m_ui->treeView_flowattr->header();
    attrHeader->setSectionResizeMode(QHeaderView::ResizeToContents);
    attrHeader->setStretchLastSection(true);
    auto *delegate = new DynamicEditDelegate(m_ui->treeView_flowattr);
    m_ui->treeView_flowattr->setItemDelegateForColumn(1, delegate);

    m_itemMenu = new QMenu(this);
    m_itemMenu->addAction(m_deleteAction);
    m_itemMenu->addSeparator();
    m_itemMenu->addAction(m_toFrontAction);
    m_itemMenu->addAction(m_sendBackAction);

    m_scene = new DiagramScene(m_itemMenu, this);
    m_ui->graphicsView_flow->setScene(m_scene);
    m_selection =
        new ElementSelection(m_scene, m_ui->graphicsView_flow, m_ui->treeView_flowattr, this);
    m_canvasTools = new CanvasTools(m_scene, m_ui->graphicsView_flow, m_toolBar, m_zoomBox,
                                    m_ui->tab_flow, this);
    connect(m_scene, &DiagramScene::itemInserted, this, &TalvaneWidget::itemInserted);
    connect(m_scene, &DiagramScene::textInserted, this, [this] {
        m_pointerModeGroup->button(kPointerId)->setChecked(true);
        applySceneMode(kPointerId);
    });
    m_findings = attachCheckPanels(m_ui->splitter, m_selection, [] {
                     TalvaneApp *app = TalvaneApp::instance();
                     return app ? app->session().filePath() : QString();
                 }).findings;
    m_findings->setVoiceFolderSource([] { return scriptFolder(); });

    m_comparePanel = new ComparePanel(m_selection, m_ui->splitter);
    m_ui->splitter->addWidget(m_comparePanel);
    m_compareButton = new QToolButton(this);
    m_compareButton->setObjectName(QStringLiteral("toolButton_compare"));
    m_compareButton->setText(tr("与文件比较…"));
    m_ui->horizontalLayout->insertWidget(
        m_ui->horizontalLayout->indexOf(m_ui->toolButton_about) + 1, m_compareButton);
    connect(m_compareButton, &QToolButton::clicked, this, &TalvaneWidget::onCompareWithFile);
    connect(m_comparePanel, &ComparePanel::elementRequested, this,
            [this](const comparemarks::Entry &entry) {
                if (showInKnowledgeBase(entry, m_ui->tabWidget, m_ui->tab_kb, m_ui->treeView_kb,
                                        m_kbModel)
                    || entry.mark == comparemarks::Mark::Removed)
                    return;
                // As "全局配置" opens it, on the page of the thing clicked; a member of the
                // document that no page shows opens nothing.
                GlobalConfigDlg dialog;
                if (showInGlobalConfig(entry, &dialog) != nullptr)
                    Prompts::current().exec(&dialog);
            });
    m_uploadsButton = new QToolButton(this);
    m_uploadsButton->setObjectName(QStringLiteral("toolButton_uploads"));
    m_uploadsButton->setText(tr("上传记录"));
    m_ui->horizontalLayout->insertWidget(m_ui->horizontalLayout->indexOf(m_compareButton) + 1,
                                         m_uploadsButton);
    connect(m_uploadsButton, &QToolButton::clicked, this, &TalvaneWidget::onShowUploads);
    m_uploadsPanel = new UploadHistoryPanel(this);
    m_uploadsPanel->hide();
    connect(m_uploadsPanel, &UploadHistoryPanel::compareRequested, this,
            &TalvaneWidget::onCompareWithUpload);
    connect(m_uploadsPanel, &UploadHistoryPanel::reuploadRequested, this,
            &TalvaneWidget::onReupload);

    setUpCanvasHandling();
    setUpPromptPanel();

    connect(m_ui->toolButton_global_config, &QToolButton::clicked, this,
            &TalvaneWidget::onGlobalConfig);
    connect(m_ui->toolButton_save, &QToolButton::clicked, this, &TalvaneWidget::onSave);
    connect(m_ui->toolButton_saveas, &QToolButton::clicked, this, &TalvaneWidget::onSaveAs);
    connect(m_ui->toolButton_about, &QToolButton::clicked, this, &TalvaneWidget::onAbout);
    connect(m_ui->pushButton_upload, &QPushButton::clicked, this, &TalvaneWidget::onUpload);
    connect(m_ui->pushButton, &QPushButton::clicked, this, &TalvaneWidget::onCall);

    connectEditHistory();

    m_startNodeTimer = new QTimer(this);
    m_startNodeTimer->setSingleShot(true);
    connect(m_startNodeTimer, &QTimer::timeout, this, &TalvaneWidget::placeStartNode);
    m_startNodeTimer->start(kStartNodeDelayMs);

    m_productTitle = windowTitle() + QLatin1Char(' ') + QCoreApplication::applicationVersion();
    setUpFileCommands();
    setUpKeyboardOrder();
    restoreWindowState();
}

void TalvaneWidget::restoreWindowState()
{
    // Room for a full address with its port ("http://" is added when missing).
    const QFontMetrics metrics(m_ui->lineEdit_addr->font());
    m_ui->lineEdit_addr->setMinimumWidth(
        metrics.horizontalAdvance(QStringLiteral("255.255.255.255:65535")) + 12);
    m_ui->lineEdit_exten->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("00000000"))
                                          + 12);
    // The name column can be widened by hand and keeps its width; it starts wide enough for the
    // longer property names. Every node or link brings its own model, which resets the header.
    const WindowState state = WindowState::load();
    m_nameColumnWidth =
        state.nameColumnOr(QFontMetrics(m_ui->treeView_flowattr->font())
                               .horizontalAdvance(QStringLiteral("中文字符中文字符中文"))
                           + 24);
    QHeaderView *attrHeader = m_ui->treeView_flowattr->header();
    connect(attrHeader, &QHeaderView::sectionCountChanged, this, [this, attrHeader](int, int n) {
        if (n <= 0)
            return;
        attrHeader->setSectionResizeMode(0, QHeaderView::Interactive);
        attrHeader->resizeSection(0, m_nameColumnWidth);
    });
    connect(attrHeader, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (section == 0 && size > 0)
            m_nameColumnWidth = size;
    });
    // The zoom and the overview as the window was left; the first start keeps the display's zoom.
    if (state.zoom > 0)
        m_canvasTools->navigator()->setZoom(state.zoomOr(currentDisplayScale()));
    m_canvasTools->overview()->setCorner(
        OverviewPanel::cornerFromName(state.overviewCorner, m_canvasTools->overview()->corner()));
    m_canvasTools->overviewAction()->setChecked(state.overviewShown);
    if (!state.applyTo(this, m_ui->splitter)) {
        // The first start: the form's size, widened to what the top row needs.
        resize(qMax(width(), minimumSizeHint().width()), height());
    }
}

void TalvaneWidget::setUpCanvasHandling()
{
    QGraphicsView *view = m_ui->graphicsView_flow;
    view->setDragMode(QGraphicsView::RubberBandDrag);
    m_pointerAction = new QAction(this);
    m_pointerAction->setShortcut(QKeySequence(Qt::Key_Escape));
    m_pointerAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    view->addAction(m_pointerAction);
    connect(m_pointerAction, &QAction::triggered, this, &TalvaneWidget::returnToPointer);
    connect(m_scene, &DiagramScene::linkRefused, this,
            [view](const QString &reason, const QPointF &at) {
                QToolTip::showText(view->viewport()->mapToGlobal(view->mapFromScene(at)), reason,
                                   view->viewport());
            });
    view->viewport()->installEventFilter(this);
}

void TalvaneWidget::applySceneMode(int mode)
{
    m_scene->setMode(static_cast<DiagramScene::Mode>(mode));
    // Dragging on the empty canvas selects in the pointer mode; in the other modes it places or
    // draws.
    m_ui->graphicsView_flow->setDragMode(
        mode == DiagramScene::MoveItems ? QGraphicsView::RubberBandDrag : QGraphicsView::NoDrag);
}

void TalvaneWidget::returnToPointer()
{
    m_scene->cancelPendingLink();
    for (QAbstractButton *button : m_nodeTypeGroup->buttons())
        button->setChecked(false);
    m_pointerModeGroup->button(kPointerId)->setChecked(true);
    applySceneMode(kPointerId);
}

bool TalvaneWidget::canvasToolTip(QHelpEvent *event)
{
    QGraphicsView *view = m_ui->graphicsView_flow;
    for (QGraphicsItem *item : view->items(event->pos())) {
        if (item->type() != DiagramItem::Type)
            continue;
        const auto *node = qgraphicsitem_cast<DiagramItem *>(item);
        QString tip = nodeToolTip(node->nodeId(), DiagramItem::labelOf(node->diagramType()),
                                  node->description());
        const QStringList prompts = stringListOf(
            flowNode(flowSection(currentDocumentRoot()), node->entryName().constData()),
            "playbacks");
        tip += promptLengthLine(voiceFilesSeconds(prompts));
        QToolTip::showText(event->globalPos(), tip, view->viewport());
        return true;
    }
    // Over the empty canvas: the keys that edit the flow.
    QToolTip::showText(event->globalPos(), view->accessibleDescription(), view->viewport());
    return true;
}

void TalvaneWidget::setUpPromptPanel()
{
    m_promptPanel = new PromptPanel(m_ui->tabWidget);
    m_promptPanel->setObjectName(QStringLiteral("tab_prompts"));
    m_ui->tabWidget->insertTab(m_ui->tabWidget->indexOf(m_ui->tab_kb) + 1, m_promptPanel,
                               tr("声音"));
    m_promptPanel->followDocument(currentDocument());
    connect(m_promptPanel, &PromptPanel::elementActivated, this,
            [this](bool kb, const QString &id) {
                if (!kb) {
                    m_ui->tabWidget->setCurrentWidget(m_ui->tab_flow);
                    m_selection->selectElement(id.toUtf8());
                    return;
                }
                // The prompt's row under "所有" (all items), which lists every prompt.
                const QModelIndex all = m_kbModel->index(0, 0);
                for (int r = 0; r < m_kbModel->rowCount(all); ++r) {
                    const QModelIndex row = m_kbModel->index(r, 0, all);
                    const auto *item = static_cast<const KBItemInfo *>(row.internalPointer());
                    if (item && item->id() == id) {
                        m_ui->tabWidget->setCurrentWidget(m_ui->tab_kb);
                        m_ui->treeView_kb->setCurrentIndex(row);
                        m_ui->treeView_kb->scrollTo(row);
                        return;
                    }
                }
            });
}

void TalvaneWidget::setUpFileCommands()
{
    m_ui->toolButton_save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_ui->toolButton_saveas->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    m_ui->toolButton_save->setToolTip(tr("保存 (Ctrl+S)"));
    m_ui->toolButton_saveas->setToolTip(tr("另存为 (Ctrl+Shift+S)"));

    // The document's owner says when the script comes to differ from the saved text and when it
    // is back to it (a save, or undoing back to the saved step).
    if (TalvaneApp *app = TalvaneApp::instance())
        connect(&app->session().document(), &ScriptDocument::modifiedChanged, this,
                &TalvaneWidget::refreshTitle);
    qApp->installEventFilter(this);
    refreshTitle();
}

void TalvaneWidget::refreshTitle()
{
    TalvaneApp *app = TalvaneApp::instance();
    setWindowTitle(editorWindowTitle(app ? app->session().filePath() : QString(), m_productTitle));
    setWindowModified(app && app->session().isModified());
}

bool TalvaneWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (m_closing && event->type() == QEvent::WindowDeactivate
        && watched == m_ui->graphicsView_flow->viewport())
        return true;
    if (event->type() == QEvent::ToolTip && watched == m_ui->graphicsView_flow->viewport()
        && canvasToolTip(static_cast<QHelpEvent *>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

TalvaneWidget::~TalvaneWidget()
{
    // The property view may show the model of one of the scene's items, which goes with it:
    // delete the scene while the form's widgets still exist.
    // The main loop can also end without a close event (a quit from the session manager at
    // logout); without the lock the teardown below would take every node and link out of the
    // script just before the exit save writes it.
    if (ScriptDocument *doc = currentDocument())
        doc->setLocked(true);
    delete m_scene;
    m_scene = nullptr;
}

bool TalvaneWidget::zoomFactorFromText(const QString &text, double *factor)
{
    const int percent = text.indexOf(QLatin1Char('%'));
    const QString number = percent < 0 ? text : text.left(percent);
    bool ok = false;
    const double value = number.trimmed().toDouble(&ok);
    // A factor of 0 or below, or one that is not finite, would make the view's transform
    // singular or mirrored; such texts leave the zoom as it is.
    if (!ok || !std::isfinite(value) || value <= 0)
        return false;
    if (factor)
        *factor = value / 100.0;
    return true;
}

QString TalvaneWidget::zoomTextForScale(double scale)
{
    return QStringLiteral("%1%").arg(scale * 100, 0, 'g', 6);
}

void TalvaneWidget::loadServerFields()
{
    // The profile chooser stands before the address field, whose values it fills in.
    auto *profileLabel = new QLabel(tr("配置"), this);
    profileLabel->setObjectName(QStringLiteral("label_profile"));
    auto *profiles = new QComboBox(this);
    profiles->setObjectName(QStringLiteral("comboBox_profile"));
    profiles->setToolTip(tr("服务器配置：选择一个配置，或输入新名称后按回车新建"));
    profiles->setMinimumContentsLength(6);
    profiles->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    profileLabel->setBuddy(profiles);
    auto *live = new QCheckBox(tr("正式"), this);
    live->setObjectName(QStringLiteral("checkBox_live"));
    live->setToolTip(tr("正式环境：上传前列出自上次上传以来的改动，并请求确认"));
    const int at = m_ui->horizontalLayout->indexOf(m_ui->label_2);
    m_ui->horizontalLayout->insertWidget(at, live);
    m_ui->horizontalLayout->insertWidget(at, profiles);
    m_ui->horizontalLayout->insertWidget(at, profileLabel);
    setTabOrder(profiles, live);
    setTabOrder(live, m_ui->lineEdit_addr);
    m_profileFields = new ProfileFields(profiles, live, m_ui->lineEdit_addr, m_ui->lineEdit_key,
                                        m_ui->lineEdit_exten, this);
    m_profileFields->setObjectName(QStringLiteral("profileFields"));
    m_profileFields->load();
    connect(m_profileFields, &ProfileFields::profileChanged, this, [this] { refreshUploads(); });
    // A key typed into the field is as much in memory as a stored one.
    connect(m_ui->lineEdit_key, &QLineEdit::textEdited, this, [](const QString &text) {
        if (!text.isEmpty())
            keepSecretsOutOfDumps();
    });
}

void TalvaneWidget::buildFlowToolBar()
{
    m_toolBar = new QToolBar(m_ui->tab_flow);
    m_toolBar->setObjectName(QStringLiteral("toolBar_flow"));

    auto *pointerButton = new QToolButton(m_toolBar);
    pointerButton->setObjectName(QStringLiteral("toolButton_pointer"));
    pointerButton->setCheckable(true);
    pointerButton->setChecked(true);
    pointerButton->setIcon(QIcon(QStringLiteral(":/images/pointer.png")));
    // Icon-only buttons: the tool tip tells sighted users, the name everybody else.
    pointerButton->setAccessibleName(tr("选择和移动"));
    giveKey(pointerButton, QKeySequence(Qt::ALT | Qt::Key_1), pointerButton->accessibleName());
    auto *linePointerButton = new QToolButton(m_toolBar);
    linePointerButton->setObjectName(QStringLiteral("toolButton_linepointer"));
    linePointerButton->setCheckable(true);
    linePointerButton->setIcon(QIcon(QStringLiteral(":/images/linepointer.png")));
    linePointerButton->setAccessibleName(tr("连线"));
    giveKey(linePointerButton, QKeySequence(Qt::ALT | Qt::Key_2),
            linePointerButton->accessibleName());

    // A press on the canvas places a text note there and starts editing it; the tool then goes
    // back to the pointer, as after placing a node.
    auto *noteButton = new QToolButton(m_toolBar);
    noteButton->setObjectName(QStringLiteral("toolButton_note"));
    noteButton->setCheckable(true);
    noteButton->setText(tr("注释"));
    giveKey(noteButton, QKeySequence(Qt::ALT | Qt::Key_9), tr("在画布上放置文字注释"));

    m_pointerModeGroup = new QButtonGroup(this);
    m_pointerModeGroup->setExclusive(true);
    m_pointerModeGroup->addButton(pointerButton, kPointerId);
    m_pointerModeGroup->addButton(linePointerButton, kLinePointerId);
    m_pointerModeGroup->addButton(noteButton, DiagramScene::InsertText);
    connect(m_pointerModeGroup, &QButtonGroup::idClicked, this,
            &TalvaneWidget::pointerGroupClicked);
    m_toolBar->addWidget(pointerButton);
    m_toolBar->addWidget(linePointerButton);
    m_toolBar->addWidget(noteButton);

    m_zoomBox = new QComboBox(m_toolBar);
    m_zoomBox->setObjectName(QStringLiteral("comboBox_zoom"));
    m_zoomBox->setEditable(true);
    m_zoomBox->setToolTip(tr("缩放"));
    m_zoomBox->setAccessibleName(m_zoomBox->toolTip());
    // Room for a typed or display-derived zoom such as "104.167%", not only for the list's texts.
    m_zoomBox->setMinimumContentsLength(8);
    m_zoomBox->addItems({QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%"),
                         QStringLiteral("100%"), QStringLiteral("125%"), QStringLiteral("150%"),
                         QStringLiteral("200%"), QStringLiteral("300%"), QStringLiteral("400%"),
                         QStringLiteral("500%")});
    connect(m_zoomBox, &QComboBox::currentTextChanged, this, &TalvaneWidget::sceneScaleChanged);
    m_toolBar->addWidget(m_zoomBox);
    m_toolBar->addSeparator();

    m_nodeTypeGroup = new QButtonGroup(this);
    m_nodeTypeGroup->setExclusive(false);
    const QStringList typeNames = {QStringLiteral("Play"),   QStringLiteral("Hangup"),
                                   QStringLiteral("Acd"),    QStringLiteral("Transfer"),
                                   QStringLiteral("Global"), QStringLiteral("Return")};
    for (int i = 0; i < typeNames.size(); ++i) {
        auto *button = new QToolButton(m_toolBar);
        button->setObjectName(QStringLiteral("toolButton_") + typeNames.at(i).toLower());
        button->setText(typeNames.at(i));
        button->setCheckable(true);
        const auto type = static_cast<DiagramItem::DiagramType>(DiagramItem::Play + i);
        giveKey(button, QKeySequence(Qt::ALT | (Qt::Key_3 + i)),
                tr("放置%1节点").arg(DiagramItem::labelOf(type)));
        m_nodeTypeGroup->addButton(button, type);
        m_toolBar->addWidget(button);
    }
    connect(m_nodeTypeGroup, &QButtonGroup::idClicked, this,
            &TalvaneWidget::diagramTypeGroupClicked);
    m_toolBar->addSeparator();

    m_toFrontAction = new QAction(QIcon(QStringLiteral(":/images/bringtofront.png")),
                                  tr("Bring to &Front"), this);
    m_toFrontAction->setObjectName(QStringLiteral("action_tofront"));
    m_toFrontAction->setShortcut(QKeySequence(tr("Ctrl+F")));
    m_toFrontAction->setStatusTip(tr("Bring item to front"));
    connect(m_toFrontAction, &QAction::triggered, this, &TalvaneWidget::bringToFront);

    m_sendBackAction =
        new QAction(QIcon(QStringLiteral(":/images/sendtoback.png")), tr("Send to &Back"), this);
    m_sendBackAction->setObjectName(QStringLiteral("action_toback"));
    m_sendBackAction->setShortcut(QKeySequence(tr("Ctrl+T")));
    m_sendBackAction->setStatusTip(tr("Send item to back"));
    connect(m_sendBackAction, &QAction::triggered, this, &TalvaneWidget::sendToBack);

    m_deleteAction = new QAction(QIcon(QStringLiteral(":/images/delete.png")), tr("&Delete"), this);
    m_deleteAction->setObjectName(QStringLiteral("action_delete"));
    m_deleteAction->setShortcut(QKeySequence(Qt::Key_Delete));
    // The key belongs to the canvas: in the property tree and its editors it edits text and
    // lists, and must not take the selected node away.
    m_deleteAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_ui->graphicsView_flow->addAction(m_deleteAction);
    m_deleteAction->setStatusTip(tr("Delete item from diagram"));
    connect(m_deleteAction, &QAction::triggered, this, &TalvaneWidget::deleteItem);

    m_toolBar->addAction(m_toFrontAction);
    m_toolBar->addAction(m_sendBackAction);
    m_toolBar->addAction(m_deleteAction);

    m_ui->verticalLayout_2->setMenuBar(m_toolBar);

    // Setting the edit text emits currentTextChanged, which applies the initial zoom.
    m_zoomBox->setEditText(zoomTextForScale(currentDisplayScale()));
}

void TalvaneWidget::setUpKeyboardOrder()
{
    static const bool windowRole = [] {
        QAccessible::installFactory(windowInterface);
        return true;
    }();
    Q_UNUSED(windowRole);
    m_ui->treeView_flowattr->setAccessibleName(tr("属性"));
    m_ui->treeView_kb->setAccessibleName(tr("知识库"));
    // Made after the form: the Tab key reaches it where it stands, after "关于".
    setTabOrder(m_ui->toolButton_about, m_compareButton);
    setTabOrder(m_compareButton, m_uploadsButton);
    // Then the profile chooser, its live mark and the address field (set where they are made).
    setTabOrder(m_uploadsButton, findChild<QComboBox *>(QStringLiteral("comboBox_profile")));

    // The Tab key stops at each tool once: the buttons the toolbar makes for its actions take no
    // focus of their own. The Tab key passes over the buttons of a group but the checked one;
    // each of them has a key of its own (Alt+1 ...), which its tool tip, and so its accessible
    // description, tells.
    const QList<QAbstractButton *> grouped =
        m_pointerModeGroup->buttons() + m_nodeTypeGroup->buttons();
    // From the tab bar itself: ordering after the tab widget would put the tools after the last
    // widget of its pages.
    QWidget *previous = m_ui->tabWidget->tabBar();
    for (QAction *action : m_toolBar->actions()) {
        QWidget *tool = m_toolBar->widgetForAction(action);
        if (tool == nullptr || qobject_cast<QLabel *>(tool))
            continue;
        if (qobject_cast<QToolButton *>(tool)
            && !grouped.contains(static_cast<QToolButton *>(tool)))
            tool->setFocusPolicy(Qt::TabFocus);
        // The toolbar's own buttons are named after their actions ("action_copy" gives
        // "toolButton_copy").
        if (tool->objectName().isEmpty()
            && action->objectName().startsWith(QLatin1String("action_")))
            tool->setObjectName(QStringLiteral("toolButton_") + action->objectName().mid(7));
        if (!(tool->focusPolicy() & Qt::TabFocus))
            continue;
        setTabOrder(previous, tool);
        previous = tool;
    }
    // In a narrow window the toolbar folds its last tools behind Qt's extension button.
    if (auto *more = m_toolBar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"))) {
        more->setAccessibleName(tr("更多工具"));
        more->setToolTip(more->accessibleName());
        more->setFocusPolicy(Qt::TabFocus);
        setTabOrder(previous, more);
        previous = more;
    }
    setTabOrder(previous, m_ui->graphicsView_flow);
    setTabOrder(m_ui->graphicsView_flow, m_ui->treeView_flowattr);
    // The knowledge-base tree closes the ring: ordering the flow tab's widgets took it out of
    // the window's focus chain into one of its own, which the Tab key could not leave.
    QWidget *last = previousInFocusChain();
    while (last != this && (last->focusPolicy() == Qt::NoFocus || last == m_ui->treeView_kb))
        last = last->previousInFocusChain();
    if (last != this)
        setTabOrder(last, m_ui->treeView_kb);

    // Every tool with a key says so in its tool tip; undo and redo name their step there.
    for (QAction *action : m_toolBar->actions()) {
        if (action == m_history->undoAction() || action == m_history->redoAction()
            || action->shortcut().isEmpty())
            continue;
        action->setToolTip(withKey(action->iconText(), action->shortcut()));
    }
}

bool TalvaneWidget::startNodePending() const
{
    return m_startNodeTimer->isActive();
}

void TalvaneWidget::placeStartNodeNow()
{
    if (!m_startNodeTimer->isActive())
        return;
    m_startNodeTimer->stop();
    placeStartNode();
}

void TalvaneWidget::placeStartNode()
{
    DiagramItem *start = m_scene->startNode();
    if (!start)
        return;
    // Not while a node is being dragged: the history would take in the drag's way so far.
    if (m_scene->mouseGrabberItem() != nullptr) {
        m_startNodeTimer->start(kStartNodeRetryMs);
        return;
    }
    const JsonObject *root = currentDocumentRoot();
    if (root && !jo_has(flowNode(flowSection(root), kStartNodeId), "position")) {
        start->setPos(2500, 50);
        // Placing the start node is not the user's edit. Taken in only when it was placed: an
        // edit made meanwhile is a step, and taking in the document would make it part of
        // where undoing goes back to.
        m_history->absorb();
    }
    m_ui->graphicsView_flow->centerOn(start);
    refreshTitle();
}

// The edit history watches the ends of edits; its connections come after the window's own, so
// they run once the edit is done.
void TalvaneWidget::connectEditHistory()
{
    m_history = new EditHistory(m_scene, m_kbModel, this);
    m_toolBar->insertAction(m_toFrontAction, m_history->undoAction());
    m_toolBar->insertAction(m_toFrontAction, m_history->redoAction());
    m_toolBar->insertSeparator(m_toFrontAction);

    // Copy and paste work on the canvas; in the other widgets the keys keep their own meaning.
    m_clipboard = new FlowClipboard(m_scene, m_history, this);
    for (QAction *a :
         {m_clipboard->copyAction(), m_clipboard->cutAction(), m_clipboard->pasteAction()}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_ui->graphicsView_flow->addAction(a);
        m_toolBar->insertAction(m_toFrontAction, a);
    }
    m_toolBar->insertSeparator(m_toFrontAction);
    m_itemMenu->addSeparator();
    m_itemMenu->addAction(m_clipboard->copyAction());
    m_itemMenu->addAction(m_clipboard->cutAction());
    m_itemMenu->addAction(m_clipboard->pasteAction());
    // Last: what the node says, its "playbacks" played in order.
    m_itemMenu->addSeparator();
    QAction *listen = m_itemMenu->addAction(tr("试听本节点"), this, [this] {
        // The menu's element is the one selected: a right click selects what it is on.
        const QList<QGraphicsItem *> selected = m_scene->selectedItems();
        const auto *node =
            selected.size() == 1 ? qgraphicsitem_cast<DiagramItem *>(selected.front()) : nullptr;
        const JsonObject *root = currentDocumentRoot();
        // A link has no prompts: the warning says there is nothing to play.
        listenTo(this, node && root ? stringListOf(
                           flowNode(flowSection(root), node->entryName().constData()), "playbacks")
                                    : QStringList());
    });
    listen->setObjectName(QStringLiteral("action_listenNode"));
    connect(m_clipboard, &FlowClipboard::deleteRequested, this, &TalvaneWidget::deleteItem);
    m_findBar = new FindBar(m_selection, m_toolBar, m_toFrontAction, this);

    // Its keys are told by the empty canvas's tool tip and its accessible description.
    m_keyboard = new CanvasKeyboard(m_selection, m_ui->graphicsView_flow, m_history, this);
    ScriptSearch::Parts search;
    search.window = this;
    search.selection = m_selection;
    search.tabs = m_ui->tabWidget;
    search.flowTab = m_ui->tab_flow;
    search.kbTab = m_ui->tab_kb;
    search.kbView = m_ui->treeView_kb;
    search.kbModel = m_kbModel;
    search.history = m_history;
    search.findBar = m_findBar;
    search.toolBar = m_toolBar;
    search.before = m_toFrontAction;
    search.itemMenu = m_itemMenu;
    m_search = new ScriptSearch(search, this);
    // The find box joined the toolbar after its keyboard order was set: the Tab key reaches it
    // after the tool before it, and goes on to the canvas.
    QWidget *before = nullptr;
    for (QAction *action : m_toolBar->actions()) {
        QWidget *tool = m_toolBar->widgetForAction(action);
        if (tool == m_findBar->box())
            break;
        if (tool && (tool->focusPolicy() & Qt::TabFocus))
            before = tool;
    }
    if (before) {
        setTabOrder(before, m_findBar->box());
        setTabOrder(m_findBar->box(), m_ui->graphicsView_flow);
    }

    // An automatic layout moves many nodes at once: one step.
    connect(m_canvasTools->layoutRunner(), &LayoutRunner::finished, m_history, [this](int moved) {
        if (moved > 0)
            m_history->commit(QStringLiteral("自动布局"));
    });
    // Each step taken, undone or redone also refreshes the recovery copy.
    connect(m_history->stack(), &QUndoStack::indexChanged, this, [] {
        if (TalvaneApp *app = TalvaneApp::instance()) {
            if (RecoveryAutosave *autosave = app->autosave())
                autosave->noteStep();
        }
    });
    // A recovery copy that cannot be written is said once, under the canvas, until one can.
    if (TalvaneApp *app = TalvaneApp::instance()) {
        if (RecoveryAutosave *autosave = app->autosave()) {
            connect(autosave, &RecoveryAutosave::statusChanged, this, [this](const QString &text) {
                m_ui->label_autosaveStatus->setText(text);
                m_ui->label_autosaveStatus->setVisible(!text.isEmpty());
            });
        }
    }
    connect(m_deleteAction, &QAction::triggered, m_history,
            [this] { m_history->noteEdit(QStringLiteral("删除")); });
    connect(m_ui->toolButton_global_config, &QToolButton::clicked, m_history,
            [this] { m_history->commit(QStringLiteral("全局配置")); });
    connect(m_ui->treeView_flowattr->itemDelegateForColumn(1), &QAbstractItemDelegate::commitData,
            m_history,
            [this](QWidget *editor) { m_history->noteEdit(QStringLiteral("编辑属性"), editor); });
}

void TalvaneWidget::showPromptContextMenu(const QPoint &pos)
{
    QTreeView *view = m_ui->treeView_kb;
    runKBContextMenu(m_kbModel, view->indexAt(pos), view->viewport()->mapToGlobal(pos),
                     [this](const QString &classId) { m_search->showClassReferences(classId); });
}

void TalvaneWidget::onGlobalConfig()
{
    // A new dialog each time, so it always shows the document as it is now; it writes into the
    // document itself when accepted.
    GlobalConfigDlg dialog;
    Prompts::current().exec(&dialog);
}

void TalvaneWidget::onSaveAs()
{
    if (TalvaneApp *app = TalvaneApp::instance())
        app->saveAs();
    refreshTitle();
}

void TalvaneWidget::onSave()
{
    if (TalvaneApp *app = TalvaneApp::instance())
        app->save();
    refreshTitle();
}

void TalvaneWidget::onUpload()
{
    if (serverRequestRunning() || !filledIn(m_ui->lineEdit_addr))
        return;
    if (!confirmUploadDespiteErrors(this, m_findings->checkNow()))
        return;
    ProfileUpload upload;
    upload.profile = m_profileFields->profile();
    upload.live = m_profileFields->isLive();
    upload.key = m_ui->lineEdit_key->text();
    upload.address = fieldText(m_ui->lineEdit_addr);
    upload.number = m_ui->lineEdit_number->text();
    upload.body = currentUploadBody();
    if (upload.body.isEmpty()) {
        Prompts::current().warning(nullptr, QString(), QStringLiteral("没有可上传的流程文档。"));
        return;
    }
    if (TalvaneApp *app = TalvaneApp::instance())
        upload.scriptPath = app->session().filePath();
    m_profileFields->storeAddressAndKey();
    const QString name = uploadToProfile(upload, UploadHistory());
    if (!name.isEmpty())
        m_ui->lineEdit_flowname->setText(name);
    refreshUploads();
}

void TalvaneWidget::onShowUploads()
{
    refreshUploads();
    m_uploadsPanel->show();
    m_uploadsPanel->raise();
}

void TalvaneWidget::refreshUploads()
{
    const QString profile = m_profileFields->profile();
    m_uploadsPanel->showRecords(profile, UploadHistory().records(profile));
}

void TalvaneWidget::onCompareWithUpload(int number)
{
    const QString profile = m_uploadsPanel->profile();
    QByteArray bytes;
    QString error;
    if (!UploadHistory().body(profile, number, &bytes, &error)) {
        Prompts::current().warning(this, QString(), error);
        return;
    }
    const FlowLoad loaded = loadFlowDocument(bytes.constData(), size_t(bytes.size()));
    if (!loaded.document) {
        Prompts::current().warning(this, QString(), QStringLiteral("读取JSON文件失败!"));
        return;
    }
    const std::vector<comparemarks::Entry> entries =
        comparemarks::compareScripts(currentDocumentRoot(), jv_object(loaded.document));
    jv_free(loaded.document);
    m_comparePanel->showMarks(entries, tr("上传记录 %1 #%2").arg(profile).arg(number));
}

void TalvaneWidget::onReupload(int number)
{
    if (serverRequestRunning() || !filledIn(m_ui->lineEdit_addr))
        return;
    ProfileUpload upload;
    upload.profile = m_uploadsPanel->profile();
    // The record goes to the profile it was made for, the one the fields show.
    if (upload.profile != m_profileFields->profile())
        return;
    upload.live = m_profileFields->isLive();
    upload.key = m_ui->lineEdit_key->text();
    upload.address = fieldText(m_ui->lineEdit_addr);
    const QString name = reuploadRecord(upload, number, UploadHistory());
    if (!name.isEmpty()) {
        m_profileFields->storeAddressAndKey();
        m_ui->lineEdit_flowname->setText(name);
    }
    refreshUploads();
}

void TalvaneWidget::onCall()
{
    if (serverRequestRunning() || !filledIn(m_ui->lineEdit_addr) || !filledIn(m_ui->lineEdit_exten))
        return;
    const QString key = m_ui->lineEdit_key->text();
    const QString addr = fieldText(m_ui->lineEdit_addr);
    const QString exten = fieldText(m_ui->lineEdit_exten);
    const QString flowName = m_ui->lineEdit_flowname->text();
    m_profileFields->storeExtension();
    testCall(exten, flowName, addr, key);
}

void TalvaneWidget::onAbout()
{
    about dialog(nullptr);
    Prompts::current().exec(&dialog);
}

void TalvaneWidget::onCompareWithFile()
{
    const QString path = Prompts::current().openFile(this, tr("与文件比较"), QStringLiteral("."),
                                                     QStringLiteral("*.json"));
    if (path.isEmpty())
        return;
    // Read as the open dialog's file is: a regular file of bounded size only.
    FlowLoad loaded;
    std::string bytes;
    if (readRegularFile(QFile::encodeName(path).constData(), kMaxScriptFileBytes, &bytes)
        == ReadFileError::None)
        loaded = loadFlowDocument(bytes.data(), bytes.size());
    if (!loaded.document) {
        Prompts::current().warning(this, QString(), QStringLiteral("读取JSON文件失败!"));
        return;
    }
    const std::vector<comparemarks::Entry> entries =
        comparemarks::compareScripts(currentDocumentRoot(), jv_object(loaded.document));
    jv_free(loaded.document);
    m_comparePanel->showMarks(entries, QFileInfo(path).fileName());
}

void TalvaneWidget::diagramTypeGroupClicked(int id)
{
    for (QAbstractButton *button : m_nodeTypeGroup->buttons()) {
        if (m_nodeTypeGroup->id(button) != id)
            button->setChecked(false);
    }
    m_scene->setItemType(static_cast<DiagramItem::DiagramType>(id));
    applySceneMode(DiagramScene::InsertNode);
}

void TalvaneWidget::itemInserted(DiagramItem *item)
{
    m_pointerModeGroup->button(kPointerId)->setChecked(true);
    applySceneMode(m_pointerModeGroup->checkedId());
    if (QAbstractButton *button = m_nodeTypeGroup->button(item->diagramType()))
        button->setChecked(false);
}

void TalvaneWidget::pointerGroupClicked(int)
{
    applySceneMode(m_pointerModeGroup->checkedId());
}

void TalvaneWidget::deleteItem()
{
    // An editor open on a doomed element's properties goes without committing: its entries
    // would be written into an entry that is about to go, after a question about them. A link
    // goes with either of its nodes.
    if (QGraphicsItem *shown = m_selection->current()) {
        const QList<QGraphicsItem *> selected = m_scene->selectedItems();
        auto doomed = [&](QGraphicsItem *item) {
            return item != m_scene->startNode() && selected.contains(item);
        };
        auto *link = qgraphicsitem_cast<Arrow *>(shown);
        if (doomed(shown) || (link && (doomed(link->sourceNode()) || doomed(link->targetNode()))))
            m_selection->discard();
    }
    for (QGraphicsItem *item : m_scene->selectedItems()) {
        if (item->type() == Arrow::Type)
            DiagramScene::removeLink(qgraphicsitem_cast<Arrow *>(item));
    }
    // A selected item whose parent is deleted too goes with its parent; deleting it on its own
    // as well would free it twice.
    const QList<QGraphicsItem *> selected = m_scene->selectedItems();
    QList<QGraphicsItem *> doomed;
    for (QGraphicsItem *item : selected) {
        bool ancestorSelected = false;
        for (QGraphicsItem *p = item->parentItem(); p && !ancestorSelected; p = p->parentItem())
            ancestorSelected = selected.contains(p) && p != m_scene->startNode();
        if (!ancestorSelected)
            doomed.append(item);
    }
    for (QGraphicsItem *item : doomed) {
        if (item == m_scene->startNode())
            continue;
        if (item->type() == DiagramItem::Type)
            qgraphicsitem_cast<DiagramItem *>(item)->removeAllLinks();
        m_scene->removeItem(item);
        delete item;
    }
    m_canvasTools->flowChanged();
}

// Puts the first selected item just above (step 0.1) or just below (step -0.1) every node it
// overlaps; with no overlapping node it goes to 0.
void TalvaneWidget::restackSelected(qreal step)
{
    const QList<QGraphicsItem *> selected = m_scene->selectedItems();
    if (selected.isEmpty())
        return;
    QGraphicsItem *item = selected.first();
    const qreal before = item->zValue();
    qreal z = 0;
    for (QGraphicsItem *other : item->collidingItems()) {
        if (other->type() != DiagramItem::Type)
            continue;
        const bool beyond = step > 0 ? other->zValue() >= z : other->zValue() <= z;
        if (beyond)
            z = other->zValue() + step;
    }
    item->setZValue(z);
    m_history->restacked(item, before);
}

void TalvaneWidget::bringToFront()
{
    restackSelected(0.1);
}

void TalvaneWidget::sendToBack()
{
    restackSelected(-0.1);
}

void TalvaneWidget::sceneScaleChanged(const QString &scale)
{
    double factor = 0;
    if (!zoomFactorFromText(scale, &factor))
        return;
    QGraphicsView *view = m_ui->graphicsView_flow;
    const QTransform old = view->transform();
    view->resetTransform();
    view->translate(old.dx(), old.dy());
    view->scale(factor, factor);
}

void TalvaneWidget::closeEvent(QCloseEvent *event)
{
    // The exit question comes while the window is still there to return to.
    if (TalvaneApp *app = TalvaneApp::instance(); app && !app->confirmClose()) {
        event->ignore();
        return;
    }
    WindowState state = WindowState::of(this, m_ui->splitter, m_nameColumnWidth);
    state.zoom = m_canvasTools->navigator()->zoom();
    state.overviewShown = m_canvasTools->overviewAction()->isChecked();
    state.overviewCorner = OverviewPanel::cornerName(m_canvasTools->overview()->corner());
    state.store();
    if (ScriptDocument *doc = currentDocument())
        doc->setLocked(true);
    m_scene->clearSelection();
    QWidget::closeEvent(event);
    // The hide that follows takes the window's activation back, and the scene answers that by
    // listing all its items in stacking order to tell each one: a tenth of a second at a hundred
    // thousand nodes, for a scene that goes with the window. Nothing on the canvas keeps state
    // from it, so a closing window lets it pass the canvas by.
    m_closing = event->isAccepted();
}

void TalvaneWidget::showEvent(QShowEvent *event)
{
    m_closing = false;
    QWidget::showEvent(event);
}
