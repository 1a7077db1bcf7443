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

// Whether the rectangles share a point, edges and empty rectangles included.
static bool touches(const QRectF &a, const QRectF &b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom()
           && b.top() <= a.bottom();
}

bool LinkLayer::collidesWithPath(const QPainterPath &path, Qt::ItemSelectionMode mode) const
{
    // Other modes (a rubber band that must hold whole items) keep to the rectangle.
    if (mode != Qt::IntersectsItemShape)
        return QGraphicsItem::collidesWithPath(path, mode);
    const QRectF area = path.controlPointRect();
    if (!touches(m_bounds, area))
        return false;
    for (const QGraphicsItem *link : childItems()) {
        if (!link->isVisible())
            continue;
        // Links lie in the layer's coordinates; only a moved one needs the path mapped.
        if (link->pos().isNull() && link->transform().isIdentity()) {
            if (touches(link->boundingRect(), area) && link->collidesWithPath(path, mode))
                return true;
        } else if (link->collidesWithPath(link->mapFromParent(path), mode)) {
            return true;
        }
    }
    return false;
}

void LinkLayer::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) {}
