#pragma once
// Undo and redo of the editor's edits. Each step keeps what one edit changed in the document (a
// DocumentEdit the document's owner hands over: the units it touched, before and after) and, for
// canvas-only changes such as restacking, the item's values before and after. A step ends when
// an edit ends (a press or release on the canvas, a committed property, a knowledge-base change,
// the global configuration dialog, a deletion), so a drag is one step. Undoing gives the owner
// the edit back; the canvas follows the owner's notice and keeps its items (the property tree
// with them, see ElementSelection), and the knowledge-base tree is brought in line.
//
// The steps keep at most a memory budget (the settings' "history/memoryMB", 256 MB unless set):
// past it the oldest steps are dropped, and the undo action's tool tip says how many remain.

#include "model/documentedit.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVector>

class DiagramItem;
class DiagramScene;
class DiagramTextItem;
class KBItemModel;
class QAction;
class QTimer;
class QGraphicsItem;
class QUndoStack;
class QWidget;

// What the document does not hold but the canvas shows and the user edits: text notes and the
// stacking values of nodes. Notes are known by an id the history gives them; a note without text
// counts as none (it is dropped when it loses the focus).
struct NoteState
{
    QString text;
    QPointF pos;
    qreal z = 0;
    bool operator==(const NoteState &o) const { return text == o.text && pos == o.pos && z == o.z; }
};

struct CanvasState
{
    QHash<QByteArray, qreal> nodeZ; // nodes whose stacking value is not 0
    QMap<int, NoteState> notes;
};

struct CanvasDelta
{
    struct Z
    {
        QByteArray node;
        qreal before = 0;
        qreal after = 0;
    };
    struct Note
    {
        int id = 0;
        bool before = false; // whether the note existed before the edit
        bool after = false;
        NoteState beforeState;
        NoteState afterState;
    };
    QVector<Z> z;
    QVector<Note> notes;
    bool empty() const { return z.isEmpty() && notes.isEmpty(); }
    size_t cost() const;
};

// The changes from one canvas state to the next.
CanvasDelta canvasDelta(const CanvasState &before, const CanvasState &after);

class EditHistory : public QObject
{
    Q_OBJECT

public:
    // None of the arguments is owned; kbModel may be null. The current document's state becomes
    // the start of the history.
    EditHistory(DiagramScene *scene, KBItemModel *kbModel, QObject *parent = nullptr);
    ~EditHistory() override;

    QUndoStack *stack() const { return m_stack; }

    // The bytes the steps may keep together; the oldest steps go when a new one would exceed it
    // (a step larger than the whole budget is not kept either).
    static constexpr size_t kDefaultBudget = size_t(256) << 20;
    size_t memoryBudget() const { return m_budget; }
    void setMemoryBudget(size_t bytes);
    // Steps dropped for the budget since the history began.
    int droppedSteps() const { return m_dropped; }
    // While the stack is rebuilt the steps do nothing and merge with nothing.
    bool rebuilding() const { return m_rebuilding; }
    // The toolbar actions (own icons, Ctrl+Z; Ctrl+Shift+Z and Ctrl+Y), parented to this object;
    // their tool tips name the step ("撤销 移动节点").
    QAction *undoAction() const { return m_undoAction; }
    QAction *redoAction() const { return m_redoAction; }

    // Ends the step under way: what changed since the last step becomes one step named label.
    // Returns whether a step was made.
    bool commit(const QString &label);
    // Marks the end of an edit that finishes within the current event: the step is committed when
    // control is back in the event loop, or earlier by the next commit, undo or redo. Steps
    // noted with the same non-null editor that change one and the same node's entry merge into
    // one step (a text editor commits on every key).
    void noteEdit(const QString &label, const void *editor = nullptr);
    // Marks one edit of a burst (the arrow keys moving nodes): edits noted so under the same label
    // make one step, committed once kBurstMs pass without another, or earlier by any other edit,
    // a press on the canvas, an undo or redo, or endBurst.
    void noteBurst(const QString &label);
    // Commits the burst under way, if any, as its own step.
    void endBurst();
    static constexpr int kBurstMs = 800;
    // Takes the document as it is without making a step (a change the user did not make).
    void absorb();
    // Records a canvas item's new stacking value as a step; before is the value it had.
    void restacked(QGraphicsItem *item, qreal before);

    void undo();
    void redo();
    // The bytes the steps keep, for the benchmark.
    size_t cost() const;

    // Brings document, canvas and views from one side of a step to the other (used by the steps).
    void applyDelta(const DocumentEdit &delta, const CanvasDelta &canvas, bool forward);
    // The canvas's notes and stacking values now.
    CanvasState canvasState();
    // Keeps track of a note the scene did not announce (one pasted or brought back).
    void watchNote(DiagramTextItem *note);

private slots:
    void noteLostFocus();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void flushPending();
    void applyCanvas(const CanvasDelta &delta, bool forward);
    void updateActions();
    // Drops the oldest steps until the rest fit in the budget.
    void keepWithinBudget();

    DiagramScene *m_scene = nullptr;  // not owned
    KBItemModel *m_kbModel = nullptr; // not owned
    QUndoStack *m_stack = nullptr;    // owned through the QObject parent
    QAction *m_undoAction = nullptr;  // owned through the QObject parent
    QAction *m_redoAction = nullptr;  // owned through the QObject parent
    QString m_pendingLabel;
    quintptr m_pendingMergeKey = 0;
    bool m_pendingBurst = false;      // the pending edit is a burst, committed by m_burstTimer
    QTimer *m_burstTimer = nullptr;   // owned through the QObject parent
    CanvasState m_canvas;             // as of the last step
    QHash<QByteArray, qreal> m_nodeZ; // nodes whose stacking value is not 0
    QVector<QPointer<DiagramTextItem>> m_notes; // every note of the scene
    int m_lastNoteId = 0;
    bool m_applying = false;
    size_t m_budget = kDefaultBudget;
    int m_dropped = 0;
    bool m_rebuilding = false;
};
