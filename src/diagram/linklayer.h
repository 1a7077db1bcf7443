#pragma once
// A container for the links of one part of the canvas. A link's bounding rectangle spans from
// one node to the other, so long links cover much of the canvas; in the scene's BSP index each
// of them would be filed under every cell it covers, which for many long links grows without
// bound. Links held by a layer stay out of that index: the scene files the layer once and looks
// at its links only where the layer's rectangle, the union of its links' rectangles, meets the
// query. The layer draws nothing and takes no mouse button; item queries list it below the links
// (the framework looks into a layer's links only when the layer itself is hit).
//
// Its links draw nothing by themselves either: the framework repaints both bounding rectangles
// of an item that draws and moves, and a long link's rectangle covers much of the view, so one
// dragged node would repaint most of the canvas. A link asks instead for the narrow rectangles
// along its lines, and the scene, before any item, draws each layer's links where they meet the
// area being repainted (paintLinks); a view copies the links that are not changing from its
// picture of them (see LinkCache). Layers and links lie below every node, so drawing them first
// keeps them there.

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

    explicit LinkLayer(QGraphicsItem *parent = nullptr);

    // Grows the layer so that it holds rect (in the layer's coordinates); a link calls this
    // whenever its line changes, which also makes the layer read the link's hit area again
    // (only that link's, when it is named).
    void include(const QRectF &rect, const QGraphicsItem *changed = nullptr);

    int type() const override { return Type; }
    QRectF boundingRect() const override { return m_bounds; }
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
    mutable std::vector<LinkRecord> m_records;
    // The children the records were read from; a different list of children (a link added or
    // removed) reads them again.
    mutable QList<QGraphicsItem *> m_recordedChildren;
    mutable bool m_recordsValid = false;
};
