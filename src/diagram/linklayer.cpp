#include "diagram/linklayer.h"

#include <QPainterPath>

LinkLayer::LinkLayer(QGraphicsItem *parent) : QGraphicsItem(parent)
{
    setFlag(ItemHasNoContents, true);
    // The links lie inside the layer's rectangle, which keeps them out of the scene's index.
    setFlag(ItemContainsChildrenInShape, true);
    setAcceptedMouseButtons(Qt::NoButton);
}

void LinkLayer::include(const QRectF &rect)
{
    if (m_bounds.contains(rect))
        return;
    prepareGeometryChange();
    m_bounds = m_bounds.isNull() ? rect : m_bounds.united(rect);
}

QPainterPath LinkLayer::shape() const
{
    QPainterPath path;
    path.addRect(m_bounds);
    return path;
}

void LinkLayer::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) {}
