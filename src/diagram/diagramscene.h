#pragma once
// The canvas of the call-script graph. Built from the document's "flow" object on construction;
// every later edit (placing, linking, moving, deleting) goes straight into the document through
// the node and link items, so the scene keeps no document data of its own.

#include "diagram/diagramitem.h"
#include "diagram/linklayer.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGraphicsScene>
#include <QHash>
#include <QMap>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class Arrow;
class DiagramTextItem;
class LinkCache;
class NodeGroup;
class QGraphicsLineItem;
class QGraphicsView;
class QMenu;

class DiagramScene : public QGraphicsScene
{
    Q_OBJECT

public:
    enum Mode { InsertNode = 0, InsertLink, InsertText, MoveItems };

    // itemMenu (the nodes' context menu) is not owned; it may be null.
    explicit DiagramScene(QMenu *itemMenu, QObject *parent = nullptr);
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
    // Called by a text note that came, went, moved or changed its text; tells notesChanged.
    void notifyNotesChanged() { emit notesChanged(); }
    // Called by a node or link the mouse was pressed on; tells elementPressed.
    void notifyPressed(QGraphicsItem *element) { emit elementPressed(element); }
    // Has every view draw its picture of the settled links again, whole, at its next repaint.
    void dropLinkPictures();
    // How long a link stays live after its last change, unless a drag is still going on.
    static constexpr int kSettleMs = 400;
    // True while changed links wait out kSettleMs before going back into the pictures.
    bool settlePending() const { return m_settleTimer.isActive(); }
    // Runs a pending settling at once, as the end of kSettleMs would (during a drag the links
    // stay live and the wait starts again): tests take the event instead of waiting the time.
    void settleNow();

    // Why a link from source to target is refused (a short Chinese sentence for the user); empty
    // when it is allowed.
    static QString linkRefusal(const DiagramItem *source, const DiagramItem *target);
    // Drops the link being drawn, if any; true when there was one.
    bool cancelPendingLink();
    // For the edit history and the clipboard, which bring back or add nodes and links whose
    // entries are in the document already: the same items a press or a drawn link makes.
    DiagramItem *addNodeItem(const QString &id, DiagramItem::DiagramType type, const QPointF &pos)
    {
        return addNode(id, type, pos);
    }
    Arrow *addLinkItem(DiagramItem *source, DiagramItem *target) { return addLink(source, target); }
    // The node item of the entry named id; null when there is none.
    DiagramItem *node(const QByteArray &id) const { return m_nodes.value(id); }
    // Every node item by its entry's name, in no particular order.
    const QHash<QByteArray, DiagramItem *> &nodes() const { return m_nodes; }
    // The link item from the node source to the node target; null when there is none.
    Arrow *link(const QByteArray &source, const QByteArray &target) const;
    // Takes the link off both its nodes and out of the scene holding it, and deletes it; its
    // entry goes with it unless the document is locked. The one way links are deleted: static,
    // so that nodes in a plain scene delete theirs alike.
    static void removeLink(Arrow *link);
    // Draws the links (source, target) dashed, as ones no saved conversation takes, and the
    // links marked before solid again; an empty list clears the marks.
    void setUntakenLinks(const QVector<QPair<QByteArray, QByteArray>> &links);
    const QVector<QPair<QByteArray, QByteArray>> &untakenLinks() const { return m_untaken; }
    // Brings the items in line with the document after an undo or redo changed these units:
    // nodes that went are deleted, nodes that came are made, changed nodes keep their items and
    // take their positions, properties and links from their entries. Nothing is written.
    void followDocument(const std::vector<DocChange> &changes);
    // A text note as a press in the note mode makes one, holding text, not being edited.
    DiagramTextItem *addNoteItem(const QPointF &pos, const QString &text);
    // The next free id for a node of type, from the scene's counters.
    QString takeNodeId(DiagramItem::DiagramType type) { return nextNodeId(type); }

public slots:
    void setMode(DiagramScene::Mode mode);
    void setItemType(DiagramItem::DiagramType type);
    void editorLostFocus(DiagramTextItem *item);

signals:
    void itemInserted(DiagramItem *item);
    void textInserted(QGraphicsTextItem *item);
    void itemSelected(QGraphicsItem *item);
    // A drawn link was refused, for reason, where the pointer was released.
    void linkRefused(const QString &reason, const QPointF &scenePos);
    // A node's position changed (dragged, placed, laid out); the canvas's bounds and overview
    // follow it.
    void nodeMoved(DiagramItem *node);
    // A text note came, went, moved or changed its text.
    void notesChanged();
    // The mouse was pressed on a node or a link (element), before the press selects it; the
    // property tree shows it (ElementSelection).
    void elementPressed(QGraphicsItem *element);

protected:
    // The background, then every layer's links where they meet what is repainted. A view's
    // viewport copies the settled links from its picture of them (LinkCache) and draws the
    // live ones over it; anything else (an export, a grab at an offset) gets every link drawn.
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    // After the items: the link layers give their rectangles again (see keepLayersOutOfPaint).
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    // Stacking of nodes held by groups: among nodes of equal z the one placed later lies on
    // top, as among top-level items. A node at z 0 lives in the group it was placed in, in the
    // order of placing; a node with any other z is taken out to the top level, in the order of
    // placing among the nodes there. The start node, placed first, stays at the top level.
    friend class DiagramItem;
    void nodeEntered(DiagramItem *node);
    void nodeRestacked(DiagramItem *node);
    void nodeLeaving(DiagramItem *node);
    void raiseNode(DiagramItem *node);
    // The group a node of that stacking sequence goes to, made when the last one is full.
    NodeGroup *groupForNewNode(quint64 sequence);
    NodeGroup *homeGroup(quint64 sequence) const;

    // Links changing now (live) are drawn over the views' pictures of the others, so that a
    // drag does not draw again every line that crosses the moved ones. A settled link that
    // changes is taken out of the pictures and becomes live; once no link changed for
    // kSettleMs and no drag is going on, the live links settle into the pictures again.
    friend class Arrow;
    // From a link in a layer: the rectangles (scene coordinates) it draws in, before a change
    // and after it, or as it leaves the scene (or is destroyed); the same more closely, for the
    // pictures, when it is settled.
    void linkRepaint(Arrow *link, const std::vector<QRectF> &rects,
                     const std::vector<QRectF> &inPictures, bool leaving);
    void settleLinks();
    // Repaints the rectangles (in scene coordinates) in every view, and has the views' pictures
    // of the settled links drawn again in inPictures: the scene draws links (drawBackground),
    // so the framework does not repaint them. Past a few thousand rectangles in one pass of the
    // event loop (a paste or an undo of many links), the views and pictures are drawn whole
    // instead: merging ever more rectangles into the views' update regions would cost more.
    void repaintArea(const std::vector<QRectF> &rects, const std::vector<QRectF> &inPictures);
    void forgetPictures(const std::vector<QRectF> &rects);
    // The view whose viewport painter draws on, as the view set it up, when its background lets
    // a picture stand for it; null for anything else.
    QGraphicsView *viewPainting(QPainter *painter) const;
    void paintFromPicture(QGraphicsView *view, QPainter *painter, const QRectF &rect);
    // For the rest of a view's paint from its picture, after the background: the framework
    // need not visit the links, which the picture and the live links drew. The scene's index is
    // brought up to date first, as it files the layers by the rectangles they give.
    void keepLayersOutOfPaint();
    void letLayersIntoPaint();

    void load();
    // Makes the links of source's entry that have no item, and deletes the items of links its
    // entry no longer holds.
    void followLinks(DiagramItem *source);
    DiagramItem *addNode(const QString &id, DiagramItem::DiagramType type, const QPointF &pos,
                         uint32_t entryIndexHint = UINT32_MAX);
    Arrow *addLink(DiagramItem *source, DiagramItem *target, uint32_t entryIndexHint = UINT32_MAX);
    LinkLayer *layerFor(const QRectF &linkRect);
    QString nextNodeId(DiagramItem::DiagramType type);
    void finishPendingLine();

    Mode m_mode = MoveItems;
    DiagramItem::DiagramType m_itemType = DiagramItem::Play;
    QMenu *m_itemMenu = nullptr;                // not owned
    QGraphicsLineItem *m_pendingLine = nullptr; // owned by the scene while a link is dragged
    DiagramTextItem *m_textItem = nullptr;      // owned by the scene
    QFont m_textFont;
    QColor m_itemColor = Qt::white;
    QBrush m_itemBrush{m_itemColor}; // shared by every node
    QColor m_lineColor = Qt::black;
    QColor m_textColor = Qt::black;
    QHash<QByteArray, DiagramItem *> m_nodes; // every node item by its entry's name
    DiagramItem *m_startNode = nullptr;       // owned by the scene
    quint32 m_flowCounter = 0;
    quint32 m_globalCounter = 0;
    // Links are filed under a layer of the canvas square their bounding rectangle's centre falls
    // in when they are made: the one being filled there for links of their kind, long or short
    // (layers are owned by the scene).
    struct FillingLayer
    {
        LinkLayer *layer = nullptr;
        int links = 0;
    };
    QHash<quint64, FillingLayer> m_linkLayers;        // by column and row
    std::vector<LinkLayer *> m_allLayers;             // owned by the scene, in the order made
    std::vector<NodeGroup *> m_nodeGroups;            // owned by the scene, in the order made
    QVector<QPair<QByteArray, QByteArray>> m_untaken; // the links drawn dashed
    int m_lastGroupFill = 0;                          // nodes placed in the last group
    QMap<quint64, DiagramItem *> m_raisedNodes;       // taken out of their group, by sequence
    quint64 m_nextSequence = 1;
    bool m_tearingDown = false;
    size_t m_repaintRects = 0;   // asked for by links in this pass of the event loop
    size_t m_forgottenRects = 0; // taken out of the pictures in this pass
    bool m_repaintingAll = false;
    std::vector<Arrow *> m_liveLinks; // a link's m_liveSlot is its place here
    QTimer m_settleTimer;
    std::unordered_map<const QGraphicsView *, std::unique_ptr<LinkCache>> m_linkPictures;
    bool m_repaintCountQueued = false;
    LinkLayer::PaintShare m_layerShare;
};
