#include "diagram/diagramscene.h"

#include "base/documentaccess.h"
#include "base/scriptdocument.h"
#include "diagram/arrow.h"
#include "diagram/diagramtextitem.h"
#include "diagram/exposedarea.h"
#include "diagram/linkcache.h"
#include "diagram/linklayer.h"
#include "diagram/nodegroup.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <QGraphicsLineItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QTextCursor>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Side of the canvas squares that group links into layers, and the most links one layer takes
// (a full one gets a successor for its square). Every layer is a top-level item, which the
// framework's change processing visits after each change, so squares are not small; a click
// looks into each layer one of whose links it meets, so with long links crossing there (many of
// them pass near the middle of a star) a layer holds few. Long links (reaching beyond two
// squares) fill layers of their own that take more: the index files a layer under every cell its
// rectangle covers, so each layer of long links costs many entries (on a star of 100,000 links
// the larger layers open with some 15 MB less).
constexpr qreal kLayerCell = 1000;
constexpr int kLinksPerLayer = 32;
constexpr int kLongLinksPerLayer = 256;

// Nodes per group: the framework's change processing visits every group and all nodes of a
// group that changed, and a repaint or a click looks at all nodes of each group with a node
// where it happens; 128 a group keeps both small from a few thousand nodes to 100,000.
constexpr int kNodesPerGroup = 128;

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

// The nodes of a document being loaded, by the names of their members as the document spells
// them. The table points at the names, which stay where they are until the load is over (members
// are only added or replaced in place meanwhile), and holds every entry in one block: a table
// with a block per entry spends a good part of a large load allocating and freeing them.
class LoadedNodes
{
public:
    struct Entry
    {
        const char *name = nullptr;
        DiagramItem *node = nullptr;
        quint32 hash = 0;
        quint32 linkedFrom = 0; // 1 + the member whose links last took this node as a target
    };

    explicit LoadedNodes(quint32 count)
    {
        size_t size = 16;
        while (size < size_t(count) * 2)
            size *= 2;
        m_entries.resize(size);
        m_seed = QRandomGenerator::global()->generate();
    }

    // The entry for name, made empty (no node) when there is none.
    Entry &operator[](const char *name)
    {
        const quint32 h = hashOf(name);
        Entry *e = slot(name, h);
        if (e->name == nullptr) {
            e->name = name;
            e->hash = h;
        }
        return *e;
    }
    // The entry for name; null when there is none.
    Entry *find(const char *name)
    {
        Entry *e = slot(name, hashOf(name));
        return e->name != nullptr ? e : nullptr;
    }

private:
    quint32 hashOf(const char *name) const
    {
        return quint32(qHashBits(name, std::strlen(name), m_seed));
    }
    // The entry holding name, or the empty one where it would go (the table is never full:
    // it has twice as many places as the flow has members).
    Entry *slot(const char *name, quint32 h)
    {
        const size_t mask = m_entries.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            Entry &e = m_entries[i];
            if (e.name == nullptr || (e.hash == h && std::strcmp(e.name, name) == 0))
                return &e;
        }
    }

    std::vector<Entry> m_entries;
    quint32 m_seed = 0;
};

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

DiagramScene::DiagramScene(QMenu *itemMenu, QObject *parent)
    : QGraphicsScene(parent), m_itemMenu(itemMenu)
{
    // Without an index every click and every repaint walks all items and their bounding rects,
    // which for ten thousand nodes and their links costs several times the press itself. The
    // items go in unindexed while loading and the BSP tree is built once, on its first use, over
    // the finished diagram rather than being kept up to date item by item.
    setItemIndexMethod(QGraphicsScene::NoIndex);
    load();
    // Counted while unindexed: the BSP index sorts every item by stacking order to list them.
    const int itemCount = items().size();
    setItemIndexMethod(QGraphicsScene::BspTreeIndex);
    // The depth the index would choose grows with the number of items, and every large item (a
    // link layer) is filed under each cell it covers; a few thousand cells find nodes as quickly.
    setBspTreeDepth(qBound(5, int(std::ceil(std::log2(double(itemCount) + 1))), 12));
    // An undo or redo changes entries under the items; they follow, without writing.
    if (ScriptDocument *doc = currentDocument()) {
        connect(doc, &ScriptDocument::changed, this, [this, doc](const std::vector<DocChange> &c) {
            if (doc->applying())
                followDocument(c);
        });
    }
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(kSettleMs);
    connect(&m_settleTimer, &QTimer::timeout, this, &DiagramScene::settleLinks);
    // The index files every item again when the scene rect changed.
    connect(this, &QGraphicsScene::sceneRectChanged, this,
            [this] { m_layerShare.indexStale = true; });
}

DiagramScene::~DiagramScene()
{
    m_tearingDown = true;
    m_nodes.clear();
    m_pendingLine = nullptr;
    m_textItem = nullptr;
    m_startNode = nullptr;
    m_linkLayers.clear();
    m_allLayers.clear();
    m_nodeGroups.clear();
    m_raisedNodes.clear();
    m_settleTimer.stop();
    m_liveLinks.clear();
    m_linkPictures.clear();
    // One clear() drops the index first and then deletes the items from the top down; taken out
    // one by one, every item would be looked for in the index and in the lists of the others.
    // Links and nodes refer to each other only by pointer lists no destructor reads, and a
    // link's destructor finds its document entry by the ids, so the order does not matter.
    clear();
}

namespace {

constexpr size_t kMostRects = 4096;

// region (whole pixels) mapped by t, each rectangle to the pixels it touches.
QRegion mappedRegion(const QRegion &region, const QTransform &t)
{
    if (t.isIdentity())
        return region;
    QRegion mapped;
    for (const QRect &r : region)
        mapped |= t.mapRect(QRectF(r)).toAlignedRect();
    return mapped;
}

} // namespace

void DiagramScene::repaintArea(const std::vector<QRectF> &rects,
                               const std::vector<QRectF> &inPictures)
{
    if (m_tearingDown || (rects.empty() && inPictures.empty()) || views().isEmpty())
        return;
    if (!m_repaintCountQueued) {
        m_repaintCountQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_repaintRects = 0;
                m_forgottenRects = 0;
                m_repaintingAll = false;
                m_repaintCountQueued = false;
            },
            Qt::QueuedConnection);
    }
    if (!inPictures.empty())
        forgetPictures(inPictures);
    if (m_repaintingAll) {
        // Again: a repaint may have come in between.
        for (QGraphicsView *view : views())
            view->viewport()->update();
        return;
    }
    // Only what a view shows is counted and passed on; the views would drop the rest anyway.
    QRectF shown;
    for (const QGraphicsView *view : views()) {
        const QRect viewport = view->viewport()->rect();
        shown |= view->mapToScene(viewport.adjusted(-2, -2, 2, 2)).boundingRect();
    }
    for (const QRectF &r : rects) {
        if (!r.intersects(shown))
            continue;
        if (++m_repaintRects > kMostRects) {
            // The views' own widgets: the scene's update of everything would hold back the
            // items' repaints that follow until the event loop comes round.
            m_repaintingAll = true;
            for (QGraphicsView *view : views())
                view->viewport()->update();
            return;
        }
        update(r);
    }
}

void DiagramScene::forgetPictures(const std::vector<QRectF> &rects)
{
    if (m_linkPictures.empty())
        return;
    // A view that went to another scene keeps no picture of this one.
    const QList<QGraphicsView *> shown = views();
    for (auto it = m_linkPictures.begin(); it != m_linkPictures.end();) {
        if (!shown.contains(const_cast<QGraphicsView *>(it->first)))
            it = m_linkPictures.erase(it);
        else
            ++it;
    }
    m_forgottenRects += rects.size();
    for (auto &entry : m_linkPictures) {
        LinkCache &picture = *entry.second;
        if (m_forgottenRects > kMostRects) {
            picture.invalidateAll();
            continue;
        }
        // In the picture's own coordinates, which may be a scroll behind the view's; as wide as
        // the views repaint (antialiased edges reach a pixel or two out).
        const QTransform &t = picture.look().transform;
        for (const QRectF &r : rects)
            picture.invalidate(t.mapRect(r).toAlignedRect().adjusted(-2, -2, 2, 2));
    }
}

void DiagramScene::dropLinkPictures()
{
    for (auto &entry : m_linkPictures)
        entry.second->invalidateAll();
}

void DiagramScene::linkRepaint(Arrow *link, const std::vector<QRectF> &rects,
                               const std::vector<QRectF> &inPictures, bool leaving)
{
    if (m_tearingDown)
        return;
    const bool settled = link->m_liveSlot < 0;
    if (leaving) {
        if (!settled) {
            Arrow *last = m_liveLinks.back();
            m_liveLinks[size_t(link->m_liveSlot)] = last;
            last->m_liveSlot = link->m_liveSlot;
            m_liveLinks.pop_back();
            link->m_liveSlot = -1;
        }
    } else if (settled && !rects.empty()) {
        link->m_liveSlot = int(m_liveLinks.size());
        m_liveLinks.push_back(link);
    }
    if (!m_liveLinks.empty())
        m_settleTimer.start();
    // A settled link's pixels are in the pictures: they are drawn again without it.
    repaintArea(rects, settled ? inPictures : std::vector<QRectF>());
}

void DiagramScene::settleNow()
{
    if (!m_settleTimer.isActive())
        return;
    m_settleTimer.stop();
    settleLinks();
}

void DiagramScene::settleLinks()
{
    if (m_liveLinks.empty())
        return;
    // Not in the middle of a drag: the links would go live again at its next step.
    if (mouseGrabberItem() != nullptr) {
        m_settleTimer.start();
        return;
    }
    std::vector<Arrow *> links;
    links.swap(m_liveLinks);
    std::vector<QRectF> rects;
    for (Arrow *link : links) {
        link->m_liveSlot = -1;
        if (link->isVisible())
            link->drawnArea(link->line(), link->isSelected(), nullptr, &rects);
    }
    repaintArea(rects, rects);
}

QGraphicsView *DiagramScene::viewPainting(QPainter *painter) const
{
    const QPaintDevice *device = painter->device();
    for (QGraphicsView *view : views()) {
        QWidget *viewport = view->viewport();
        if (device != viewport)
            continue;
        if (painter->worldTransform() != view->viewportTransform())
            return nullptr;
        // A patterned viewport: the picture would have to copy its pattern.
        const Qt::BrushStyle base = viewport->palette().brush(viewport->backgroundRole()).style();
        if (viewport->autoFillBackground() && base != Qt::SolidPattern && base != Qt::NoBrush)
            return nullptr;
        return view;
    }
    return nullptr;
}

void DiagramScene::drawBackground(QPainter *painter, const QRectF &rect)
{
    letLayersIntoPaint();
    if (!m_allLayers.empty()) {
        if (QGraphicsView *view = viewPainting(painter)) {
            paintFromPicture(view, painter, rect);
            // A view with a foreground brush of its own does not call drawForeground, which
            // lets the layers in again.
            if (view->foregroundBrush().style() == Qt::NoBrush)
                keepLayersOutOfPaint();
            return;
        }
    }
    QGraphicsScene::drawBackground(painter, rect);
    if (m_allLayers.empty())
        return;
    // Layers lie at the origin untransformed, in the scene's coordinates.
    const ExposedArea area = ExposedArea::beingPainted(painter, rect);
    for (LinkLayer *layer : m_allLayers)
        layer->paintLinks(painter, area);
}

void DiagramScene::drawForeground(QPainter *painter, const QRectF &rect)
{
    letLayersIntoPaint();
    QGraphicsScene::drawForeground(painter, rect);
}

void DiagramScene::keepLayersOutOfPaint()
{
    if (m_layerShare.indexStale) {
        // Any query has the index file what is waiting first: the layers that grew, or all
        // items when the scene rect changed. A square outside the scene rect finds little.
        const QRectF outside(sceneRect().topLeft() - QPointF(2, 2), QSizeF(1, 1));
        items(outside, Qt::IntersectsItemBoundingRect);
        m_layerShare.indexStale = false;
    }
    m_layerShare.keptOut = true;
}

void DiagramScene::letLayersIntoPaint()
{
    m_layerShare.keptOut = false;
}

void DiagramScene::paintFromPicture(QGraphicsView *view, QPainter *painter, const QRectF &rect)
{
    QWidget *viewport = view->viewport();
    LinkCache::Look look;
    look.size = viewport->size();
    look.ratio = viewport->devicePixelRatioF();
    look.transform = view->viewportTransform();
    look.hints = painter->renderHints();
    look.sceneBrush = backgroundBrush();
    if (viewport->autoFillBackground())
        look.base = viewport->palette().brush(viewport->backgroundRole());
    auto &kept = m_linkPictures[view];
    if (!kept) {
        kept = std::make_unique<LinkCache>();
        connect(view, &QObject::destroyed, this, [this, view] { m_linkPictures.erase(view); });
    }
    LinkCache &picture = *kept;
    picture.adapt(look);

    const QRegion redraw = picture.takeMarked();
    if (!redraw.isEmpty()) {
        QPainter p(&picture.picture());
        p.setRenderHints(look.hints);
        p.setClipRegion(redraw);
        const QRect box = redraw.boundingRect();
        if (picture.opaque()) {
            p.fillRect(box, look.base);
        } else {
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(box, Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        p.setWorldTransform(look.transform);
        const QRectF sceneBox = look.transform.inverted().mapRect(QRectF(box));
        QGraphicsScene::drawBackground(&p, sceneBox);
        const ExposedArea area = ExposedArea::ofDeviceRegion(
            mappedRegion(redraw, QTransform::fromScale(look.ratio, look.ratio)),
            p.deviceTransform(), sceneBox);
        for (LinkLayer *layer : m_allLayers)
            layer->paintLinks(&p, area, LinkLayer::Links::Settled);
    }
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(QPointF(), picture.picture());
    painter->restore();

    if (m_liveLinks.empty())
        return;
    // The live links over the picture, in their stacking order among themselves.
    std::vector<const QGraphicsItem *> liveLayers;
    liveLayers.reserve(m_liveLinks.size());
    for (const Arrow *link : m_liveLinks)
        liveLayers.push_back(link->parentItem());
    std::sort(liveLayers.begin(), liveLayers.end());
    liveLayers.erase(std::unique(liveLayers.begin(), liveLayers.end()), liveLayers.end());
    const ExposedArea area = ExposedArea::beingPainted(painter, rect);
    for (LinkLayer *layer : m_allLayers) {
        if (std::binary_search(liveLayers.begin(), liveLayers.end(), layer))
            layer->paintLinks(painter, area, LinkLayer::Links::Live);
    }
}

void DiagramScene::nodeEntered(DiagramItem *node)
{
    m_nodes.insert(node->entryName(), node);
    node->setStackingSequence(m_nextSequence++);
    if (node == m_startNode || node->parentItem() != nullptr)
        return;
    if (node->zValue() != 0) {
        // The newest node: it already lies after every other one at the top level.
        m_raisedNodes.insert(node->stackingSequence(), node);
        return;
    }
    node->setParentItem(groupForNewNode(node->stackingSequence()));
}

NodeGroup *DiagramScene::groupForNewNode(quint64 sequence)
{
    if (m_nodeGroups.empty() || m_lastGroupFill >= kNodesPerGroup) {
        // After every item there is (text notes, link layers), as the node itself would be.
        auto *group = new NodeGroup(sequence);
        addItem(group);
        m_nodeGroups.push_back(group);
        m_lastGroupFill = 0;
    }
    ++m_lastGroupFill;
    return m_nodeGroups.back();
}

NodeGroup *DiagramScene::homeGroup(quint64 sequence) const
{
    auto it =
        std::upper_bound(m_nodeGroups.begin(), m_nodeGroups.end(), sequence,
                         [](quint64 s, const NodeGroup *g) { return s < g->firstSequence(); });
    return it == m_nodeGroups.begin() ? nullptr : *(it - 1);
}

void DiagramScene::raiseNode(DiagramItem *node)
{
    const auto next = m_raisedNodes.upperBound(node->stackingSequence());
    if (next != m_raisedNodes.end())
        node->stackBefore(next.value());
    m_raisedNodes.insert(node->stackingSequence(), node);
}

void DiagramScene::nodeRestacked(DiagramItem *node)
{
    if (m_tearingDown || node == m_startNode || node->stackingSequence() == 0)
        return;
    QGraphicsItem *parent = node->parentItem();
    const bool grouped = parent != nullptr && parent->type() == NodeGroup::Type;
    if (node->zValue() != 0 && grouped) {
        // The group lies at the origin untransformed: the position stays the scene position.
        node->setParentItem(nullptr);
        raiseNode(node);
    } else if (node->zValue() == 0 && parent == nullptr) {
        NodeGroup *home = homeGroup(node->stackingSequence());
        if (home == nullptr)
            return;
        m_raisedNodes.remove(node->stackingSequence());
        node->setParentItem(home);
        // Back among the group's nodes where it was placed.
        for (QGraphicsItem *child : home->childItems()) {
            const DiagramItem *other = asNode(child);
            if (other != nullptr && other != node
                && other->stackingSequence() > node->stackingSequence()) {
                node->stackBefore(child);
                break;
            }
        }
    }
}

void DiagramScene::nodeLeaving(DiagramItem *node)
{
    if (m_tearingDown)
        return;
    const auto known = m_nodes.find(node->entryName());
    if (known != m_nodes.end() && known.value() == node)
        m_nodes.erase(known);
    const auto it = m_raisedNodes.find(node->stackingSequence());
    if (it != m_raisedNodes.end() && it.value() == node)
        m_raisedNodes.erase(it);
    node->setStackingSequence(0);
}

void DiagramScene::load()
{
    ScriptDocument *doc = currentDocument();
    JsonObject *flow = doc != nullptr ? doc->ensureObject({"flow"}) : nullptr;

    m_startNode =
        new DiagramItem(QString::fromLatin1(kStartNodeId), DiagramItem::Start, m_itemMenu);
    m_startNode->setBrush(m_itemBrush);
    addItem(m_startNode);

    const uint32_t count = jo_count(flow);
    LoadedNodes nodes(count);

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
        if (std::strcmp(name, kStartNodeId) == 0) {
            nodes[name].node = m_startNode;
            m_startNode->setPos(pos);
            continue;
        }
        const DiagramItem::DiagramType type = DiagramItem::typeOfAction(action);
        if (type != DiagramItem::Start)
            nodes[name].node = addNode(QString::fromLatin1(name), type, pos, i);
    }

    QList<QPair<QByteArray, QByteArray>> dropped;
    for (uint32_t i = 0; i < count; ++i) {
        const JsonObject *subflow = nodeLinks(jv_object(jo_value_at(flow, i)));
        const uint32_t links = jo_count(subflow);
        if (links == 0)
            continue;
        const char *sourceName = jo_name_at(flow, i);
        const LoadedNodes::Entry *found = nodes.find(sourceName);
        DiagramItem *source = found != nullptr ? found->node : nullptr;
        // Targets linked so far from this member carry its mark; asking the node would walk all
        // its links for each new one, which for a node with many links takes the square of their
        // number.
        const uint32_t mark = i + 1;
        bool earlierLinks = false; // from a member of the same name before this one
        for (const Arrow *link : source != nullptr ? source->links() : QList<Arrow *>())
            earlierLinks = earlierLinks || link->sourceNode() == source;
        for (uint32_t k = 0; k < links; ++k) {
            const char *targetName = jo_name_at(subflow, k);
            LoadedNodes::Entry *to = nodes.find(targetName);
            DiagramItem *target = to != nullptr ? to->node : nullptr;
            if (source == nullptr || target == nullptr || source == target) {
                dropped.append(qMakePair(QByteArray(sourceName), QByteArray(targetName)));
            } else if (to->linkedFrom != mark && !(earlierLinks && source->hasLinkTo(target))) {
                to->linkedFrom = mark;
                addLink(source, target, k);
            }
        }
    }
    for (const auto &link : qAsConst(dropped))
        doc->remove({"flow", link.first.toStdString(), "subflow"}, link.second.constData());
}

Arrow *DiagramScene::link(const QByteArray &source, const QByteArray &target) const
{
    const DiagramItem *from = node(source);
    if (from == nullptr)
        return nullptr;
    for (Arrow *link : from->links()) {
        if (link->sourceNode() == from && link->targetNode()->entryName() == target)
            return link;
    }
    return nullptr;
}

void DiagramScene::setUntakenLinks(const QVector<QPair<QByteArray, QByteArray>> &links)
{
    // By ids: a link deleted and made again since is found, or not, as it is now.
    for (const auto &ids : qAsConst(m_untaken)) {
        if (Arrow *a = link(ids.first, ids.second))
            a->setUntaken(false);
    }
    m_untaken = links;
    for (const auto &ids : qAsConst(m_untaken)) {
        if (Arrow *a = link(ids.first, ids.second))
            a->setUntaken(true);
    }
    dropLinkPictures();
    update();
}

// The link from link's target back to its source; null when there is none. The node with fewer
// links is looked through, so a node with thousands costs nothing to its neighbours.
static Arrow *wayBack(const Arrow *link)
{
    const DiagramItem *source = link->sourceNode();
    const DiagramItem *target = link->targetNode();
    const QList<Arrow *> &links =
        source->links().size() < target->links().size() ? source->links() : target->links();
    for (Arrow *other : links) {
        if (other->sourceNode() == target && other->targetNode() == source)
            return other;
    }
    return nullptr;
}

void DiagramScene::removeLink(Arrow *link)
{
    if (link == nullptr)
        return;
    if (link->isPaired()) {
        if (Arrow *back = wayBack(link))
            back->setPaired(false);
    }
    link->sourceNode()->detachLink(link);
    link->targetNode()->detachLink(link);
    if (QGraphicsScene *scene = link->scene())
        scene->removeItem(link);
    delete link;
}

static QPointF storedPosition(const JsonObject *entry)
{
    return QPointF(jo_path_get_number(entry, "position.x"),
                   jo_path_get_number(entry, "position.y"));
}

void DiagramScene::followDocument(const std::vector<DocChange> &changes)
{
    const JsonObject *flow = flowSection(currentDocumentRoot());
    QVector<QByteArray> removed;
    QVector<QByteArray> added;
    QVector<QByteArray> changed;
    bool wholeFlow = false;
    for (const DocChange &c : changes) {
        if (c.unit.section.empty()) {
            wholeFlow = wholeFlow || c.unit.name == "flow";
            continue;
        }
        if (c.unit.section != "flow")
            continue;
        const QByteArray id = QByteArray::fromStdString(c.unit.name);
        (c.kind == DocChange::Removed ? removed
         : c.kind == DocChange::Added ? added
                                      : changed)
            .append(id);
    }
    if (wholeFlow) {
        // Every node may differ: the items and the entries are compared one by one.
        removed.clear();
        added.clear();
        changed.clear();
        for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it) {
            if (flowNode(flow, it.key().constData()) == nullptr)
                removed.append(it.key());
        }
        for (uint32_t i = 0; i < jo_count(flow); ++i) {
            const QByteArray id(jo_name_at(flow, i));
            (m_nodes.contains(id) ? changed : added).append(id);
        }
    }

    for (const QByteArray &id : qAsConst(removed)) {
        DiagramItem *item = node(id);
        if (item == nullptr || item == m_startNode)
            continue;
        item->removeAllLinks();
        removeItem(item);
        delete item;
    }
    QVector<DiagramItem *> follow;
    for (const QByteArray &id : qAsConst(added)) {
        const JsonObject *entry = flowNode(flow, id.constData());
        const DiagramItem::DiagramType type =
            DiagramItem::typeOfAction(jo_get_string(entry, "action"));
        if (entry == nullptr || node(id) != nullptr || type == DiagramItem::Start)
            continue;
        follow.append(addNode(QString::fromLatin1(id), type, storedPosition(entry)));
    }
    for (const QByteArray &id : qAsConst(changed)) {
        DiagramItem *item = node(id);
        const JsonObject *entry = flowNode(flow, id.constData());
        if (item == nullptr || entry == nullptr)
            continue;
        const QPointF pos = storedPosition(entry);
        if (item->pos() != pos)
            item->setPos(pos);
        item->reloadProperties();
        follow.append(item);
    }
    // Links last, once every node they may lead to has its item.
    for (DiagramItem *item : qAsConst(follow))
        followLinks(item);
}

void DiagramScene::followLinks(DiagramItem *source)
{
    const JsonObject *subflow = nodeLinks(source->nodeEntry());
    QSet<QByteArray> linked;
    const QList<Arrow *> links = source->links();
    for (Arrow *link : links) {
        if (link->sourceNode() != source)
            continue;
        const QByteArray target = link->targetNode()->entryName();
        if (nodeLink(source->nodeEntry(), target.constData()) == nullptr) {
            removeLink(link);
            continue;
        }
        linked.insert(target);
        link->reloadProperties();
    }
    for (uint32_t k = 0; k < jo_count(subflow); ++k) {
        const QByteArray target(jo_name_at(subflow, k));
        DiagramItem *to = node(target);
        if (to != nullptr && to != source && !linked.contains(target))
            addLink(source, to, k);
    }
}

DiagramItem *DiagramScene::addNode(const QString &id, DiagramItem::DiagramType type,
                                   const QPointF &pos, uint32_t entryIndexHint)
{
    auto *node = new DiagramItem(id, type, m_itemMenu, pos, entryIndexHint);
    node->setBrush(m_itemBrush);
    // Into the scene through its group: added first and moved into the group, the node would be
    // filed at the top level and taken out again.
    node->setParentItem(groupForNewNode(m_nextSequence));
    return node;
}

Arrow *DiagramScene::addLink(DiagramItem *source, DiagramItem *target, uint32_t entryIndexHint)
{
    auto *link = new Arrow(source, target, entryIndexHint);
    link->setLinkColor(m_lineColor);
    source->attachLink(link);
    target->attachLink(link);
    link->setZValue(-1000);
    // A link and its way back are drawn side by side.
    if (Arrow *back = wayBack(link)) {
        back->setPaired(true);
        link->setPaired(true);
    }
    link->refreshLine();
    // The layer lies at the origin untransformed, so the line holds in it as it is; the layer
    // only has to take in the link's rectangle.
    LinkLayer *layer = layerFor(link->sceneBoundingRect());
    link->setParentItem(layer);
    layer->include(link->mapRectToParent(link->boundingRect()));
    return link;
}

LinkLayer *DiagramScene::layerFor(const QRectF &linkRect)
{
    const QPointF centre = linkRect.center();
    const auto column = qint32(std::floor(qBound(-1e6, centre.x(), 1e6) / kLayerCell));
    const auto row = qint32(std::floor(qBound(-1e6, centre.y(), 1e6) / kLayerCell));
    const bool isLong = linkRect.width() > 2 * kLayerCell || linkRect.height() > 2 * kLayerCell;
    // Rows are within a thousand either side of zero, so 31 bits keep them apart; the row's top
    // bit tells long links' layers apart.
    const quint64 key = (quint64(quint32(column)) << 32) | (quint32(row) & 0x7fffffffu)
                        | (isLong ? 0x80000000u : 0u);
    FillingLayer &filling = m_linkLayers[key];
    if (filling.layer == nullptr
        || filling.links >= (isLong ? kLongLinksPerLayer : kLinksPerLayer)) {
        filling.layer = new LinkLayer(&m_layerShare);
        filling.links = 0;
        // Below every node, as the links themselves are.
        filling.layer->setZValue(-1000);
        addItem(filling.layer);
        m_allLayers.push_back(filling.layer);
    }
    ++filling.links;
    return filling.layer;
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
