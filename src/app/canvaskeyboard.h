#pragma once
// Editing the flow without the mouse, on the canvas:
// - Ctrl+K opens the quick-add box: a node type typed by name or its beginning ("h", "Hangup",
//   "挂机") and Enter place the node beside the selected one, linked from it when the link rules
//   allow (the reason shows otherwise), selected: one step.
// - Ctrl+L opens the connect box: a node id and Enter link the selected node to that node (an
//   existing link between them is selected instead): one step.
// - The arrow keys move the selected nodes and notes (with Shift in bigger steps); a burst of
//   moves is one step.
// - Tab and Shift+Tab select the nodes one by one in flow order; past the last (or before the
//   first) the key goes on to the next control, so the canvas never keeps the focus.
// - Enter puts the focus into the property tree on the selected element; Escape there (when
//   nothing is being edited) brings it back to the canvas.
// The canvas's accessible name tells a screen reader which element is selected.

#include <QObject>
#include <QPointer>

class DiagramItem;
class DiagramScene;
class EditHistory;
class ElementSelection;
class QAction;
class QGraphicsView;
class QKeyEvent;
class QLineEdit;
class QTreeView;

class CanvasKeyboard : public QObject
{
    Q_OBJECT

public:
    // None is owned; the history may be null (no steps are made).
    CanvasKeyboard(ElementSelection *selection, QGraphicsView *view, EditHistory *history,
                   QObject *parent = nullptr);

    QAction *quickAddAction() const { return m_quickAddAction; }
    QAction *connectAction() const { return m_connectAction; }
    // The box the two commands type into; hidden while neither is open.
    QLineEdit *commandBox() const { return m_box; }
    // Why the last command did nothing (empty when it did what was asked).
    QString lastRefusal() const { return m_refusal; }

    // Places a node of the type typed beside the selected node, as Enter in the quick-add box
    // does; false (with the reason in lastRefusal) when the text names no type.
    bool quickAdd(const QString &typed);
    // Links the selected node to the node named id, as Enter in the connect box does; false
    // (with the reason in lastRefusal) when no link was made or selected.
    bool connectTo(const QString &id);
    // Moves the selected nodes and notes by (dx, dy) as one edit of a burst.
    void moveSelected(qreal dx, qreal dy);
    // Selects the next (or previous) node in flow order; false when there is none, past the
    // last or before the first.
    bool walk(bool forward);

    // Steps of the arrow keys, without and with Shift.
    static constexpr qreal kStep = 10;
    static constexpr qreal kBigStep = 50;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class BoxMode { None, QuickAdd, Connect };
    void openBox(BoxMode mode);
    void closeBox();
    void runBox();
    void refuse(const QString &reason);
    // The node the commands start from: the selected one, or the source of the selected link.
    DiagramItem *currentNode() const;
    bool editingNote() const;
    bool canvasKey(QKeyEvent *key);
    void announceSelection();

    ElementSelection *m_selection = nullptr; // not owned
    DiagramScene *m_scene = nullptr;         // not owned; the selection's
    QGraphicsView *m_view = nullptr;         // not owned
    QPointer<EditHistory> m_history;         // not owned
    QTreeView *m_tree = nullptr;             // not owned; the selection's property tree
    QAction *m_quickAddAction = nullptr;     // owned through the QObject parent
    QAction *m_connectAction = nullptr;      // owned through the QObject parent
    QLineEdit *m_box = nullptr;              // owned by the view
    BoxMode m_mode = BoxMode::None;
    QString m_refusal;
};
