#pragma once
// The editor's single top-level window: server fields and command buttons across the top, the
// flow tab (toolbar, canvas, property tree) and the knowledge-base tab below.

#include <QWidget>
#include <memory>

class QAction;
class QCheckBox;
class QButtonGroup;
class QCloseEvent;
class QComboBox;
class QHelpEvent;
class QMenu;
class QPoint;
class QTimer;
class QToolBar;
class DiagramItem;
class DiagramScene;
class EditHistory;
class ElementSelection;
class FlowClipboard;
class FindBar;
class ScriptSearch;
class FindingsPanel;
class KBItemModel;
class ComparePanel;
class CanvasKeyboard;
class ProfileFields;
class UploadHistoryPanel;
class PromptPanel;
class CanvasTools;
class QToolButton;

namespace Ui {
class talvanewidgetClass;
}

class TalvaneWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TalvaneWidget(QWidget *parent = nullptr);
    ~TalvaneWidget() override;

    DiagramScene *scene() const { return m_scene; }
    // The canvas's current element, whose properties the property tree shows.
    ElementSelection *selection() const { return m_selection; }
    KBItemModel *kbModel() const { return m_kbModel; }
    QToolBar *flowToolBar() const { return m_toolBar; }
    QComboBox *zoomBox() const { return m_zoomBox; }
    QButtonGroup *pointerModeGroup() const { return m_pointerModeGroup; }
    QButtonGroup *nodeTypeGroup() const { return m_nodeTypeGroup; }
    QAction *deleteAction() const { return m_deleteAction; }
    QAction *toFrontAction() const { return m_toFrontAction; }
    QAction *sendBackAction() const { return m_sendBackAction; }
    QMenu *itemMenu() const { return m_itemMenu; }
    EditHistory *editHistory() const { return m_history; }
    FlowClipboard *clipboard() const { return m_clipboard; }
    FindBar *findBar() const { return m_findBar; }
    // Replace and "查找引用".
    ScriptSearch *scriptSearch() const { return m_search; }
    FindingsPanel *findingsPanel() const { return m_findings; }
    ComparePanel *comparePanel() const { return m_comparePanel; }
    PromptPanel *promptPanel() const { return m_promptPanel; }
    QToolButton *compareButton() const { return m_compareButton; }
    CanvasTools *canvasTools() const { return m_canvasTools; }
    // The canvas's keyboard commands (quick add, connect to, arrows, Tab, Enter).
    CanvasKeyboard *canvasKeyboard() const { return m_keyboard; }
    ProfileFields *profileFields() const { return m_profileFields; }
    UploadHistoryPanel *uploadHistoryPanel() const { return m_uploadsPanel; }
    QToolButton *uploadsButton() const { return m_uploadsButton; }

    // The start node is placed (and the canvas centred on it) this long after the window is
    // made, so that the view has its size by then; a drag going on then puts it off by the
    // second interval.
    static constexpr int kStartNodeDelayMs = 1000;
    static constexpr int kStartNodeRetryMs = 200;
    // True while the placing of the start node waits for its interval.
    bool startNodePending() const;
    // Runs a pending placing of the start node at once, as the end of its interval would: tests
    // take the event instead of waiting the time.
    void placeStartNodeNow();

    // The zoom factor a zoom-box text stands for: the number before the first "%" (the whole
    // text when there is none) divided by 100. False for a text without a positive number.
    static bool zoomFactorFromText(const QString &text, double *factor);
    // The zoom-box text of a display scale: "%1%" with up to 6 significant digits.
    static QString zoomTextForScale(double scale);

public slots:
    void showPromptContextMenu(const QPoint &pos);
    void onGlobalConfig();
    void onSaveAs();
    void onSave();
    void onUpload();
    void onCall();
    void onAbout();
    // "与文件比较…": marks how the open script differs from a file the user picks.
    void onCompareWithFile();
    // "上传记录": the uploads recorded for the chosen server profile.
    void onShowUploads();
    // Marks how the open script differs from record number of the chosen profile.
    void onCompareWithUpload(int number);
    // Sends record number of the chosen profile again, after a confirmation.
    void onReupload(int number);
    void diagramTypeGroupClicked(int id);
    void itemInserted(DiagramItem *item);
    void pointerGroupClicked(int id);
    void deleteItem();
    void bringToFront();
    void sendToBack();
    void sceneScaleChanged(const QString &scale);

    // Puts the script's file name and its unsaved-changes marker into the title.
    void refreshTitle();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restackSelected(qreal step);
    void loadServerFields();
    void refreshUploads();
    void buildFlowToolBar();
    void placeStartNode();
    void setUpFileCommands();
    // The Tab key's way through the window, the tools' keys and the controls' accessible names.
    void setUpKeyboardOrder();
    void restoreWindowState();
    void setUpCanvasHandling();
    void setUpPromptPanel();
    // Sets the scene's mode and the view's drag mode that goes with it.
    void applySceneMode(int mode);
    // Escape: drops a link being drawn and returns from placing or linking to the pointer mode.
    void returnToPointer();
    // Shows the tool tip of the node under the pointer, or the canvas keys over the empty canvas.
    bool canvasToolTip(QHelpEvent *event);
    void connectEditHistory();

    std::unique_ptr<Ui::talvanewidgetClass> m_ui;
    KBItemModel *m_kbModel = nullptr;        // owned through the QObject parent
    DiagramScene *m_scene = nullptr;         // owned through the QObject parent
    ElementSelection *m_selection = nullptr; // owned through the QObject parent
    QToolBar *m_toolBar = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QButtonGroup *m_pointerModeGroup = nullptr;
    QButtonGroup *m_nodeTypeGroup = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_toFrontAction = nullptr;
    QAction *m_sendBackAction = nullptr;
    QMenu *m_itemMenu = nullptr;
    EditHistory *m_history = nullptr;       // owned through the QObject parent
    FlowClipboard *m_clipboard = nullptr;   // owned through the QObject parent
    FindBar *m_findBar = nullptr;           // owned through the QObject parent
    ScriptSearch *m_search = nullptr;       // owned through the QObject parent
    FindingsPanel *m_findings = nullptr;    // owned by the splitter
    ComparePanel *m_comparePanel = nullptr; // owned through the splitter
    PromptPanel *m_promptPanel = nullptr;   // owned through the tab widget
    QToolButton *m_compareButton = nullptr; // owned through the form
    QAction *m_pointerAction = nullptr;     // Escape on the canvas
    QString m_productTitle;                 // the form's title and the version
    int m_nameColumnWidth = 0; // the property tree's first column, kept across its models
    bool m_closing = false;    // between an accepted close and the next show
    CanvasTools *m_canvasTools = nullptr;         // owned through the QObject parent
    CanvasKeyboard *m_keyboard = nullptr;         // owned through the QObject parent
    ProfileFields *m_profileFields = nullptr;     // owned through the QObject parent
    UploadHistoryPanel *m_uploadsPanel = nullptr; // owned through the QObject parent
    QToolButton *m_uploadsButton = nullptr;       // owned through the layout's widget
    QTimer *m_startNodeTimer = nullptr;           // owned through the QObject parent
};
