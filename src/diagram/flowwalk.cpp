/*
 * Matches typed text to node types and reads the scene to order its nodes, find room for a new one
 * and describe an element. It keeps no state between calls and moves or selects nothing. In
 * flowOrder the sort by rootBefore decides where walks start, and the links decide what follows.
 * asNode picks the nodes out of the scene's items for both flowOrder and placeBeside.
 */
#include "diagram/flowwalk.h"

#include "diagram/arrow.h"
#include "diagram/diagramscene.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace flowwalk {

namespace {

// The order here is also the order in which typesMatching lists equally good matches.
constexpr DiagramItem::DiagramType kPlaceable[] = {DiagramItem::Play,   DiagramItem::Hangup,
                                                   DiagramItem::Acd,    DiagramItem::Transfer,
                                                   DiagramItem::Global, DiagramItem::Return};

// Room kept between a node and the one added beside it.
constexpr qreal kGap = 60;

// The type is compared before the cast, which is valid only for a DiagramItem; null gives null.
DiagramItem *asNode(QGraphicsItem *item)
{
    return item != nullptr && item->type() == DiagramItem::Type ? static_cast<DiagramItem *>(item)
                                                                : nullptr;
}

// The rank of a node as the root of a walk: the start node, then the global nodes (the other
// ways into a call), then the rest.
int rootRank(const DiagramItem *node)
{
    switch (node->diagramType()) {
    case DiagramItem::Start:
        return 0;
    case DiagramItem::Global:
        return 1;
    default:
        return 2;
    }
}

// Ids as people read them: the letters, then the number as a number ("F2" before "F10").
bool idBefore(const QString &a, const QString &b)
{
    auto split = [](const QString &id, QString *letters, qulonglong *number) {
        // Only digits at the end count as the number: "A1B20" splits into "A1B" and 20.
        int digits = id.size();
        while (digits > 0 && id.at(digits - 1).isDigit())
            --digits;
        *letters = id.left(digits);
        bool ok = false;
        *number = id.mid(digits).toULongLong(&ok);
        // An id without a number, or with one too large for 64 bits, counts as 0.
        if (!ok)
            *number = 0;
    };
    QString la;
    QString lb;
    qulonglong na = 0;
    qulonglong nb = 0;
    split(a, &la, &na);
    split(b, &lb, &nb);
    if (la != lb)
        return la < lb;
    if (na != nb)
        return na < nb;
    // Decides between ids such as "F2" and "F02", whose letters and numbers are equal, so that
    // their order is fixed.
    return a < b;
}

bool rootBefore(const DiagramItem *a, const DiagramItem *b)
{
    if (rootRank(a) != rootRank(b))
        return rootRank(a) < rootRank(b);
    return idBefore(a->nodeId(), b->nodeId());
}

} // namespace

QString typeName(DiagramItem::DiagramType type)
{
    switch (type) {
    case DiagramItem::Play:
        return QStringLiteral("Play");
    case DiagramItem::Hangup:
        return QStringLiteral("Hangup");
    case DiagramItem::Acd:
        return QStringLiteral("Acd");
    case DiagramItem::Transfer:
        return QStringLiteral("Transfer");
    case DiagramItem::Global:
        return QStringLiteral("Global");
    case DiagramItem::Return:
        return QStringLiteral("Return");
    case DiagramItem::Start:
        break;
    }
    return QString();
}

QVector<DiagramItem::DiagramType> typesMatching(const QString &typed)
{
    const QString text = typed.trimmed();
    QVector<DiagramItem::DiagramType> whole;
    QVector<DiagramItem::DiagramType> beginning;
    if (text.isEmpty())
        return whole;
    for (DiagramItem::DiagramType type : kPlaceable) {
        const QString names[] = {typeName(type), DiagramItem::labelOf(type)};
        bool isWhole = false;
        bool begins = false;
        for (const QString &name : names) {
            isWhole = isWhole || name.compare(text, Qt::CaseInsensitive) == 0;
            begins = begins || name.startsWith(text, Qt::CaseInsensitive);
        }
        // A whole match is also a beginning, so it is tested first and the type is listed once.
        if (isWhole)
            whole.append(type);
        else if (begins)
            beginning.append(type);
    }
    return whole + beginning;
}

QList<DiagramItem *> flowOrder(const DiagramScene *scene)
{
    QList<DiagramItem *> nodes;
    for (QGraphicsItem *item : scene->items()) {
        if (DiagramItem *node = asNode(item))
            nodes.append(node);
    }
    // The scene lists its items by stacking order; without the sort, raising a node could change
    // the walk.
    std::sort(nodes.begin(), nodes.end(), rootBefore);
    QList<DiagramItem *> order;
    QSet<const DiagramItem *> seen;
    for (DiagramItem *root : qAsConst(nodes)) {
        if (seen.contains(root))
            continue;
        seen.insert(root);
        order.append(root);
        // order doubles as the queue: next starts at the root just appended, and the size is read
        // again on each pass. If F1 links to F2 and F3, these follow it, and F2's own targets come
        // after F3.
        for (int next = order.size() - 1; next < order.size(); ++next) {
            const DiagramItem *at = order.at(next);
            for (Arrow *link : at->links()) {
                DiagramItem *target = link->targetNode();
                // Only links leaving this node are followed. A target is marked when it is
                // appended, not when it is visited, so a loop or a second link cannot add it
                // twice.
                if (link->sourceNode() == at && target != nullptr && !seen.contains(target)) {
                    seen.insert(target);
                    order.append(target);
                }
            }
        }
    }
    return order;
}

QPointF placeBeside(const DiagramScene *scene, const DiagramItem *source)
{
    const QRectF outline = source->mapRectToScene(source->outlineRect());
    // For a source at (0, 0) with an outline 100 wide and 80 high, the places tried are (0, 140),
    // (160, 140), (320, 140) and so on.
    QPointF at = source->scenePos() + QPointF(0, outline.height() + kGap);
    // The limit ends the search in a crowded row; after 100 taken places the next one is used
    // untested.
    for (int tries = 0; tries < 100; ++tries) {
        // The room tested has the source's outline, so the new node is taken to be of the same
        // size.
        const QRectF room = outline.translated(at - source->scenePos());
        bool taken = false;
        for (QGraphicsItem *item : scene->items(room)) {
            // Only other nodes make a place taken; a link crossing it does not.
            if (item != source && asNode(item) != nullptr)
                taken = true;
        }
        if (!taken)
            break;
        at.rx() += outline.width() + kGap;
    }
    return at;
}

QString announcement(const QGraphicsItem *element)
{
    if (element == nullptr)
        return QString();
    if (element->type() == DiagramItem::Type) {
        const auto *node = static_cast<const DiagramItem *>(element);
        // Both values go into one arg call, so a "%2" within an id is not replaced in its turn.
        QString text = QStringLiteral("%1（%2）")
                           .arg(node->nodeId(), DiagramItem::labelOf(node->diagramType()));
        // Line breaks and runs of blanks become single spaces, and a description of blanks alone
        // counts as none.
        const QString description = node->description().simplified();
        if (!description.isEmpty())
            text += QStringLiteral("：") + description;
        return text;
    }
    if (element->type() == Arrow::Type) {
        const auto *link = static_cast<const Arrow *>(element);
        QString text = QStringLiteral("连线 %1 → %2").arg(link->sourceId(), link->targetId());
        const QString caption = link->caption().simplified();
        if (!caption.isEmpty())
            text += QStringLiteral("：") + caption;
        return text;
    }
    return QString();
}

} // namespace flowwalk
