#include "diagram/arrow.h"

#include "base/documentaccess.h"
#include "base/propertydescriptor.h"
#include "base/scriptdocument.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/exposedarea.h"
#include "diagram/linegeometry.h"
#include "diagram/linklayer.h"
#include "model/entrytext.h"
#include "model/flowdoc.h"
#include "model/json.h"
#include "properties/flowactionitemmodel.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QStyleOptionGraphicsItem>

#include <cmath>

using namespace descriptor;

namespace {

constexpr qreal kArrowSize = 20;
constexpr qreal kPi = 3.14159265358979323846;

QVariantMap choiceRow(const char *name, const QString &label, const QString &value,
                      const QStringList &candidates, const QString &help)
{
    QVariantMap d;
    d.insert(kDisplay, label);
    d.insert(kHelp, help);
    d.insert(kName, QString::fromLatin1(name));
    d.insert(kValue, value);
    d.insert(kEditable, false);
    d.insert(kCandidate, candidates);
    return d;
}

QVariantMap conditionRow(const char *name, const QString &label, const QString &help,
                         const JsonObject *entry)
{
    QVariantMap d;
    d.insert(kDisplay, label);
    d.insert(kHelp, help);
    d.insert(kName, QString::fromLatin1(name));
    d.insert(kInputType, kArray);
    QStringList values;
    for (const std::string &s : entryTextList(entry, name))
        values.append(QString::fromStdString(s));
    d.insert(kValue, values);
    return d;
}

// The pen of links: one pen shared by every link of the same colour, where a pen of its own
// would cost each link an allocation.
QPen linkPen(const QColor &color, qreal width)
{
    static QPen shared(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (shared.color() != color || shared.widthF() != width)
        shared = QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return shared;
}

// The pen a link is drawn with. Both ends of the line are covered, one by the source node, the
// other by the arrowhead, so the round cap of the item's pen never shows; a flat one lets the
// rasterizer draw the line directly instead of stroking it into a path first, which on a canvas
// of many long links is most of the cost of a repaint. Shared, like the brush below, so that a
// repaint allocates nothing per link.
const QPen &linePaintPen(const QColor &color, qreal width)
{
    static QPen shared(Qt::black, 2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    if (shared.color() != color || shared.widthF() != width)
        shared = QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    return shared;
}

// The pen of a link no saved conversation takes: the same line, dashed.
const QPen &untakenPaintPen(const QColor &color, qreal width)
{
    static QPen shared(Qt::black, 2, Qt::DashLine, Qt::FlatCap, Qt::RoundJoin);
    if (shared.color() != color || shared.widthF() != width)
        shared = QPen(color, width, Qt::DashLine, Qt::FlatCap, Qt::RoundJoin);
    return shared;
}

const QBrush &linePaintBrush(const QColor &color)
{
    static QBrush shared(Qt::black);
    if (shared.color() != color)
        shared = QBrush(color);
    return shared;
}

} // namespace

Arrow::Arrow(DiagramItem *source, DiagramItem *target, QGraphicsItem *parent)
    : Arrow(source, target, UINT32_MAX, parent)
{
}

Arrow::Arrow(DiagramItem *source, DiagramItem *target, uint32_t entryIndexHint,
             QGraphicsItem *parent)
    : QGraphicsLineItem(parent), m_source(source), m_target(target), m_sourceId(source->nodeId()),
      m_targetId(target->nodeId()), m_sourceKey(source->entryName()),
      m_targetKey(target->entryName()), m_labelFont(CaptionText::labelFont())
{
    setFlags(flags() | ItemIsSelectable | ItemUsesExtendedStyleOption);
    setPen(linkPen(m_color, m_penWidth));

    m_entryIndex = entryIndexHint;
    const JsonObject *entry = linkEntry();
    if (entry == nullptr) {
        entry = ensureEntry();
        m_entryIndex = UINT32_MAX;
    }
    m_initialDescription = QString::fromStdString(entryText(entry, "description"));
    m_initialPriority = QString::fromStdString(entryText(entry, "priority"));
}

Arrow::~Arrow()
{
    // The nodes may be gone; the bounding rectangle holds all the link drew.
    if (scene() != nullptr)
        requestRepaint({boundingRect()}, true);
    // By ids: the source node may already be gone.
    ScriptDocument *doc = currentDocument();
    if (doc != nullptr && !documentLocked(doc->root()))
        doc->remove({"flow", m_sourceKey.toStdString(), "subflow"}, m_targetKey.constData());
}

JsonObject *Arrow::ensureEntry()
{
    // Only below a node that has an entry: a link never makes its source's entry.
    ScriptDocument *doc = currentDocument();
    if (doc == nullptr || m_source->nodeEntry() == nullptr)
        return nullptr;
    return doc->ensureObject(entryPath());
}

DocPath Arrow::entryPath() const
{
    return {"flow", m_sourceKey.toStdString(), "subflow", m_targetKey.toStdString()};
}

JsonObject *Arrow::linkEntry() const
{
    return flowNodeNear(nodeLinks(m_source->nodeEntry()), m_targetKey.constData(), &m_entryIndex);
}

void Arrow::ensureProperties()
{
    if (m_propertiesBuilt)
        return;
    m_propertiesBuilt = true;
    const JsonObject *entry = linkEntry();
    auto text = [entry](const char *key) { return QString::fromStdString(entryText(entry, key)); };

    QVariantMap description;
    description.insert(kDisplay, QStringLiteral("描述"));
    description.insert(kName, QStringLiteral("description"));
    description.insert(kValue, text("description"));
    description.insert(kEditable, true);
    m_nodeProperties.append(description);

    QVariantMap id;
    id.insert(kDisplay, QStringLiteral("ID"));
    id.insert(kHelp, QStringLiteral("唯一ID"));
    // The ids as the file spells them (UTF-8), whatever the node items keep them as.
    id.insert(kValue,
              QString::fromUtf8(m_sourceKey) + QLatin1Char('-') + QString::fromUtf8(m_targetKey));
    id.insert(kReadonly, true);
    id.insert(kEditable, true);
    m_nodeProperties.append(id);

    QVariantMap priority;
    priority.insert(kDisplay, QStringLiteral("优先级"));
    priority.insert(kHelp, QStringLiteral("匹配的顺序"));
    priority.insert(kName, QStringLiteral("priority"));
    priority.insert(kValue, text("priority"));
    priority.insert(kEditable, true);
    priority.insert(kUpdate, true);
    m_nodeProperties.append(priority);

    m_nodeProperties.append(choiceRow(
        "keywordweight", QStringLiteral("关键词权重"), text("keywordweight"),
        {QStringLiteral("0|0:中性"), QStringLiteral("1|1:积极"), QStringLiteral("-1|-1:消极")},
        QStringLiteral(
            "积极关键词(比如肯定)设置为正数；消极关键词(比如否定)设置为负数。中性关键词设置"
            "为0或者不设置")));
    m_nodeProperties.append(
        choiceRow("cleaninput", QStringLiteral("去除前缀"), text("cleaninput"),
                  {QStringLiteral("0|0:NO"), QStringLiteral("1|1:YES")},
                  QStringLiteral("按键或者语音识别结果和关键词匹配前，先去除前缀FDP等")));

    const int kinds = m_source->conditionKinds();
    if (kinds & 1) {
        QVariantMap d = conditionRow(
            "condition.text", QStringLiteral("文本"),
            QStringLiteral("填写匹配的关键词,") + m_source->textConditionHelp(), entry);
        d.insert(kToolW, true);
        m_argumentProperties.append(d);
    }
    if (kinds & 2)
        m_argumentProperties.append(conditionRow(
            "condition.complete", QStringLiteral("完成"),
            QStringLiteral("填写匹配的完成原因,") + m_source->completeConditionHelp(), entry));
    if (kinds & 4)
        m_argumentProperties.append(conditionRow(
            "condition.dtmf", QStringLiteral("按键"),
            QStringLiteral("填写匹配的按键值,") + m_source->dtmfConditionHelp(), entry));
}

QList<QVariantMap> &Arrow::nodeProperties()
{
    ensureProperties();
    return m_nodeProperties;
}

QList<QVariantMap> &Arrow::argumentProperties()
{
    ensureProperties();
    return m_argumentProperties;
}

FlowActionItemModel *Arrow::propertyModel()
{
    if (!m_propertyModel) {
        ensureProperties();
        // The ids may hold a '-', so the model is told where the entry is rather than reading it
        // from the id row. An edit recreates an entry that has gone while the link is shown.
        m_propertyModel = std::make_unique<FlowActionItemModel>(
            &m_nodeProperties, &m_argumentProperties, this, FlowActionItemModel::ElementKind::Link,
            [this] { return ensureEntry() != nullptr ? entryPath() : DocPath(); });
        // The scene keeps pictures of its links; the link tells it what changed.
        m_propertyModel->setRepaint([this] { repaintWhole(); });
    }
    return m_propertyModel.get();
}

void Arrow::reloadProperties()
{
    m_propertiesBuilt = false;
    // A view may be showing the model: it stays, and takes the new rows from its reset.
    FlowActionItemModel::rebuildRows(m_propertyModel.get(), m_nodeProperties, m_argumentProperties,
                                     [this] { ensureProperties(); });
    const JsonObject *entry = linkEntry();
    m_initialDescription = QString::fromStdString(entryText(entry, "description"));
    m_initialPriority = QString::fromStdString(entryText(entry, "priority"));
    repaintWhole();
}

QString Arrow::caption() const
{
    QString description = m_initialDescription;
    QString priority = m_initialPriority;
    if (m_propertiesBuilt && m_nodeProperties.size() >= 3) {
        description = m_nodeProperties.at(0).value(kValue).toString();
        priority = m_nodeProperties.at(2).value(kValue).toString();
    }
    if (description.isEmpty())
        return QString();
    if (priority.isEmpty())
        return description;
    return QStringLiteral("%1.%2").arg(priority, description);
}

void Arrow::setLinkColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    setPen(linkPen(color, m_penWidth));
    requestRepaint(line(), isSelected());
}

void Arrow::setPaired(bool paired)
{
    if (paired == m_paired)
        return;
    m_paired = paired;
    refreshLine();
}

QPointF Arrow::pairShift(const QLineF &centres) const
{
    const qreal length = centres.length();
    if (!m_paired || length <= 0)
        return QPointF();
    // The right-hand normal: the way back, running the other way, lies on the other side.
    return QPointF(-centres.dy(), centres.dx()) * (kPairGap / length);
}

void Arrow::refreshLine()
{
    const QLineF before = line();
    QLineF after(mapFromItem(m_source, 0, 0), mapFromItem(m_target, 0, 0));
    after.translate(pairShift(after));
    if (after == before)
        return;
    requestRepaint(before, isSelected());
    setLine(after);
    if (drawnByLayer())
        static_cast<LinkLayer *>(parentItem())->include(mapRectToParent(boundingRect()), this);
    requestRepaint(after, isSelected());
}

void Arrow::footprint(const QLineF &centres, qreal half, qreal piece, const QRectF &within,
                      std::vector<QRectF> *out)
{
    const QRectF bounds = boundingRect();
    const size_t first = out->size();
    const Geometry g = geometryFor(centres);
    // The line in short pieces, so that a slanting line's rectangles are narrow; only its part
    // within reach of what is shown.
    QLineF shown = g.line;
    if (clipLineToRect(shown, within.adjusted(-half, -half, half, half)))
        coverLine(shown, half, piece, 1024, out);
    out->push_back(
        g.head.boundingRect().adjusted(-m_penWidth, -m_penWidth, m_penWidth, m_penWidth));
    const QString text = caption();
    if (!text.isEmpty()) {
        m_captionText.setText(text, m_labelFont);
        out->push_back(QRectF(g.line.pointAt(0.3), m_captionText.size()));
    }
    // All the link draws is kept inside its bounding rectangle.
    for (size_t i = first; i < out->size(); ++i)
        (*out)[i] &= bounds;
}

void Arrow::requestRepaint(const std::vector<QRectF> &rects, bool leaving)
{
    QGraphicsScene *s = scene();
    if (s == nullptr)
        return;
    // A link that draws itself is repainted by the framework.
    const bool drawn = drawnByLayer() && !s->views().isEmpty();
    std::vector<QRectF> mapped;
    if (drawn) {
        const QTransform toScene = sceneTransform();
        mapped.reserve(rects.size());
        for (const QRectF &r : rects) {
            if (!r.isEmpty())
                mapped.push_back(toScene.isIdentity() ? r : toScene.mapRect(r));
        }
    }
    if (auto *diagram = dynamic_cast<DiagramScene *>(s)) {
        // Told even without rectangles: a live link leaving must be forgotten.
        diagram->linkRepaint(this, mapped, mapped, leaving);
    } else {
        for (const QRectF &r : mapped)
            s->update(r);
    }
}

void Arrow::drawnArea(const QLineF &centres, bool withDashes, std::vector<QRectF> *repaint,
                      std::vector<QRectF> *inPictures)
{
    QGraphicsScene *s = scene();
    if (s == nullptr || !drawnByLayer())
        return;
    const QList<QGraphicsView *> views = s->views();
    if (views.isEmpty())
        return;
    // Pieces in the view that magnifies most; what the views show, in the link's coordinates.
    qreal scale = 0;
    QRectF shown;
    for (const QGraphicsView *view : views) {
        scale = qMax(scale, std::sqrt(std::abs(view->transform().determinant())));
        shown |= view->mapToScene(view->viewport()->rect()).boundingRect();
    }
    const QTransform toScene = sceneTransform();
    if (!toScene.isIdentity())
        shown = toScene.inverted().mapRect(shown);
    // Half the pen and a pixel either way; the selection's dashes lie 4 either side.
    const qreal half = m_penWidth / 2 + 1 + (scale > 0 ? 1 / scale : 1) + (withDashes ? 5 : 0);
    for (const auto &[piece, out] :
         {std::pair{kRepaintPiece, repaint}, {kPicturePiece, inPictures}}) {
        if (out == nullptr)
            continue;
        const size_t first = out->size();
        footprint(centres, half, scale > 0 ? piece / scale : piece, shown, out);
        auto kept = out->begin() + std::ptrdiff_t(first);
        for (auto r = kept; r != out->end(); ++r) {
            if (!r->isEmpty())
                *kept++ = toScene.isIdentity() ? *r : toScene.mapRect(*r);
        }
        out->erase(kept, out->end());
    }
}

void Arrow::requestRepaint(const QLineF &centres, bool withDashes)
{
    QGraphicsScene *s = scene();
    if (s == nullptr || !drawnByLayer() || s->views().isEmpty())
        return;
    auto *diagram = dynamic_cast<DiagramScene *>(s);
    // A settled link is also taken out of the views' pictures, where its pixels lie closer.
    std::vector<QRectF> rects;
    std::vector<QRectF> inPictures;
    drawnArea(centres, withDashes, &rects, diagram != nullptr && !isLive() ? &inPictures : nullptr);
    if (diagram == nullptr) {
        for (const QRectF &r : rects)
            s->update(r);
        return;
    }
    diagram->linkRepaint(this, rects, inPictures, false);
}

bool Arrow::drawnByLayer() const
{
    const QGraphicsItem *parent = parentItem();
    return parent != nullptr && parent->type() == LinkLayer::Type;
}

QVariant Arrow::itemChange(GraphicsItemChange change, const QVariant &value)
{
    switch (change) {
    case ItemParentHasChanged:
        // In a layer the scene draws the link (see paintLink); elsewhere it draws itself, with
        // the exposed area known so that a repaint strokes only the part of a long link that
        // shows.
        setFlag(ItemHasNoContents, drawnByLayer());
        break;
    case ItemSceneChange:
        // Leaving the scene, perhaps after its nodes: the bounding rectangle holds all it drew.
        if (scene() != nullptr)
            requestRepaint({boundingRect()}, true);
        break;
    case ItemSelectedHasChanged:
        // Selected or no longer, the dashes are drawn or were.
        requestRepaint(line(), true);
        break;
    case ItemSceneHasChanged:
        requestRepaint(line(), isSelected());
        break;
    case ItemVisibleChange:
        // Asked before the change, for where the link is drawn or will be. The framework also
        // says "visible" to each item it adds, which changes nothing (asking then would hold
        // back the repaints of the other items until the event loop comes round again).
        if (value.toBool() != isVisible())
            requestRepaint(line(), isSelected());
        break;
    default:
        break;
    }
    return QGraphicsLineItem::itemChange(change, value);
}

// The square of the distance from p to the segment l (squares spare a root for each of the
// many links a click tests).
static qreal squaredDistanceToSegment(const QPointF &p, const QLineF &l)
{
    const QPointF d = l.p2() - l.p1();
    const qreal length2 = QPointF::dotProduct(d, d);
    qreal t = length2 > 0 ? QPointF::dotProduct(p - l.p1(), d) / length2 : 0;
    t = qBound<qreal>(0, t, 1);
    const QPointF q = l.p1() + t * d;
    const qreal dx = p.x() - q.x();
    const qreal dy = p.y() - q.y();
    return dx * dx + dy * dy;
}

// The distance from p to the segment l.
static qreal distanceToSegment(const QPointF &p, const QLineF &l)
{
    return std::sqrt(squaredDistanceToSegment(p, l));
}

// The square of the distance from p to the rectangle r (0 inside it).
static qreal squaredDistanceToRect(const QPointF &p, const QRectF &r)
{
    const qreal dx = qMax<qreal>(0, qMax(r.left() - p.x(), p.x() - r.right()));
    const qreal dy = qMax<qreal>(0, qMax(r.top() - p.y(), p.y() - r.bottom()));
    return dx * dx + dy * dy;
}

qreal Arrow::pickWidth() const
{
    return qMax<qreal>(8, m_penWidth);
}

bool Arrow::contains(const QPointF &point) const
{
    // The same area as shape(), the line's pick band plus the arrowhead, without
    // building either path: a click tests every link whose rectangle holds the point, and on a
    // crowded canvas those are many.
    if (distanceToSegment(point, line()) <= pickWidth() / 2)
        return true;
    // The arrowhead lies within its size of where the link meets the target's outline.
    if (!headArea().contains(point))
        return false;
    return visibleGeometry().head.containsPoint(point, Qt::OddEvenFill);
}

// The rectangle path is, when it is one with its sides along the axes (a click in a view that is
// not rotated asks with such a path).
static bool pathIsRect(const QPainterPath &path, QRectF *rect)
{
    if (path.elementCount() != 5)
        return false;
    const QRectF r = path.controlPointRect();
    for (int i = 0; i < 5; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if ((e.x != r.left() && e.x != r.right()) || (e.y != r.top() && e.y != r.bottom()))
            return false;
    }
    *rect = r;
    return true;
}

// Whether the band of half width half around the segment full (round ends) meets r: the segment
// runs through r, or comes within half of it.
static bool bandMeetsRect(const QLineF &full, qreal half, const QRectF &r)
{
    QLineF l = full;
    if (clipLineToRect(l, r))
        return true;
    qreal nearest = qMin(squaredDistanceToRect(full.p1(), r), squaredDistanceToRect(full.p2(), r));
    for (const QPointF &corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
        nearest = qMin(nearest, squaredDistanceToSegment(corner, full));
    return nearest <= half * half;
}

QRectF Arrow::headArea() const
{
    return m_target->boundingRect()
        .translated(m_target->pos())
        .adjusted(-kArrowSize, -kArrowSize, kArrowSize, kArrowSize);
}

Arrow::HitArea Arrow::hitArea() const
{
    return HitArea{line(), pickWidth() / 2, headArea()};
}

bool Arrow::mayMeet(const HitArea &area, const QRectF &r)
{
    return bandMeetsRect(area.line, area.half, r) || area.headArea.intersects(r);
}

bool Arrow::collidesWithPath(const QPainterPath &path, Qt::ItemSelectionMode mode) const
{
    QRectF r;
    if (mode != Qt::IntersectsItemShape || !pathIsRect(path, &r))
        return QGraphicsLineItem::collidesWithPath(path, mode);
    // The pick band (round caps) meets the rectangle when the line runs through it or comes
    // within half the band of it.
    if (bandMeetsRect(line(), pickWidth() / 2, r))
        return true;
    if (!headArea().intersects(r))
        return false;
    QPainterPath head;
    head.addPolygon(visibleGeometry().head);
    head.closeSubpath();
    return head.intersects(r);
}

Arrow::Geometry Arrow::visibleGeometry() const
{
    const QLineF centres(m_source->pos(), m_target->pos());
    return geometryFor(centres.translated(pairShift(centres)));
}

// centres is the link's line: the nodes' centres, moved aside for a paired link.
Arrow::Geometry Arrow::geometryFor(const QLineF &centres) const
{
    const QPointF sourcePos = centres.p1();
    const QPointF targetPos = centres.p2();
    const QLineF &centreLine = centres;
    const QPolygonF outline = m_target->polygon();
    // The outline lies around the target's own centre.
    const QPointF outlineAt = targetPos - pairShift(centres);

    // Walking the outline costs more than the rest of a repaint; the point changes only when a
    // node moves.
    if (!m_meetValid || m_meetSource != sourcePos || m_meetTarget != targetPos) {
        QPointF meet = targetPos;
        for (int i = 0; i + 1 < outline.size(); ++i) {
            const QLineF edge(outline.at(i) + outlineAt, outline.at(i + 1) + outlineAt);
            QPointF p;
            if (centreLine.intersects(edge, &p) == QLineF::BoundedIntersection) {
                meet = p;
                break;
            }
        }
        m_meet = meet;
        m_meetSource = sourcePos;
        m_meetTarget = targetPos;
        m_meetValid = true;
    }
    const QPointF meet = m_meet;

    Geometry g;
    g.line = QLineF(meet, sourcePos);
    const qreal angle = std::atan2(-g.line.dy(), g.line.dx());
    const QPointF p1 = g.line.p1();
    g.head << p1
           << p1
                  + QPointF(std::sin(angle + kPi / 3) * kArrowSize,
                            std::cos(angle + kPi / 3) * kArrowSize)
           << p1
                  + QPointF(std::sin(angle + kPi - kPi / 3) * kArrowSize,
                            std::cos(angle + kPi - kPi / 3) * kArrowSize);
    return g;
}

QRectF Arrow::boundingRect() const
{
    // Asked for on every hit test and repaint of the scene; recomputed only when the line moved.
    const QLineF l = line();
    if (m_boundsValid && l == m_boundsLine)
        return m_bounds;
    const qreal extra = (m_penWidth + 20) / 2.0;
    QRectF r = QRectF(l.p1(), l.p2()).normalized().adjusted(-extra, -extra, extra, extra);
    if (r.width() < 160)
        r.setWidth(160);
    if (r.height() < 60)
        r.setHeight(60);
    m_boundsLine = l;
    m_bounds = r;
    m_boundsValid = true;
    return r;
}

QPainterPath Arrow::shape() const
{
    // A band about 8 pixels wide around the line takes the clicks (the drawing stays thin),
    // united with the arrowhead rather than added: added, the arrowhead's overlap with the band
    // would be a hole under the fill rule, and a click in the middle of the arrowhead would miss.
    // The band is a polygon of its own (two half circles of 16 steps joined by the sides), so
    // that uniting it, which flattens curves coarsely, keeps its round ends within a fiftieth of
    // a pixel of what contains() computes.
    const QLineF l = line();
    const qreal r = pickWidth() / 2;
    QPointF d(1, 0);
    if (l.length() > 0)
        d = (l.p2() - l.p1()) / l.length();
    const QPointF n(-d.y(), d.x());
    QPolygonF band;
    constexpr int kSteps = 16;
    for (int end = 0; end < 2; ++end) {
        const QPointF centre = end == 0 ? l.p2() : l.p1();
        const qreal sign = end == 0 ? 1 : -1;
        for (int i = 0; i <= kSteps; ++i) {
            const qreal a = M_PI * i / kSteps - M_PI / 2;
            band << centre + sign * r * (std::cos(a) * d + std::sin(a) * n);
        }
    }
    QPainterPath path;
    path.addPolygon(band);
    path.closeSubpath();
    QPainterPath head;
    head.addPolygon(visibleGeometry().head);
    head.closeSubpath();
    return path.united(head);
}

void Arrow::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    // Only for a link outside a layer, or a caller that paints it on its own; the links of a
    // layer are drawn through paintLink.
    QRectF area = boundingRect();
    if (option != nullptr && !option->exposedRect.isEmpty())
        area &= option->exposedRect;
    paintLink(painter, ExposedArea({area}, m_penWidth + 2));
}

void Arrow::paintLink(QPainter *painter, const ExposedArea &area)
{
    const QRectF bounds = boundingRect();
    if (!area.meets(bounds) || !isVisible())
        return;
    // Where the area is many rectangles, most of the links it is asked about miss it.
    const Geometry g = visibleGeometry();
    static std::vector<ExposedArea::Span> spans;
    area.spansOf(g.line, &spans);
    const QRectF headRect = g.head.boundingRect();
    const bool headShows = area.meets(headRect);
    const bool selected = isSelected();
    const QString text = caption();
    if (spans.empty() && !headShows && !selected && text.isEmpty())
        return;
    if (m_source->sceneBoundingRect().intersects(m_target->sceneBoundingRect())
        && m_source->collidesWithItem(m_target))
        return;

    painter->setPen(m_untaken ? untakenPaintPen(m_color, m_penWidth)
                              : linePaintPen(m_color, m_penWidth));
    painter->setBrush(linePaintBrush(m_color));

    // The painter is kept inside the bounding rectangle. The line and its selection dashes lie
    // inside it anyway; the arrowhead and the caption can reach out, and only then is the painter
    // clipped (clipping each of many links costs a good part of a repaint).
    // Link after link is drawn with one painter, so the clip goes again with this link.
    struct Clip
    {
        QPainter *painter;
        bool set = false;
        ~Clip()
        {
            if (set)
                painter->restore();
        }
    } clip{painter};
    auto clipToBounds = [&](const QRectF &drawn) {
        if (!clip.set && !bounds.contains(drawn)) {
            painter->save();
            painter->setClipRect(bounds, Qt::IntersectClip);
            clip.set = true;
        }
    };

    // Only the stretches of a long line inside the area are stroked. A line cut at other points
    // comes out a pixel different here and there, so that a repaint of part of the view would
    // not match what was there: the line is always cut into the same pieces, about 128 pixels
    // long from its first point, and a stretch is drawn as the pieces it touches.
    if (!spans.empty()) {
        const qreal scale = std::sqrt(std::abs(painter->deviceTransform().determinant()));
        const qreal length = g.line.length();
        const qreal step = scale > 0 && length * scale > 128 ? 128 / (length * scale) : 1;
        const int count = int(std::ceil(1 / step));
        static std::vector<QLineF> pieces;
        pieces.clear();
        int next = 0; // the first piece not drawn yet
        for (const ExposedArea::Span &span : spans) {
            const int first = qMax(next, qBound(0, int(std::floor(span.from / step)), count - 1));
            const int last = qBound(0, int(std::ceil(span.to / step)) - 1, count - 1);
            for (int k = first; k <= last; ++k) {
                pieces.push_back(QLineF(g.line.pointAt(k * step),
                                        g.line.pointAt(qMin<qreal>((k + 1) * step, 1))));
            }
            next = qMax(next, last + 1);
        }
        painter->drawLines(pieces.data(), int(pieces.size()));
    }
    if (headShows) {
        clipToBounds(headRect);
        painter->drawPolygon(g.head, Qt::OddEvenFill);
    }

    if (selected) {
        // The dashes are drawn whole so their pattern does not depend on what is exposed.
        const qreal dx = g.line.dx();
        const qreal a = dx == 0 ? kPi / 2 : std::atan(g.line.dy() / dx);
        const QPointF shift(4 * std::sin(a), -4 * std::cos(a));
        painter->setPen(QPen(m_color, 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
        for (const QLineF &dashes : {g.line.translated(shift), g.line.translated(-shift)}) {
            area.spansOf(dashes, &spans);
            if (!spans.empty())
                painter->drawLine(dashes);
        }
        painter->setPen(Qt::blue);
    }

    if (text.isEmpty())
        return;
    m_captionText.setText(text, m_labelFont);
    const QPointF at = g.line.pointAt(0.3);
    const QRectF captionRect(at, m_captionText.size());
    if (area.meets(captionRect)) {
        painter->setFont(m_labelFont);
        clipToBounds(captionRect);
        m_captionText.draw(painter, at);
    }
}

void Arrow::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (auto *diagram = qobject_cast<DiagramScene *>(scene()))
        diagram->notifyPressed(this);
    QGraphicsLineItem::mousePressEvent(event);
}
