#pragma once
// One node of the call-script graph: its picture on the canvas and the keeper of its entry in the
// document's "flow" object. The entry is created (or reused) on construction and removed on
// destruction unless the document is locked.

#include "diagram/captiontext.h"
#include "model/documentedit.h"

#include <QFont>
#include <QGraphicsPolygonItem>

#include <QList>
#include <QStaticText>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>

class Arrow;
class FlowActionItemModel;
class QMenu;
struct JsonObject;

class DiagramItem : public QGraphicsPolygonItem
{
public:
    enum { Type = UserType + 5 };
    enum DiagramType { Start = 0, Play, Hangup, Acd, Transfer, Global, Return };

    // contextMenu is not owned; it may be null.
    DiagramItem(QString id, DiagramType type, QMenu *contextMenu, QGraphicsItem *parent = nullptr);
    // As above, placed at pos (the entry's position becomes pos, as after a move), with the
    // position of the node's member in the "flow" object when the caller knows it (the scene
    // while loading), which spares a search through every member.
    DiagramItem(QString id, DiagramType type, QMenu *contextMenu, const QPointF &pos,
                uint32_t entryIndexHint, QGraphicsItem *parent = nullptr);
    ~DiagramItem() override;

    // The action string stored for a type ("start", "cti_play_and_detect_speech", ...).
    static const char *actionOf(DiagramType type);
    // The type whose action equals action exactly; Start for null or an unknown action.
    static DiagramType typeOfAction(const char *action);
    // The type label drawn on the node ("开始", "放音", ...).
    static QString labelOf(DiagramType type);

    QString nodeId() const { return m_id; }
    // The id as the name of the node's member in the "flow" object.
    QByteArray entryName() const { return m_key; }
    // Where the node's entry is in the document, for writing it through the document's owner.
    DocPath entryPath() const;
    DiagramType diagramType() const { return m_type; }

    void attachLink(Arrow *link);
    // Removes link (attached once); a link that is not attached is ignored.
    void detachLink(Arrow *link);
    // Deletes every link of the node as DiagramScene::removeLink does.
    void removeAllLinks();
    const QList<Arrow *> &links() const { return m_links; }
    // Whether a link from this node to target is attached here.
    bool hasLinkTo(const DiagramItem *target) const;

    // The descriptor lists; built from the entry on first use (nothing can change the entry's
    // property keys before then except through these lists' model).
    QList<QVariantMap> &nodeProperties();
    QList<QVariantMap> &argumentProperties();
    // The property model over the two lists, owned by the node.
    // The property model when it has been built; null otherwise (builds nothing).
    FlowActionItemModel *builtPropertyModel() const { return m_propertyModel.get(); }
    FlowActionItemModel *propertyModel();
    // Builds the lists again from the entry (after an undo or redo changed it): at once,
    // inside a reset of the model, when the model was built, so that a view showing it goes on
    // showing the node; otherwise when they are next asked for.
    void reloadProperties();

    // Which branch-condition kinds a link starting here carries: bit 1 text, 2 completion, 4 keys.
    int conditionKinds() const;
    QString textConditionHelp() const;
    QString completeConditionHelp() const;
    QString dtmfConditionHelp() const;

    // The caption shown under the type label: the description row's value.
    QString description() const;

    // The node's entry in the current document; null when there is none.
    JsonObject *nodeEntry() const;

    // The order in which the node entered its scene, which decides its stacking among nodes of
    // equal z; 0 outside a scene. Kept by the scene.
    quint64 stackingSequence() const { return m_stackingSequence; }
    void setStackingSequence(quint64 sequence) { m_stackingSequence = sequence; }

    int type() const override { return Type; }
    // The outline widened by the pen, and the outline itself as the hit and collision area; the
    // base class strokes the outline for both, which is most of the cost of a large diagram.
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    // The outline's rectangle widened by the pen; the selection frame is drawn around it.
    QRectF outlineRect() const;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget = nullptr) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;

private:
    // pos: where the node is placed, or null to leave it at the origin.
    DiagramItem(QString id, DiagramType type, QMenu *contextMenu, uint32_t entryIndexHint,
                const QPointF *pos, QGraphicsItem *parent);
    void ensureProperties();
    void writePosition(const QPointF &p);
    // The entry's position made pos unless it holds that already.
    void storePosition(JsonObject *entry, const QPointF &pos);

    QString m_id;
    QByteArray m_key;                  // the id as the member name
    mutable uint32_t m_entryIndex = 0; // where the member was last seen in "flow"
    DiagramType m_type = Play;
    QMenu *m_contextMenu = nullptr; // not owned
    QList<Arrow *> m_links;         // not owned; the scene owns link items
    CaptionText m_caption{98, Qt::AlignCenter};
    QString m_initialDescription; // the caption until the lists are built
    QFont m_labelFont;
    bool m_propertiesBuilt = false;
    quint64 m_stackingSequence = 0;
    QList<QVariantMap> m_nodeProperties;
    QList<QVariantMap> m_argumentProperties;
    std::unique_ptr<FlowActionItemModel> m_propertyModel;
};
