#pragma once
// A container for the links of one part of the canvas. A link's bounding rectangle spans from
// one node to the other, so long links cover much of the canvas; in the scene's BSP index each
// of them would be filed under every cell it covers, which for many long links grows without
// bound. Links held by a layer stay out of that index: the scene files the layer once and looks
// at its links only where the layer's rectangle, the union of its links' rectangles, meets the
// query. The layer draws nothing (though it is not marked as drawing nothing: see below) and
// takes no mouse button; item queries list it below the links (the framework looks into a
// layer's links only when the layer itself is hit).
//
// Its links draw nothing by themselves either: the framework repaints both bounding rectangles
// of an item that draws and moves, and a long link's rectangle covers much of the view, so one
// dragged node would repaint most of the canvas. A link asks instead for the narrow rectangles
// along its lines, and the scene, before any item, draws each layer's links where they meet the
// area being repainted (paintLinks); a view copies the links that are not changing from its
// picture of them (see LinkCache). Layers and links lie below every node, so drawing them first
// keeps them there.
//
// While a view copies the links from its picture, the framework would still visit every link
// of each layer it paints, to find there is nothing to draw; with tens of thousands of long
// links that visit is a large part of a small repaint. For that paint the scene has the layers
// keep out of it (PaintShare::keptOut): a layer then gives the framework an empty rectangle, and
// the framework does not look into a layer whose rectangle misses what it repaints (an empty one
// lies at the origin; where that is repainted, the links are visited, to no harm). The scene's
// index files the layer by the same rectangle, so the scene first brings the index up to date
// (PaintShare::indexStale), and a layer that grows has the layers stop keeping out at once.

#include <QGraphicsItem>
#include <QLineF>
#include <QList>
#include <QRectF>

#include <vector>

class ExposedArea;

class LinkLayer : public QGraphicsItem
{
public:
    enum { Type = UserType + 16 };

    // What the layers of one scene share about the paints of its views (see above).
    struct PaintShare
    {
        bool keptOut = false; // the framework is to pass the layers by in this paint
        // The index may have layers to file by their rectangles: one was made or grew, or the
        // scene rect changed (the index then files every item again).
        bool indexStale = true;
    };

    // share: the scene's, which outlives the layer; null for a layer on its own.
    explicit LinkLayer(PaintShare *share = nullptr, QGraphicsItem *parent = nullptr);

    // Grows the layer so that it holds rect (in the layer's coordinates); a link calls this
    // whenever its line changes, which also makes the layer read the link's hit area again
    // (only that link's, when it is named).
    void include(const QRectF &rect, const QGraphicsItem *changed = nullptr);

    int type() const override { return Type; }
    // Empty while the share says the layers keep out of a paint: set by the scene for the
    // paint of a view that copies the links from its picture, and off again once the items are
    // painted, before anything else asks for the rectangle.
    QRectF boundingRect() const override
    {
        return m_share != nullptr && m_share->keptOut ? QRectF() : m_bounds;
    }
    QPainterPath shape() const override;
    // Whether one of the layer's links meets path. The framework asks this before it looks into
    // the layer's links at all; for a click, answered from the links' own cheap tests rather
    // than the whole rectangle, it spares looking at each link of every layer whose rectangle
    // holds the point (of which, with long links crossing the canvas, there are many), with a
    // path built for each of them.
    bool collidesWithPath(const QPainterPath &path,
                          Qt::ItemSelectionMode mode = Qt::IntersectsItemShape) const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget = nullptr) override;
    // Which links paintLinks draws: all of them, or those a view keeps in its picture (see
    // LinkCache) or those it draws over it, the live ones (changing now).
    enum class Links { All, Settled, Live };
    // Draws the layer's links of that kind, in their stacking order, where they meet area (in
    // the layer's coordinates, which painter draws in).
    void paintLinks(QPainter *painter, const ExposedArea &area, Links which = Links::All);

private:
    // What a hit test needs of each link, read from the links when a test first needs it after
    // a change and kept side by side: with long links crossing the canvas, a click tests every
    // link of most layers, and going to each link item for its rectangle, visibility and line
    // costs more than the test itself. A link that is not a plain link at the layer's origin is
    // asked itself.
    struct LinkRecord
    {
        QRectF bounds; // in the layer's coordinates
        QLineF line;
        QRectF headArea;
        qreal half = 0;
        QGraphicsItem *link = nullptr;
        bool plain = false;
    };
    static LinkRecord recordOf(QGraphicsItem *child);
    void ensureRecords() const;

    QRectF m_bounds;
    PaintShare *m_share = nullptr;
    mutable std::vector<LinkRecord> m_records;
    // The children the records were read from; a different list of children (a link added or
    // removed) reads them again.
    mutable QList<QGraphicsItem *> m_recordedChildren;
    mutable bool m_recordsValid = false;
};
