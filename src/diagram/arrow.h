#pragma once
// One link (branch) of the call-script graph: a line with an arrowhead at the target node and a
// caption, and the keeper of the link's entry in the source node's "subflow" object. The entry is
// created (or reused) on construction and removed on destruction unless the document is locked.

#include "diagram/captiontext.h"
#include "model/documentedit.h"

#include <QColor>
#include <QFont>
#include <QGraphicsLineItem>

#include <QList>
#include <QPolygonF>
#include <QStaticText>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <vector>

class DiagramItem;
class ExposedArea;
class FlowActionItemModel;
struct JsonObject;

class Arrow : public QGraphicsLineItem
{
public:
    enum { Type = UserType + 4 };

    // Both nodes are not owned and must stay alive while the link is shown; the link keeps their
    // ids, so destroying it never touches them.
    Arrow(DiagramItem *source, DiagramItem *target, QGraphicsItem *parent = nullptr);
    // The same, told where the entry probably is among the source's links (its index in the
    // "subflow" object), which spares a search through a node's many links while loading.
    Arrow(DiagramItem *source, DiagramItem *target, uint32_t entryIndexHint,
          QGraphicsItem *parent = nullptr);
    ~Arrow() override;

    DiagramItem *sourceNode() const { return m_source; }
    DiagramItem *targetNode() const { return m_target; }
    QString sourceId() const { return m_sourceId; }
    QString targetId() const { return m_targetId; }

    void setLinkColor(const QColor &color);
    QColor linkColor() const { return m_color; }
    // Sets the line from the source node's centre to the target node's centre; a link with a way
    // back (paired) runs kPairGap to the right of that, seen from its source, so that the two
    // lie side by side with their arrowheads and captions apart.
    void refreshLine();
    static constexpr qreal kPairGap = 4;
    // Whether the link from the target to the source exists as well (kept by the scene).
    bool isPaired() const { return m_paired; }
    void setPaired(bool paired);
    // Builds the property rows again from the entry (after an undo or redo changed it): at once,
    // inside a reset of the model, when the model was built, so that a view showing it goes on
    // showing the link; otherwise when they are next asked for.
    void reloadProperties();

    // The descriptor lists; built from the entry on first use.
    QList<QVariantMap> &nodeProperties();
    QList<QVariantMap> &argumentProperties();
    // The property model when it has been built; null otherwise (builds nothing).
    FlowActionItemModel *builtPropertyModel() const { return m_propertyModel.get(); }
    FlowActionItemModel *propertyModel();

    // The caption drawn on the link: "priority.description", the description alone, or nothing.
    QString caption() const;
    // Whether the link is drawn dashed, as one no saved conversation takes. The caller has the
    // scene draw the link again (DiagramScene::setUntakenLinks).
    void setUntaken(bool untaken) { m_untaken = untaken; }
    bool untaken() const { return m_untaken; }

    // The link's entry in the current document; null when there is none. The source node must
    // be alive.
    JsonObject *linkEntry() const;
    // The link's entry, made through the document's owner when it is missing (and the source
    // node has an entry); null otherwise.
    JsonObject *ensureEntry();
    // Where the link's entry is in the document, for writing it through the document's owner.
    DocPath entryPath() const;

    // What a hit test needs of the link, kept by its layer in one place for all of its links:
    // the line in the link's coordinates, half the width of the band that takes clicks, and the
    // area the arrowhead lies in.
    struct HitArea
    {
        QLineF line;
        qreal half = 0;
        QRectF headArea;
    };
    HitArea hitArea() const;
    // Whether r can meet the link: the band is tested exactly, the arrowhead by its area, so a
    // false answer is final and a true one is settled by collidesWithPath.
    static bool mayMeet(const HitArea &area, const QRectF &r);

    // Draws the link where it meets area (in the link's coordinates). A link in a layer draws
    // nothing by itself: the scene draws the layers' links, so that moving a link repaints only the
    // narrow chain of rectangles along its old and new lines rather than both of its (for a long
    // link, huge) bounding rectangles, which the framework would repaint for an item that draws
    // itself.
    void paintLink(QPainter *painter, const ExposedArea &area);
    // Whether the link is changing now: the views draw it over their pictures of the other
    // links (see LinkCache) until the scene settles it.
    bool isLive() const { return m_liveSlot >= 0; }
    // Repaints all the link draws, after a change the link does not see itself (its caption
    // edited in the property tree).
    void repaintWhole() { requestRepaint({boundingRect()}); }

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    bool contains(const QPointF &point) const override;
    bool collidesWithPath(const QPainterPath &path,
                          Qt::ItemSelectionMode mode = Qt::IntersectsItemShape) const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget = nullptr) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    struct Geometry
    {
        QLineF line; // from where the link meets the target's outline to the source's centre
        QPolygonF head;
    };
    Geometry visibleGeometry() const;
    // How far a paired link's line lies from the centres' line; none for a single link.
    QPointF pairShift(const QLineF &centres) const;
    // The same for the nodes' centres at the ends of centres (source first).
    Geometry geometryFor(const QLineF &centres) const;
    // Rectangles (in the link's coordinates) covering all the link draws with its nodes' centres
    // at the ends of centres: its line out to half either side (in pieces about piece long, and
    // only near within), its arrowhead and its caption.
    void footprint(const QLineF &centres, qreal half, qreal piece, const QRectF &within,
                   std::vector<QRectF> *out);
    bool drawnByLayer() const;
    // Asks the scene to repaint the rectangles (in the link's coordinates), before a change of
    // what the link draws and after it, or as it leaves the scene.
    void requestRepaint(const std::vector<QRectF> &rects, bool leaving = false);
    // The same for what the link draws with its nodes' centres at the ends of centres, its
    // selection's dashes included or not.
    void requestRepaint(const QLineF &centres, bool withDashes);
    // Appends the rectangles (in the scene's coordinates) covering what the link draws with its
    // nodes' centres at the ends of centres, near what the views show: to repaint with its line
    // in pieces of kRepaintPiece view pixels, to inPictures in pieces of kPicturePiece (either
    // may be null); nothing when it is not drawn by a layer or no view shows the scene.
    void drawnArea(const QLineF &centres, bool withDashes, std::vector<QRectF> *repaint,
                   std::vector<QRectF> *inPictures);
    // Pieces (in view pixels) for the views' pictures, which draw every line crossing what they
    // take again, and for the views' repaints, which copy from the pictures: there the number of
    // rectangles costs more than a larger area, up to where the nodes in it take over (64 did
    // best on long links and on a star of overlapping nodes both).
    static constexpr qreal kPicturePiece = 32;
    static constexpr qreal kRepaintPiece = 64;
    // The scene keeps the live links and settles them.
    friend class DiagramScene;
    // The width of the band around the line that takes clicks: wider than the drawn line.
    qreal pickWidth() const;
    // Where the arrowhead lies: around the target's outline, out to the arrowhead's size.
    QRectF headArea() const;
    void ensureProperties();

    DiagramItem *m_source = nullptr; // not owned
    DiagramItem *m_target = nullptr; // not owned
    QString m_sourceId;
    QString m_targetId;
    QByteArray m_sourceKey; // the ids as member names
    QByteArray m_targetKey;
    mutable uint32_t m_entryIndex = UINT32_MAX; // where the entry was last found
    QColor m_color = Qt::black;
    qreal m_penWidth = 2;
    int m_liveSlot = -1; // where the scene keeps the link among its live ones; -1 when settled
    bool m_paired = false;
    mutable QLineF m_boundsLine;
    mutable QRectF m_bounds;
    mutable bool m_boundsValid = false;
    mutable QPointF m_meet; // where the line meets the target's outline, for these positions:
    mutable QPointF m_meetSource;
    mutable QPointF m_meetTarget;
    mutable bool m_meetValid = false;
    QFont m_labelFont;
    QString m_initialDescription;
    QString m_initialPriority;
    CaptionText m_captionText{60, Qt::AlignLeft};
    bool m_propertiesBuilt = false;
    bool m_untaken = false; // drawn dashed: no saved conversation goes along it
    QList<QVariantMap> m_nodeProperties;
    QList<QVariantMap> m_argumentProperties;
    std::unique_ptr<FlowActionItemModel> m_propertyModel;
};
