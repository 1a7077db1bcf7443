#include "diagram/linklayer.h"

#include "diagram/arrow.h"
#include "diagram/exposedarea.h"
#include "diagram/linegeometry.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

LinkLayer::LinkLayer(PaintShare *share, QGraphicsItem *parent)
    : QGraphicsItem(parent), m_share(share)
{
    if (m_share != nullptr)
        m_share->indexStale = true;
    // The scene draws the layer's links (paintLinks); the layer itself draws nothing. It is not
    // marked so, though: the framework passes over the links of a layer that draws only when
    // the layer's rectangle misses the repaint, which the scene makes use of (PaintShare).
    // The links lie inside the layer's rectangle, which keeps them out of the scene's index.
    setFlag(ItemContainsChildrenInShape, true);
    setAcceptedMouseButtons(Qt::NoButton);
}

void LinkLayer::include(const QRectF &rect, const QGraphicsItem *changed)
{
    // A dragged node moves a few of many links; their records are read again, not all.
    auto record = m_records.end();
    if (m_recordsValid && changed != nullptr) {
        record = std::find_if(m_records.begin(), m_records.end(),
                              [changed](const LinkRecord &r) { return r.link == changed; });
    }
    if (record != m_records.end())
        *record = recordOf(record->link);
    else
        m_recordsValid = false;
    if (m_bounds.contains(rect))
        return;
    // The index takes the layer out by the rectangle it gives now, which must be the one it was
    // filed by.
    if (m_share != nullptr) {
        m_share->keptOut = false;
        m_share->indexStale = true;
    }
    // Growing needs no repaint (the links ask for their own); for a layer that draws, the
    // framework would repaint the whole of its new rectangle in every view.
    setFlag(ItemHasNoContents, true);
    prepareGeometryChange();
    m_bounds = m_bounds.isNull() ? rect : m_bounds.united(rect);
    setFlag(ItemHasNoContents, false);
}

QPainterPath LinkLayer::shape() const
{
    QPainterPath path;
    path.addRect(m_bounds);
    return path;
}

LinkLayer::LinkRecord LinkLayer::recordOf(QGraphicsItem *child)
{
    LinkRecord record;
    record.link = child;
    record.bounds = child->mapRectToParent(child->boundingRect());
    // Links lie in the layer's coordinates; only a moved one needs the path mapped.
    record.plain =
        child->type() == Arrow::Type && child->pos().isNull() && child->transform().isIdentity();
    if (record.plain) {
        const Arrow::HitArea area = static_cast<const Arrow *>(child)->hitArea();
        record.line = area.line;
        record.headArea = area.headArea;
        record.half = area.half;
    }
    return record;
}

void LinkLayer::ensureRecords() const
{
    const QList<QGraphicsItem *> children = childItems();
    if (m_recordsValid && children == m_recordedChildren)
        return;
    m_records.clear();
    m_records.reserve(size_t(children.size()));
    for (QGraphicsItem *child : children)
        m_records.push_back(recordOf(child));
    m_recordedChildren = children;
    m_recordsValid = true;
}

bool LinkLayer::collidesWithPath(const QPainterPath &path, Qt::ItemSelectionMode mode) const
{
    // Other modes (a rubber band that must hold whole items) keep to the rectangle.
    if (mode != Qt::IntersectsItemShape)
        return QGraphicsItem::collidesWithPath(path, mode);
    const QRectF area = path.controlPointRect();
    if (!rectsTouch(m_bounds, area))
        return false;
    ensureRecords();
    // The path lies inside area, so a link that cannot meet area cannot meet the path.
    for (const LinkRecord &record : m_records) {
        if (!rectsTouch(record.bounds, area))
            continue;
        if (record.plain) {
            if (!Arrow::mayMeet(Arrow::HitArea{record.line, record.half, record.headArea}, area))
                continue;
            if (record.link->isVisible() && record.link->collidesWithPath(path, mode))
                return true;
        } else if (record.link->isVisible()
                   && record.link->collidesWithPath(record.link->mapFromParent(path), mode)) {
            return true;
        }
    }
    return false;
}

void LinkLayer::paintLinks(QPainter *painter, const ExposedArea &area, Links which)
{
    if (!isVisible() || !area.meets(m_bounds))
        return;
    ensureRecords();
    for (const LinkRecord &record : m_records) {
        if (!area.meets(record.bounds) || record.link->type() != Arrow::Type)
            continue;
        auto *link = static_cast<Arrow *>(record.link);
        if (which != Links::All && link->isLive() != (which == Links::Live))
            continue;
        if (record.plain) {
            link->paintLink(painter, area);
            continue;
        }
        // A link moved within the layer: drawn in its own coordinates.
        const QTransform toLayer = link->itemTransform(this);
        std::vector<QRectF> rects;
        const QTransform toLink = toLayer.inverted();
        for (const QRectF &r : area.rects())
            rects.push_back(toLink.mapRect(r));
        painter->save();
        painter->setTransform(toLayer, true);
        link->paintLink(painter, ExposedArea(rects, 0));
        painter->restore();
    }
}

void LinkLayer::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) {}
