#include "diagram/elementselection.h"

#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "properties/flowactionitemmodel.h"

#include <QGraphicsView>
#include <QTreeView>

ElementSelection::ElementSelection(DiagramScene *scene, QGraphicsView *view, QTreeView *tree,
                                   QObject *parent)
    : QObject(parent), m_scene(scene), m_view(view), m_tree(tree)
{
    if (scene == nullptr)
        return;
    connect(scene, &DiagramScene::elementPressed, this, &ElementSelection::showProperties);
    connect(scene, &QGraphicsScene::selectionChanged, this, [this] {
        if (m_scene && m_scene->selectedItems().isEmpty())
            clear();
    });
}

DiagramScene *ElementSelection::scene() const
{
    return m_scene;
}

QTreeView *ElementSelection::tree() const
{
    return m_tree;
}

QGraphicsView *ElementSelection::view() const
{
    return m_view;
}

FlowActionItemModel *ElementSelection::currentModel() const
{
    return m_model;
}

bool ElementSelection::selectElement(const QByteArray &nodeId, const QByteArray &targetId)
{
    if (!m_scene)
        return false;
    QGraphicsItem *element = targetId.isEmpty()
                                 ? static_cast<QGraphicsItem *>(m_scene->node(nodeId))
                                 : static_cast<QGraphicsItem *>(m_scene->link(nodeId, targetId));
    if (element == nullptr)
        return false;
    m_scene->clearSelection();
    element->setSelected(true);
    // A node's position is its centre; a link's line runs through the middle of its bounds.
    if (m_view)
        m_view->centerOn(element->type() == Arrow::Type ? element->sceneBoundingRect().center()
                                                        : element->scenePos());
    showProperties(element);
    return true;
}

void ElementSelection::showProperties(QGraphicsItem *element)
{
    // Without a tree nothing is shown, and no model need be built.
    FlowActionItemModel *model = nullptr;
    if (m_tree && element != nullptr) {
        if (element->type() == DiagramItem::Type)
            model = static_cast<DiagramItem *>(element)->propertyModel();
        else if (element->type() == Arrow::Type)
            model = static_cast<Arrow *>(element)->propertyModel();
    }
    if (model == nullptr) {
        clear();
        return;
    }
    if (model != m_model) {
        forget();
        m_current = element;
        m_model = model;
        // The model goes with its element only: the element was deleted, and the tree, which
        // lets go of a model being destroyed, is empty.
        m_modelGone = connect(model, &QObject::destroyed, this, &ElementSelection::forget);
    }
    m_tree->setCurrentIndex(QModelIndex());
    m_tree->setModel(model);
    m_tree->expandAll();
    // Rows built again after an undo come collapsed; the tree opens them as a press would. Made
    // after the tree took the model, so that it runs after the tree's own reset.
    disconnect(m_modelReset);
    m_modelReset = connect(model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_tree && m_tree->model() == m_model)
            m_tree->expandAll();
    });
}

void ElementSelection::clear()
{
    // Leaving the current cell commits its editor.
    if (m_tree)
        m_tree->setCurrentIndex(QModelIndex());
    discard();
}

void ElementSelection::discard()
{
    forget();
    if (m_tree)
        m_tree->setModel(nullptr);
}

void ElementSelection::forget()
{
    disconnect(m_modelReset);
    disconnect(m_modelGone);
    m_current = nullptr;
    m_model = nullptr;
}
