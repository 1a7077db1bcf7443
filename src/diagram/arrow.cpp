#include "diagram/arrow.h"

#include "base/documentaccess.h"
#include "base/propertydescriptor.h"
#include "diagram/captionformat.h"
#include "diagram/diagramitem.h"
#include "model/entrytext.h"
#include "model/flowdoc.h"
#include "model/json.h"
#include "properties/flowactionitemmodel.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QStyleOptionGraphicsItem>
#include <QTreeView>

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

} // namespace

// Cuts l down to the part inside r (Liang-Barsky); false when no part of it is inside.
static bool clipToRect(QLineF &l, const QRectF &r)
{
    const qreal dx = l.dx();
    const qreal dy = l.dy();
    qreal t0 = 0;
    qreal t1 = 1;
    const qreal p[4] = {-dx, dx, -dy, dy};
    const qreal q[4] = {l.x1() - r.left(), r.right() - l.x1(), l.y1() - r.top(),
                        r.bottom() - l.y1()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const qreal t = q[i] / p[i];
        if (p[i] < 0)
            t0 = qMax(t0, t);
        else
            t1 = qMin(t1, t);
        if (t0 > t1)
            return false;
    }
    l = QLineF(l.pointAt(t0), l.pointAt(t1));
    return true;
}

Arrow::Arrow(QTreeView *propertyView, DiagramItem *source, DiagramItem *target,
             QGraphicsItem *parent)
    : QGraphicsLineItem(parent), m_source(source), m_target(target), m_sourceId(source->nodeId()),
      m_targetId(target->nodeId()), m_sourceKey(source->entryName()),
      m_targetKey(target->entryName()), m_propertyView(propertyView)
{
    m_labelFont.setPointSizeF(9.0 / currentDisplayScale());
    setFlag(ItemIsSelectable, true);
    // With the exposed area known, a repaint strokes only the part of a long link that shows.
    setFlag(ItemUsesExtendedStyleOption, true);
    setPen(QPen(m_color, m_penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    const JsonObject *entry = ensureNodeLink(source->nodeEntry(), m_targetKey.constData());
    m_initialDescription = QString::fromStdString(entryText(entry, "description"));
    m_initialPriority = QString::fromStdString(entryText(entry, "priority"));
    m_captionText.setTextWidth(60);
    m_captionText.setTextOption(QTextOption(Qt::AlignLeft));
}

Arrow::~Arrow()
{
    // By ids: the source node may already be gone.
    JsonObject *root = currentDocumentRoot();
    if (!documentLocked(root))
        removeFlowLink(flowSection(root), m_sourceKey.constData(), m_targetKey.constData());
}

JsonObject *Arrow::linkEntry() const
{
    return nodeLink(m_source->nodeEntry(), m_targetKey.constData());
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
            [this] { return ensureNodeLink(m_source->nodeEntry(), m_targetKey.constData()); });
    }
    return m_propertyModel.get();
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
    m_color = color;
    QPen p = pen();
    p.setColor(color);
    setPen(p);
}

void Arrow::refreshLine()
{
    setLine(QLineF(mapFromItem(m_source, 0, 0), mapFromItem(m_target, 0, 0)));
}

Arrow::Geometry Arrow::visibleGeometry() const
{
    const QPointF sourcePos = m_source->pos();
    const QPointF targetPos = m_target->pos();
    const QLineF centreLine(sourcePos, targetPos);
    const QPolygonF outline = m_target->polygon();

    QPointF meet = targetPos;
    for (int i = 0; i + 1 < outline.size(); ++i) {
        const QLineF edge(outline.at(i) + targetPos, outline.at(i + 1) + targetPos);
        QPointF p;
        if (centreLine.intersects(edge, &p) == QLineF::BoundedIntersection) {
            meet = p;
            break;
        }
    }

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
    // A band about 8 pixels wide around the line takes the clicks; the drawing stays thin.
    QPainterPath line;
    line.moveTo(this->line().p1());
    line.lineTo(this->line().p2());
    QPainterPathStroker band;
    band.setWidth(qMax<qreal>(8, m_penWidth));
    QPainterPath path = band.createStroke(line);
    path.addPolygon(visibleGeometry().head);
    return path;
}

void Arrow::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    if (m_source->sceneBoundingRect().intersects(m_target->sceneBoundingRect())
        && m_source->collidesWithItem(m_target))
        return;

    painter->setFont(m_labelFont);
    painter->setClipRect(boundingRect(), Qt::IntersectClip);
    QPen linePen = pen();
    linePen.setColor(m_color);
    painter->setPen(linePen);
    painter->setBrush(m_color);

    QRectF area = boundingRect();
    if (option != nullptr && !option->exposedRect.isEmpty())
        area = area.intersected(option->exposedRect);
    const qreal margin = m_penWidth + 2;
    area.adjust(-margin, -margin, margin, margin);

    const Geometry g = visibleGeometry();
    QLineF shown = g.line;
    if (clipToRect(shown, area))
        painter->drawLine(shown);
    if (g.head.boundingRect().intersects(area))
        painter->drawPolygon(g.head, Qt::OddEvenFill);

    if (isSelected()) {
        // The dashes are drawn whole so their pattern does not depend on what is exposed.
        painter->setPen(QPen(m_color, 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
        const qreal dx = g.line.dx();
        const qreal a = dx == 0 ? kPi / 2 : std::atan(g.line.dy() / dx);
        const QPointF shift(4 * std::sin(a), -4 * std::cos(a));
        painter->drawLine(g.line.translated(shift));
        painter->drawLine(g.line.translated(-shift));
        painter->setPen(Qt::blue);
    }

    const QString text = caption();
    if (text.isEmpty())
        return;
    if (text != m_captionSource) {
        m_captionSource = text;
        m_captionText.setText(text);
        m_captionText.setTextFormat(captionFormat(text));
    }
    const QPointF at = g.line.pointAt(0.3);
    if (QRectF(at, m_captionText.size()).intersects(area))
        painter->drawStaticText(at, m_captionText);
}

void Arrow::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_propertyView != nullptr) {
        m_propertyView->setCurrentIndex(QModelIndex());
        m_propertyView->setModel(propertyModel());
        m_propertyView->expandAll();
    }
    QGraphicsLineItem::mousePressEvent(event);
}
