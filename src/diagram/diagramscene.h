#pragma once
// The canvas of the call-script graph. Built from the document's "flow" object on construction;
// every later edit (placing, linking, moving, deleting) goes straight into the document through
// the node and link items, so the scene keeps no document data of its own.

#include "diagram/diagramitem.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGraphicsScene>
#include <QHash>

#include <cstdint>

class Arrow;
class DiagramTextItem;
class LinkLayer;
class QGraphicsLineItem;
class QMenu;
class QTreeView;

class DiagramScene : public QGraphicsScene
{
    Q_OBJECT

public:
    enum Mode { InsertNode = 0, InsertLink, InsertText, MoveItems };

    // propertyView and itemMenu are not owned; either may be null.
    DiagramScene(QTreeView *propertyView, QMenu *itemMenu, QObject *parent = nullptr);
    ~DiagramScene() override;

    Mode mode() const { return m_mode; }
    DiagramItem::DiagramType itemType() const { return m_itemType; }
    DiagramItem *startNode() const { return m_startNode; }
    quint32 flowCounter() const { return m_flowCounter; }
    quint32 globalCounter() const { return m_globalCounter; }
    QColor itemColor() const { return m_itemColor; }
    QColor lineColor() const { return m_lineColor; }
    QColor textColor() const { return m_textColor; }
    QFont textFont() const { return m_textFont; }
    // Called by a node whose position changed; tells nodeMoved.
    void notifyNodeMoved(DiagramItem *node) { emit nodeMoved(node); }

public slots:
    void setMode(DiagramScene::Mode mode);
    void setItemType(DiagramItem::DiagramType type);
    void editorLostFocus(DiagramTextItem *item);
    // Empties the property view once nothing is selected any more.
    void selectionChanged();

signals:
    void itemInserted(DiagramItem *item);
    void textInserted(QGraphicsTextItem *item);
    void itemSelected(QGraphicsItem *item);
    // A node's position changed (dragged, placed, laid out); the canvas's bounds and overview
    // follow it.
    void nodeMoved(DiagramItem *node);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void load();
    DiagramItem *addNode(const QString &id, DiagramItem::DiagramType type, const QPointF &pos,
                         uint32_t entryIndexHint = UINT32_MAX);
    Arrow *addLink(DiagramItem *source, DiagramItem *target, uint32_t entryIndexHint = UINT32_MAX);
    LinkLayer *layerAt(const QPointF &point);
    QString nextNodeId(DiagramItem::DiagramType type);
    void finishPendingLine();

    Mode m_mode = MoveItems;
    DiagramItem::DiagramType m_itemType = DiagramItem::Play;
    QTreeView *m_propertyView = nullptr;        // not owned
    QMenu *m_itemMenu = nullptr;                // not owned
    QGraphicsLineItem *m_pendingLine = nullptr; // owned by the scene while a link is dragged
    DiagramTextItem *m_textItem = nullptr;      // owned by the scene
    QFont m_textFont;
    QColor m_itemColor = Qt::white;
    QBrush m_itemBrush{m_itemColor}; // shared by every node
    QColor m_lineColor = Qt::black;
    QColor m_textColor = Qt::black;
    DiagramItem *m_startNode = nullptr; // owned by the scene
    quint32 m_flowCounter = 0;
    quint32 m_globalCounter = 0;
    // Links are filed under the layer of the canvas square their bounding rectangle's centre
    // falls in when they are made (owned by the scene).
    QHash<quint64, LinkLayer *> m_linkLayers; // by column and row
};
