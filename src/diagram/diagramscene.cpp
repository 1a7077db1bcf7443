#include "diagram/diagramscene.h"

#include "base/documentaccess.h"
#include "diagram/arrow.h"
#include "diagram/diagramtextitem.h"
#include "diagram/linklayer.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <QGraphicsLineItem>
#include <QGraphicsSceneMouseEvent>
#include <QHash>
#include <QSet>
#include <QTextCursor>
#include <QTreeView>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Side of the canvas squares that group links into layers (a 5000 x 5000 canvas has 400): a
// query looks into the layers whose links come near it, so small squares keep a click on a
// crowded canvas from visiting links far away.
constexpr qreal kLayerCell = 250;

// The decimal number after the first character of an id ("F12" gives 12, "Start" 0); reading
// stops at the first non-digit, and a number too large for the counters reads as their maximum.
quint32 idNumber(const char *id)
{
    if (id == nullptr || id[0] == '\0')
        return 0;
    quint64 n = 0;
    for (const char *p = id + 1; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + static_cast<quint64>(*p - '0');
        if (n > std::numeric_limits<quint32>::max())
            return std::numeric_limits<quint32>::max();
    }
    return static_cast<quint32>(n);
}

DiagramItem *asNode(QGraphicsItem *item)
{
    return item != nullptr && item->type() == DiagramItem::Type ? static_cast<DiagramItem *>(item)
                                                                : nullptr;
}

// The release rules of a drawn link, in their order. A second link between the same two nodes is
// refused too: both would share one document entry, and deleting either would take the other's
// branch out of the saved script while it stays on the canvas.
QString linkRefusal(const QList<QGraphicsItem *> &startItems,
                    const QList<QGraphicsItem *> &endItems)
{
    DiagramItem *source = startItems.isEmpty() ? nullptr : asNode(startItems.first());
    DiagramItem *target = endItems.isEmpty() ? nullptr : asNode(endItems.first());
    if (source == nullptr || target == nullptr)
        return QStringLiteral("连线要从一个节点拖到另一个节点。");
    return DiagramScene::linkRefusal(source, target);
}

QList<QGraphicsItem *> itemsBelowPendingLine(QGraphicsScene *scene, const QPointF &p,
                                             const QGraphicsItem *pending)
{
    QList<QGraphicsItem *> list = scene->items(p);
    if (!list.isEmpty() && list.first() == pending)
        list.removeFirst();
    return list;
}

} // namespace

DiagramScene::DiagramScene(QTreeView *propertyView, QMenu *itemMenu, QObject *parent)
    : QGraphicsScene(parent), m_propertyView(propertyView), m_itemMenu(itemMenu)
{
    // Without an index every click and every repaint walks all items and their bounding rects,
    // which for ten thousand nodes and their links costs several times the press itself. The
    // items go in unindexed while loading and the BSP tree is built once, on its first use, over
    // the finished diagram rather than being kept up to date item by item.
    setItemIndexMethod(QGraphicsScene::NoIndex);
    load();
    setItemIndexMethod(QGraphicsScene::BspTreeIndex);
    // The depth the index would choose grows with the number of items, and every large item (a
    // link layer) is filed under each cell it covers; a few thousand cells find nodes as quickly.
    setBspTreeDepth(qBound(5, int(std::ceil(std::log2(double(items().size()) + 1))), 12));
    connect(this, &QGraphicsScene::selectionChanged, this, &DiagramScene::selectionChanged);
}

DiagramScene::~DiagramScene()
{
    // Tear down while this is still a DiagramScene: the selection slot must not run on a half
    // destroyed object, and links go before the nodes they point at.
    disconnect(this, &QGraphicsScene::selectionChanged, this, &DiagramScene::selectionChanged);
    // Taking items out one by one would update the index for each of them.
    setItemIndexMethod(QGraphicsScene::NoIndex);
    // A layer's links go last to first, so that each leaves the end of its layer's list of
    // children; taken out from the front, every removal would move all the others.
    for (LinkLayer *layer : qAsConst(m_linkLayers)) {
        const QList<QGraphicsItem *> links = layer->childItems();
        for (auto it = links.crbegin(); it != links.crend(); ++it) {
            removeItem(*it);
            delete *it;
        }
    }
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *item : all) {
        if (item->type() == Arrow::Type) {
            removeItem(item);
            delete item;
        }
    }
    m_pendingLine = nullptr;
    m_textItem = nullptr;
    m_startNode = nullptr;
    m_linkLayers.clear();
    clear();
}

void DiagramScene::load()
{
    JsonObject *flow = ensureFlowSection(currentDocumentRoot());

    const QString startId = QString::fromLatin1(kStartNodeId);
    m_startNode = new DiagramItem(startId, DiagramItem::Start, m_propertyView, m_itemMenu);
    m_startNode->setBrush(m_itemBrush);
    addItem(m_startNode);

    const uint32_t count = jo_count(flow);
    QHash<QString, DiagramItem *> nodes;
    nodes.reserve(static_cast<int>(count) + 1);

    for (uint32_t i = 0; i < count; ++i) {
        const char *name = jo_name_at(flow, i);
        const JsonObject *entry = jv_object(jo_value_at(flow, i));
        const char *action = jo_get_string(entry, "action");
        const quint32 n = idNumber(name);
        if (action != nullptr && std::strcmp(action, "global") == 0)
            m_globalCounter = qMax(m_globalCounter, n);
        else
            m_flowCounter = qMax(m_flowCounter, n);

        const QPointF pos(jo_path_get_number(entry, "position.x"),
                          jo_path_get_number(entry, "position.y"));
        const QString id = QString::fromLatin1(name);
        if (id == startId) {
            nodes.insert(id, m_startNode);
            m_startNode->setPos(pos);
            continue;
        }
        const DiagramItem::DiagramType type = DiagramItem::typeOfAction(action);
        if (type != DiagramItem::Start)
            nodes.insert(id, addNode(id, type, pos, i));
    }

    QList<QPair<QByteArray, QByteArray>> dropped;
    for (uint32_t i = 0; i < count; ++i) {
        const JsonObject *subflow = nodeLinks(jv_object(jo_value_at(flow, i)));
        const uint32_t links = jo_count(subflow);
        if (links == 0)
            continue;
        const char *sourceName = jo_name_at(flow, i);
        DiagramItem *source = nodes.value(QString::fromLatin1(sourceName));
        // The targets linked so far from this source; asking the node would walk all its links
        // for each new one, which for a node with many links takes the square of their number.
        QSet<const DiagramItem *> linked;
        bool earlierLinks = false; // from a member of the same name before this one
        for (const Arrow *link : source != nullptr ? source->links() : QList<Arrow *>())
            earlierLinks = earlierLinks || link->sourceNode() == source;
        for (uint32_t k = 0; k < links; ++k) {
            const char *targetName = jo_name_at(subflow, k);
            DiagramItem *target = nodes.value(QString::fromLatin1(targetName));
            if (source == nullptr || target == nullptr || source == target)
                dropped.append(qMakePair(QByteArray(sourceName), QByteArray(targetName)));
            else if (!linked.contains(target) && !(earlierLinks && source->hasLinkTo(target))) {
                linked.insert(target);
                addLink(source, target, k);
            }
        }
    }
    for (const auto &link : qAsConst(dropped))
        removeFlowLink(flow, link.first.constData(), link.second.constData());
}

DiagramItem *DiagramScene::addNode(const QString &id, DiagramItem::DiagramType type,
                                   const QPointF &pos, uint32_t entryIndexHint)
{
    auto *node = new DiagramItem(id, type, m_propertyView, m_itemMenu, entryIndexHint);
    node->setBrush(m_itemBrush);
    addItem(node);
    node->setPos(pos);
    return node;
}

Arrow *DiagramScene::addLink(DiagramItem *source, DiagramItem *target, uint32_t entryIndexHint)
{
    auto *link = new Arrow(m_propertyView, source, target, entryIndexHint);
    link->setLinkColor(m_lineColor);
    source->attachLink(link);
    target->attachLink(link);
    link->setZValue(-1000);
    link->refreshLine();
    link->setParentItem(layerAt(link->sceneBoundingRect().center()));
    link->refreshLine();
    return link;
}

LinkLayer *DiagramScene::layerAt(const QPointF &point)
{
    const auto column = qint32(std::floor(qBound(-1e6, point.x(), 1e6) / kLayerCell));
    const auto row = qint32(std::floor(qBound(-1e6, point.y(), 1e6) / kLayerCell));
    LinkLayer *&layer = m_linkLayers[(quint64(quint32(column)) << 32) | quint32(row)];
    if (layer == nullptr) {
        layer = new LinkLayer;
        // Below every node, as the links themselves are.
        layer->setZValue(-1000);
        addItem(layer);
    }
    return layer;
}

DiagramTextItem *DiagramScene::addNoteItem(const QPointF &pos, const QString &text)
{
    auto *note = new DiagramTextItem();
    note->setFont(m_textFont);
    note->setZValue(1000);
    connect(note, &DiagramTextItem::lostFocus, this, &DiagramScene::editorLostFocus);
    connect(note, &DiagramTextItem::selectedChange, this, &DiagramScene::itemSelected);
    addItem(note);
    note->setDefaultTextColor(m_textColor);
    note->setPlainText(text);
    note->setPos(pos);
    return note;
}

QString DiagramScene::nextNodeId(DiagramItem::DiagramType type)
{
    const bool global = type == DiagramItem::Global;
    quint32 &counter = global ? m_globalCounter : m_flowCounter;
    const QChar prefix = global ? QLatin1Char('G') : QLatin1Char('F');
    // An id in use (say "G3" holding a hangup node, which raised the F counter instead) would
    // make the new node take over that entry; skip such ids.
    const JsonObject *flow = flowSection(currentDocumentRoot());
    QString id;
    do {
        ++counter;
        id = prefix + QString::number(counter);
    } while (jo_has(flow, id.toLatin1().constData()) == 1);
    return id;
}

void DiagramScene::setMode(DiagramScene::Mode mode)
{
    m_mode = mode;
}

void DiagramScene::setItemType(DiagramItem::DiagramType type)
{
    m_itemType = type;
}

void DiagramScene::editorLostFocus(DiagramTextItem *item)
{
    QTextCursor cursor = item->textCursor();
    cursor.clearSelection();
    item->setTextCursor(cursor);
    if (item->toPlainText().isEmpty()) {
        if (m_textItem == item)
            m_textItem = nullptr;
        removeItem(item);
        item->deleteLater();
    }
}

void DiagramScene::selectionChanged()
{
    if (m_propertyView == nullptr || !selectedItems().isEmpty())
        return;
    m_propertyView->setCurrentIndex(QModelIndex());
    m_propertyView->setModel(nullptr);
}

void DiagramScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF p = event->scenePos();
    switch (m_mode) {
    case InsertNode: {
        DiagramItem *node = addNode(nextNodeId(m_itemType), m_itemType, p);
        emit itemInserted(node);
        break;
    }
    case InsertLink:
        finishPendingLine();
        m_pendingLine = new QGraphicsLineItem(QLineF(p, p));
        m_pendingLine->setPen(QPen(m_lineColor, 2, Qt::SolidLine));
        addItem(m_pendingLine);
        break;
    case InsertText: {
        auto *text = new DiagramTextItem();
        text->setFont(m_textFont);
        text->setTextInteractionFlags(Qt::TextEditorInteraction);
        text->setZValue(1000);
        connect(text, &DiagramTextItem::lostFocus, this, &DiagramScene::editorLostFocus);
        connect(text, &DiagramTextItem::selectedChange, this, &DiagramScene::itemSelected);
        addItem(text);
        text->setDefaultTextColor(m_textColor);
        text->setPos(p);
        m_textItem = text;
        emit textInserted(text);
        break;
    }
    case MoveItems:
        break;
    }
    QGraphicsScene::mousePressEvent(event);
}

void DiagramScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_mode == InsertLink && m_pendingLine != nullptr) {
        m_pendingLine->setLine(QLineF(m_pendingLine->line().p1(), event->scenePos()));
        return;
    }
    if (m_mode == MoveItems)
        QGraphicsScene::mouseMoveEvent(event);
}

// The release rules of a drawn link, in their order. A second link between the same two nodes is
// refused too: both would share one document entry, and deleting either would take the other's
// branch out of the saved script while it stays on the canvas.
QString DiagramScene::linkRefusal(const DiagramItem *source, const DiagramItem *target)
{
    if (source == target)
        return QStringLiteral("节点不能连到自己。");
    const DiagramItem::DiagramType to = target->diagramType();
    if (to == DiagramItem::Start || to == DiagramItem::Global)
        return QStringLiteral("不能连线到%1节点。").arg(DiagramItem::labelOf(to));
    const DiagramItem::DiagramType from = source->diagramType();
    if (from == DiagramItem::Hangup || from == DiagramItem::Transfer || from == DiagramItem::Return)
        return QStringLiteral("%1节点之后不能再连线。").arg(DiagramItem::labelOf(from));
    if (from == DiagramItem::Start && !source->links().isEmpty())
        return QStringLiteral("%1节点只能有一条连线。").arg(DiagramItem::labelOf(from));
    if (source->hasLinkTo(target))
        return QStringLiteral("这两个节点之间已有连线。");
    return QString();
}

bool DiagramScene::cancelPendingLink()
{
    if (m_pendingLine == nullptr)
        return false;
    finishPendingLine();
    // The press that began the line may have handed the mouse to the node under it, which
    // would follow the pointer once the scene is back in the pointer mode.
    if (QGraphicsItem *grabber = mouseGrabberItem())
        grabber->ungrabMouse();
    return true;
}

void DiagramScene::finishPendingLine()
{
    if (m_pendingLine == nullptr)
        return;
    removeItem(m_pendingLine);
    delete m_pendingLine;
    m_pendingLine = nullptr;
}

void DiagramScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_pendingLine != nullptr && m_mode == InsertLink) {
        const QLineF line = m_pendingLine->line();
        const QList<QGraphicsItem *> startItems =
            itemsBelowPendingLine(this, line.p1(), m_pendingLine);
        const QList<QGraphicsItem *> endItems =
            itemsBelowPendingLine(this, line.p2(), m_pendingLine);
        finishPendingLine();
        const QString refusal = ::linkRefusal(startItems, endItems);
        if (refusal.isEmpty())
            addLink(asNode(startItems.first()), asNode(endItems.first()));
        else
            emit linkRefused(refusal, line.p2());
    }
    // A line left over from a mode switch in mid-drag would otherwise stay on the canvas for good.
    finishPendingLine();
    QGraphicsScene::mouseReleaseEvent(event);
}
