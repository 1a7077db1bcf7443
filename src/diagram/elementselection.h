#pragma once
// The canvas's current element: the node or link whose properties the property tree shows, kept
// in this one place. A press on a node or link shows its properties; selecting one from
// elsewhere (the find bar, a finding, a simulated step, the compare list) selects it alone,
// centres it in the view and shows them; once nothing is selected, or the element is deleted,
// the tree is empty. An undo or redo that changes the element's entry resets the element's model
// with the new rows (reloadProperties), which the tree goes on showing, expanded again.

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

class DiagramScene;
class FlowActionItemModel;
class QGraphicsItem;
class QGraphicsView;
class QTreeView;

class ElementSelection : public QObject
{
    Q_OBJECT

public:
    // None is owned. view and tree may be null: nothing is centred, or nothing shown.
    ElementSelection(DiagramScene *scene, QGraphicsView *view, QTreeView *tree,
                     QObject *parent = nullptr);

    DiagramScene *scene() const;
    QTreeView *tree() const;
    QGraphicsView *view() const;

    // Selects the node named nodeId alone, or the link from it to the node named targetId when
    // that is not empty (the names of their members in "flow"), centres it in the view and shows
    // its properties. False, changing nothing, when the canvas shows no such element.
    bool selectElement(const QByteArray &nodeId, const QByteArray &targetId = QByteArray());
    // Shows the properties of element, a node or link, leaving the selection as it is; anything
    // else (or null) empties the tree.
    void showProperties(QGraphicsItem *element);
    // Empties the tree; an editor open in it commits first, as on a press elsewhere.
    void clear();
    // Empties the tree, dropping an editor open in it without committing: for an element about
    // to be deleted, whose entry the edit would only bring back.
    void discard();
    // The node or link whose properties the tree shows; null when it shows none.
    QGraphicsItem *current() const { return m_current; }
    FlowActionItemModel *currentModel() const;

private:
    void forget();

    QPointer<DiagramScene> m_scene;
    QPointer<QGraphicsView> m_view;
    QPointer<QTreeView> m_tree;
    QGraphicsItem *m_current = nullptr;    // not owned; the scene's, alive while m_model is
    QPointer<FlowActionItemModel> m_model; // owned by m_current
    QMetaObject::Connection m_modelReset;
    QMetaObject::Connection m_modelGone;
};
