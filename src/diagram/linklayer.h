#pragma once
// A container for the links of one part of the canvas. A link's bounding rectangle spans from
// one node to the other, so long links cover much of the canvas; in the scene's BSP index each
// of them would be filed under every cell it covers, which for many long links grows without
// bound. Links held by a layer stay out of that index: the scene files the layer once and looks
// at its links only where the layer's rectangle, the union of its links' rectangles, meets the
// query. The layer draws nothing and takes no mouse button; item queries list it below the links
// (the framework looks into a layer's links only when the layer itself is hit).

#include <QGraphicsItem>
#include <QRectF>

class LinkLayer : public QGraphicsItem
{
public:
    enum { Type = UserType + 16 };

    explicit LinkLayer(QGraphicsItem *parent = nullptr);

    // Grows the layer so that it holds rect (in the layer's coordinates); a link calls this
    // whenever its line changes.
    void include(const QRectF &rect);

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

private:
    QRectF m_bounds;
};
