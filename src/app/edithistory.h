#pragma once
// Undo and redo of the editor's edits. Each step keeps what one edit changed in the document (a
// DocumentDelta: the members it touched, before and after) and, for canvas-only changes such as
// restacking, the item's values before and after. Steps are found by comparing the document with
// the state of the last step whenever an edit ends (a press or release on the canvas, a committed
// property, a knowledge-base change, the global configuration dialog, a deletion), so every path
// that writes the document is covered and a drag is one step. Undoing puts the members back
// byte for byte, then brings the canvas, the property tree and the knowledge-base tree in line.

#include "model/documentdelta.h"

#include <QHash>
#include <QObject>
#include <QString>

class DiagramItem;
class DiagramScene;
class KBItemModel;
class QAction;
class QGraphicsItem;
class QTreeView;
class QUndoStack;
class QWidget;

class EditHistory : public QObject
{
    Q_OBJECT

public:
    // None of the arguments is owned; kbModel may be null. The current document's state becomes
    // the start of the history.
    EditHistory(DiagramScene *scene, QTreeView *propertyView, KBItemModel *kbModel,
                QObject *parent = nullptr);
    ~EditHistory() override;

    QUndoStack *stack() const { return m_stack; }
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
    // Takes the document as it is without making a step (a change the user did not make).
    void absorb();
    // Records a canvas item's new stacking value as a step; before is the value it had.
    void restacked(QGraphicsItem *item, qreal before);
    // Keeps the stacking value of a node that is brought back by an undo.
    qreal storedZ(const QByteArray &nodeId) const { return m_nodeZ.value(nodeId, 0); }

    void undo();
    void redo();
    // After a save: when the document's text has the digest savedDigest (md5Hex of the indented
    // text), this step is the saved one (the stack's clean state).
    void noteSaved(const QString &savedDigest);

    // The bytes the steps keep, for the benchmark.
    size_t cost() const;

    // Brings document and views from one side of delta to the other (used by the steps).
    void applyDelta(const DocumentDelta &delta, bool forward);
    // Sets the stacking value of a node found by id, or of a note item.
    void applyZ(const QByteArray &nodeId, QGraphicsItem *note, qreal z);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void flushPending();
    void refreshCanvas(const DocumentDelta &delta, bool forward);
    void updateActions();

    DiagramScene *m_scene = nullptr;     // not owned
    QTreeView *m_propertyView = nullptr; // not owned
    KBItemModel *m_kbModel = nullptr;    // not owned
    QUndoStack *m_stack = nullptr;       // owned through the QObject parent
    QAction *m_undoAction = nullptr;     // owned through the QObject parent
    QAction *m_redoAction = nullptr;     // owned through the QObject parent
    DocumentTracker m_tracker;
    QString m_pendingLabel;
    quintptr m_pendingMergeKey = 0;
    bool m_applying = false;
    QHash<QByteArray, qreal> m_nodeZ;
};
