#include "diagram/linklayer.h"

#include "diagram/arrow.h"
#include "diagram/exposedarea.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>

#include <cmath>

LinkLayer::LinkLayer(QGraphicsItem *parent) : QGraphicsItem(parent)
{
    // The links lie inside the layer's rectangle, which keeps them out of the scene's index.
    setFlag(ItemContainsChildrenInShape, true);
    setFlag(ItemUsesExtendedStyleOption, true);
    setAcceptedMouseButtons(Qt::NoButton);
}

void LinkLayer::include(const QRectF &rect)
{
    m_recordsValid = false;
    if (m_bounds.contains(rect))
        return;
    prepareGeometryChange();
    if (m_bounds.isNull()) {
        m_bounds = rect;
        return;
    }
    // A link dragged out of the layer would otherwise grow it, and repaint it all, at each step.
    const qreal spare = 200;
    m_bounds = m_bounds.united(rect.adjusted(-spare, -spare, spare, spare));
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

void LinkLayer::ensureRecords() const
{
    const QList<QGraphicsItem *> children = childItems();
    if (m_recordsValid && children == m_recordedChildren)
        return;
    m_records.clear();
    m_records.reserve(size_t(children.size()));
    for (QGraphicsItem *child : children) {
        LinkRecord record;
        record.link = child;
        record.bounds = child->mapRectToParent(child->boundingRect());
        // Links lie in the layer's coordinates; only a moved one needs the path mapped.
        record.plain = child->type() == Arrow::Type && child->pos().isNull()
                       && child->transform().isIdentity();
        if (record.plain) {
            const Arrow::HitArea area = static_cast<const Arrow *>(child)->hitArea();
            record.line = area.line;
            record.headArea = area.headArea;
            record.half = area.half;
        }
        m_records.push_back(record);
    }
    m_recordedChildren = children;
    m_recordsValid = true;
}

bool LinkLayer::collidesWithPath(const QPainterPath &path, Qt::ItemSelectionMode mode) const
{
    // Other modes (a rubber band that must hold whole items) keep to the rectangle.
    if (mode != Qt::IntersectsItemShape)
        return QGraphicsItem::collidesWithPath(path, mode);
    const QRectF area = path.controlPointRect();
    if (!touches(m_bounds, area))
        return false;
    ensureRecords();
    // The path lies inside area, so a link that cannot meet area cannot meet the path.
    for (const LinkRecord &record : m_records) {
        if (!touches(record.bounds, area))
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

namespace {

// The area a repaint covers, in the coordinates the painter draws in: the painter's system clip
// (what the window system asked to repaint, in device pixels) where there is one, otherwise the
// exposed rectangle. The layers of one repaint share their coordinates, so the area is kept
// for the next layer.
const ExposedArea &exposedArea(QPainter *painter, const QStyleOptionGraphicsItem *option,
                               const QRectF &bounds)
{
    struct Kept
    {
        QRegion clip;
        QTransform transform;
        QRectF exposed;
        ExposedArea area;
        bool valid = false;
    };
    static Kept kept;

    QRegion clip;
    if (QPaintEngine *engine = painter->paintEngine())
        clip = engine->systemClip();
    const QTransform transform = painter->deviceTransform();
    const QRectF exposed =
        option != nullptr && !option->exposedRect.isEmpty() ? option->exposedRect : bounds;
    if (kept.valid && kept.transform == transform && kept.clip == clip
        && (!clip.isEmpty() || kept.exposed == exposed))
        return kept.area;

    bool invertible = false;
    const QTransform toItem = transform.inverted(&invertible);
    // A line drawn near the area reaches into it by half the links' pen (1) and a pixel of
    // rasterizing either way, in the item's units and in the device's.
    const qreal scale = std::sqrt(std::abs(transform.determinant()));
    const qreal margin = 2 + (scale > 0 ? 2 / scale : 0);
    std::vector<QRectF> rects;
    if (!clip.isEmpty() && invertible) {
        rects.reserve(size_t(clip.rectCount()));
        for (const QRect &r : clip)
            rects.push_back(toItem.mapRect(QRectF(r)));
    } else {
        rects.push_back(exposed);
    }
    kept.clip = clip;
    kept.transform = transform;
    kept.exposed = exposed;
    kept.area = ExposedArea(rects, margin);
    kept.valid = true;
    return kept.area;
}

} // namespace

void LinkLayer::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const ExposedArea &area = exposedArea(painter, option, m_bounds);
    if (!area.meets(m_bounds))
        return;
    ensureRecords();
    for (const LinkRecord &record : m_records) {
        if (!area.meets(record.bounds) || record.link->type() != Arrow::Type)
            continue;
        auto *link = static_cast<Arrow *>(record.link);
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
