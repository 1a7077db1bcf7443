#include "diagram/diagramitem.h"

#include "base/documentaccess.h"
#include "base/prompts.h"
#include "base/propertydescriptor.h"
#include "base/scriptdocument.h"
#include "diagram/argumentstring.h"
#include "diagram/arrow.h"
#include "diagram/diagramscene.h"
#include "diagram/nodepropertysets.h"
#include "model/entrytext.h"
#include "model/flowdoc.h"
#include "model/json.h"
#include "properties/flowactionitemmodel.h"

#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>

#include <array>
#include <cmath>
#include <cstring>

namespace {

struct TypeInfo
{
    const char *action;
    const char *label;
};

const TypeInfo kTypes[] = {
    {"start", "开始"},    {"cti_play_and_detect_speech", "放音"},
    {"hangup", "挂机"},   {"cti_acd", "排队"},
    {"transfer", "转移"}, {"global", "全局"},
    {"return", "返回"},
};
constexpr int kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);

QPolygonF buildOutline(DiagramItem::DiagramType type)
{
    QPainterPath path;
    switch (type) {
    case DiagramItem::Start:
    case DiagramItem::Global:
        path.moveTo(25, 0);
        path.arcTo(QRectF(-25, -25, 50, 50), 0, 360);
        return path.toFillPolygon();
    case DiagramItem::Hangup:
    case DiagramItem::Transfer:
    case DiagramItem::Return:
        path.addRoundedRect(QRectF(-50, -25, 100, 50), 10, 10, Qt::AbsoluteSize);
        return path.toFillPolygon();
    case DiagramItem::Play:
    case DiagramItem::Acd:
        break;
    }
    return QPolygonF({QPointF(-50, -25), QPointF(50, -25), QPointF(50, 25), QPointF(-50, 25),
                      QPointF(-50, -25)});
}

// One value for each node type, indexed by the type.
template <typename T> std::array<T, kTypeCount> perType(T (*build)(DiagramItem::DiagramType))
{
    std::array<T, kTypeCount> out;
    for (int i = 0; i < kTypeCount; ++i)
        out[i] = build(static_cast<DiagramItem::DiagramType>(i));
    return out;
}

// Outlines and type labels are the same for every node of a type; sharing them keeps a large
// diagram cheap to build (QStaticText shares its laid-out text between copies).
const QPolygonF &outlineOf(DiagramItem::DiagramType type)
{
    static const auto outlines = perType(buildOutline);
    return outlines[type];
}

struct OutlinePaths
{
    OutlinePaths()
    {
        for (int i = 0; i < kTypeCount; ++i) {
            paths[i].addPolygon(outlineOf(static_cast<DiagramItem::DiagramType>(i)));
            paths[i].closeSubpath();
            bounds[i] = paths[i].boundingRect();
        }
    }
    QPainterPath paths[kTypeCount];
    QRectF bounds[kTypeCount];
};

const OutlinePaths &outlinePaths()
{
    static const OutlinePaths p;
    return p;
}

QStaticText buildTypeLabel(DiagramItem::DiagramType type)
{
    QStaticText t(QStringLiteral("<b>") + DiagramItem::labelOf(type) + QStringLiteral("</b>"));
    t.setTextFormat(Qt::RichText);
    t.setTextOption(QTextOption(Qt::AlignHCenter));
    t.setTextWidth(98);
    return t;
}

const QStaticText &typeLabelOf(DiagramItem::DiagramType type)
{
    static const auto labels = perType(buildTypeLabel);
    return labels[type];
}

// The type's name, bold, centred in the node's top line. On the screen the laid-out label is
// shared by every node of the type; a painter that is no pixel device (an SVG or PDF export)
// would lay the label's rich text out through a whole text document for each node, so it gets
// the same text in the same place as plain bold text.
void drawTypeLabel(QPainter *painter, DiagramItem::DiagramType type)
{
    const QPaintEngine *engine = painter->paintEngine();
    const QPaintEngine::Type kind = engine ? engine->type() : QPaintEngine::Raster;
    if (kind == QPaintEngine::Raster || kind == QPaintEngine::OpenGL
        || kind == QPaintEngine::OpenGL2) {
        painter->drawStaticText(QPointF(-50, -20), typeLabelOf(type));
        return;
    }
    const QFont font = painter->font();
    QFont bold = font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->drawText(QRectF(-50, -20, 98, 40), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                      DiagramItem::labelOf(type));
    painter->setFont(font);
}

// Whole-number coordinate as stored: truncated toward zero, never a negative zero.
double storedCoordinate(qreal v)
{
    return std::trunc(v) + 0.0;
}

} // namespace

const char *DiagramItem::actionOf(DiagramType type)
{
    return kTypes[type].action;
}

DiagramItem::DiagramType DiagramItem::typeOfAction(const char *action)
{
    if (action == nullptr)
        return Start;
    for (int i = 0; i < kTypeCount; ++i) {
        if (std::strcmp(kTypes[i].action, action) == 0)
            return static_cast<DiagramType>(i);
    }
    return Start;
}

QString DiagramItem::labelOf(DiagramType type)
{
    return QString::fromUtf8(kTypes[type].label);
}

DiagramItem::DiagramItem(QString id, DiagramType type, QMenu *contextMenu, QGraphicsItem *parent)
    : DiagramItem(std::move(id), type, contextMenu, UINT32_MAX, nullptr, parent)
{
}

DiagramItem::DiagramItem(QString id, DiagramType type, QMenu *contextMenu, const QPointF &pos,
                         uint32_t entryIndexHint, QGraphicsItem *parent)
    : DiagramItem(std::move(id), type, contextMenu, entryIndexHint, &pos, parent)
{
}

DiagramItem::DiagramItem(QString id, DiagramType type, QMenu *contextMenu, uint32_t entryIndexHint,
                         const QPointF *pos, QGraphicsItem *parent)
    : QGraphicsPolygonItem(parent), m_id(std::move(id)), m_key(m_id.toLatin1()), m_type(type),
      m_contextMenu(contextMenu), m_labelFont(CaptionText::labelFont())
{
    ScriptDocument *doc = currentDocument();
    m_entryIndex = entryIndexHint;
    JsonObject *entry =
        flowNodeNear(flowSection(currentDocumentRoot()), m_key.constData(), &m_entryIndex);
    if (entry == nullptr && doc != nullptr) {
        // A member of another kind under this id cannot carry a node; an object takes its place.
        entry = doc->ensureObject(entryPath());
        m_entryIndex = jo_count(flowSection(currentDocumentRoot())) - 1;
    }
    // A loaded entry holds its action already; rewriting it would only copy the text.
    const char *stored = jo_get_string(entry, "action");
    if (doc != nullptr && (stored == nullptr || std::strcmp(stored, actionOf(m_type)) != 0))
        doc->setString(entryPath(), "action", actionOf(m_type));

    setPolygon(outlineOf(m_type));

    if (m_type == Start)
        m_initialDescription = QStringLiteral("系统入口");
    else
        m_initialDescription = QString::fromStdString(entryText(entry, "description"));

    if (m_type == Play && entry != nullptr && doc != nullptr && !jo_has(entry, "argument")) {
        const QStringList empty = [] {
            QStringList l;
            for (int i = 0; i < argumentFieldCount(Play); ++i)
                l.append(QString());
            return l;
        }();
        doc->setString(entryPath(), "argument", composeArguments(empty).toUtf8().constData());
    }

    if (pos != nullptr && *pos != this->pos()) {
        // Placed before it sends geometry changes: a node just made has no links to follow it
        // and is in no scene to tell, so of what a move does only the stored position is left.
        setPos(*pos);
        storePosition(entry, *pos);
    }
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
}

DiagramItem::~DiagramItem()
{
    if (auto *diagram = qobject_cast<DiagramScene *>(scene()))
        diagram->nodeLeaving(this);
    ScriptDocument *doc = currentDocument();
    if (doc != nullptr && !documentLocked(doc->root()))
        doc->remove({"flow"}, m_key.constData());
}

DocPath DiagramItem::entryPath() const
{
    return {"flow", m_key.toStdString()};
}

JsonObject *DiagramItem::nodeEntry() const
{
    return flowNodeNear(flowSection(currentDocumentRoot()), m_key.constData(), &m_entryIndex);
}

void DiagramItem::ensureProperties()
{
    if (m_propertiesBuilt)
        return;
    m_propertiesBuilt = true;
    const JsonObject *entry = nodeEntry();
    // The id row shows the id as the file spells it (UTF-8).
    m_nodeProperties = buildNodeProperties(m_type, QString::fromUtf8(m_key), entry);
    m_argumentProperties = buildArgumentProperties(m_type, entry);
}

QList<QVariantMap> &DiagramItem::nodeProperties()
{
    ensureProperties();
    return m_nodeProperties;
}

QList<QVariantMap> &DiagramItem::argumentProperties()
{
    ensureProperties();
    return m_argumentProperties;
}

FlowActionItemModel *DiagramItem::propertyModel()
{
    if (!m_propertyModel) {
        ensureProperties();
        // The id may hold a '-', so the model is told where the entry is rather than reading it
        // from the id row.
        m_propertyModel = std::make_unique<FlowActionItemModel>(
            &m_nodeProperties, &m_argumentProperties, this, FlowActionItemModel::ElementKind::Node,
            [this] { return nodeEntry() != nullptr ? entryPath() : DocPath(); });
    }
    return m_propertyModel.get();
}

void DiagramItem::reloadProperties()
{
    m_propertiesBuilt = false;
    // A view may be showing the model: it stays, and takes the new rows from its reset.
    FlowActionItemModel::rebuildRows(m_propertyModel.get(), m_nodeProperties, m_argumentProperties,
                                     [this] { ensureProperties(); });
    if (m_type != Start)
        m_initialDescription = QString::fromStdString(entryText(nodeEntry(), "description"));
    update();
}

QString DiagramItem::description() const
{
    if (!m_propertiesBuilt)
        return m_initialDescription;
    return m_nodeProperties.isEmpty()
               ? QString()
               : m_nodeProperties.first().value(descriptor::kValue).toString();
}

void DiagramItem::attachLink(Arrow *link)
{
    m_links.append(link);
}

void DiagramItem::detachLink(Arrow *link)
{
    // From the end: a node's links all going are taken last to first (removeAllLinks), so each
    // is found at once.
    const int at = m_links.lastIndexOf(link);
    if (at >= 0)
        m_links.removeAt(at);
}

bool DiagramItem::hasLinkTo(const DiagramItem *target) const
{
    for (const Arrow *link : m_links) {
        if (link->sourceNode() == this && link->targetNode() == target)
            return true;
    }
    return false;
}

void DiagramItem::removeAllLinks()
{
    // Last to first: the links then leave this node's list and their layer's list of children
    // from the end, which for a node with many links keeps each removal from moving all the
    // others.
    while (!m_links.isEmpty())
        DiagramScene::removeLink(m_links.constLast());
}

int DiagramItem::conditionKinds() const
{
    switch (m_type) {
    case Play:
    case Global:
        return 7;
    case Acd:
        return 2;
    default:
        return 0;
    }
}

QString DiagramItem::textConditionHelp() const
{
    if (m_type == Play || m_type == Global)
        return QStringLiteral(
            "[asr识别结果，支持正则表达书,ANY表示匹配任意文本（前缀F：识别完成，前缀E："
            "ASR错误，前缀S：识别中【需要开启允许抢话才有实时输入】）]");
    return QString();
}

QString DiagramItem::completeConditionHelp() const
{
    if (m_type == Play || m_type == Global)
        return QStringLiteral(
            "完成原因格式[BREAK|DONE|TIMEOUT|ERROR](具体原因)，ANY匹配任意原因,如果配置"
            "了未匹配放音，只有未匹配次数超过了限制，才执行ANY,如果没检测到声音就是"
            "TIMEOUT()。");
    if (m_type == Acd)
        return QStringLiteral("完成原因格式[DONE|TIMEOUT|ERROR](具体原因)，ANY匹配任意原因");
    return QString();
}

QString DiagramItem::dtmfConditionHelp() const
{
    if (m_type == Play || m_type == Global)
        return QStringLiteral(
            "输入格式[d|D]后跟DTMF字符，d:未匹配到终止符，D:已经匹配到终止符，[ANY表示"
            "匹配任意按键,如果配置了未匹配放音，只有未匹配次数超过了限制，才执行ANY]");
    return QString();
}

// Labels and captions are drawn inside this rectangle, whatever the outline.
static const QRectF kTextArea(-50, -25, 100, 48);

static bool isCircle(DiagramItem::DiagramType type)
{
    return type == DiagramItem::Start || type == DiagramItem::Global;
}

QRectF DiagramItem::outlineRect() const
{
    const qreal w = qMax<qreal>(pen().widthF(), 1.0);
    return outlinePaths().bounds[m_type].adjusted(-w, -w, w, w);
}

QRectF DiagramItem::boundingRect() const
{
    // A circle is narrower than its caption; the caption must lie inside the bounds too, or
    // moving the node or editing its description leaves parts of the old text on the canvas.
    const QRectF outline = outlineRect();
    return isCircle(m_type) ? outline.united(kTextArea) : outline;
}

// The selection frame of the toolkit's shape items, drawn around the outline rather than the
// bounding rectangle, which for circles also holds the caption.
static void drawSelectionFrame(QPainter *painter, const QStyleOptionGraphicsItem *option,
                               const QRectF &rect, qreal penWidth)
{
    const QRectF unit = painter->transform().mapRect(QRectF(0, 0, 1, 1));
    if (qFuzzyIsNull(qMax(unit.width(), unit.height())))
        return;
    const QColor fg = option->palette.windowText().color();
    const QColor bg(fg.red() > 127 ? 0 : 255, fg.green() > 127 ? 0 : 255,
                    fg.blue() > 127 ? 0 : 255);
    const qreal pad = penWidth / 2;
    const QRectF frame = rect.adjusted(pad, pad, -pad, -pad);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(bg, 0, Qt::SolidLine));
    painter->drawRect(frame);
    painter->setPen(QPen(option->palette.windowText(), 0, Qt::DashLine));
    painter->drawRect(frame);
}

QPainterPath DiagramItem::shape() const
{
    return outlinePaths().paths[m_type];
}

void DiagramItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    painter->setFont(m_labelFont);
    if (isCircle(m_type) && (option->state & QStyle::State_Selected)) {
        QStyleOptionGraphicsItem plain(*option);
        plain.state &= ~QStyle::State_Selected;
        QGraphicsPolygonItem::paint(painter, &plain, widget);
        drawSelectionFrame(painter, option, outlineRect(), pen().widthF());
    } else {
        QGraphicsPolygonItem::paint(painter, option, widget);
    }
    if (isSelected())
        painter->setPen(Qt::blue);
    painter->setClipRect(kTextArea, Qt::IntersectClip);
    drawTypeLabel(painter, m_type);

    const QString text = description();
    if (text.isEmpty())
        return;
    m_caption.setText(text, m_labelFont);
    m_caption.draw(painter, QPointF(-48, -5));
}

namespace {

// Whether the position object stored holds the coordinate v under name, as it would be written.
bool holdsCoordinate(const JsonObject *stored, const char *name, double v)
{
    const JsonValue *n = jo_get_value(stored, name);
    return jv_kind(n) == JV_NUMBER && jv_number(n) == v
           && std::signbit(jv_number(n)) == std::signbit(v);
}

} // namespace

void DiagramItem::storePosition(JsonObject *entry, const QPointF &pos)
{
    const JsonObject *stored = jo_get_object(entry, "position");
    if (!holdsCoordinate(stored, "x", storedCoordinate(pos.x()))
        || !holdsCoordinate(stored, "y", storedCoordinate(pos.y())))
        writePosition(pos);
}

void DiagramItem::writePosition(const QPointF &p)
{
    ScriptDocument *doc = currentDocument();
    const JsonObject *entry = nodeEntry();
    if (doc == nullptr || entry == nullptr)
        return;
    // A coordinate the entry already holds is not written again: placing a node where its entry
    // says (the start node on opening) is no edit, and would leave an untouched script changed.
    const JsonObject *stored = jo_get_object(entry, "position");
    const double x = storedCoordinate(p.x());
    const double y = storedCoordinate(p.y());
    const DocPath position{"flow", m_key.toStdString(), "position"};
    if (!holdsCoordinate(stored, "x", x))
        doc->setNumber(position, "x", x);
    if (!holdsCoordinate(stored, "y", y))
        doc->setNumber(position, "y", y);
}

QVariant DiagramItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionHasChanged) {
        for (Arrow *link : qAsConst(m_links))
            link->refreshLine();
        writePosition(value.toPointF());
        if (auto *canvas = qobject_cast<DiagramScene *>(scene()))
            canvas->notifyNodeMoved(this);
    } else if (change == ItemZValueHasChanged) {
        if (auto *diagram = qobject_cast<DiagramScene *>(scene()))
            diagram->nodeRestacked(this);
    } else if (change == ItemSceneChange) {
        if (auto *diagram = qobject_cast<DiagramScene *>(scene()))
            diagram->nodeLeaving(this);
    } else if (change == ItemSceneHasChanged) {
        if (auto *diagram = qobject_cast<DiagramScene *>(value.value<QGraphicsScene *>()))
            diagram->nodeEntered(this);
    }
    return QGraphicsPolygonItem::itemChange(change, value);
}

void DiagramItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (auto *diagram = qobject_cast<DiagramScene *>(scene()))
        diagram->notifyPressed(this);
    QGraphicsPolygonItem::mousePressEvent(event);
}

void DiagramItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    if (m_contextMenu == nullptr)
        return;
    if (scene() != nullptr)
        scene()->clearSelection();
    setSelected(true);
    Prompts::current().menu(m_contextMenu, event->screenPos());
}
