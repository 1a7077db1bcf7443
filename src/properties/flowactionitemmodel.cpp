#include "properties/flowactionitemmodel.h"

#include "base/documentaccess.h"
#include "base/propertydescriptor.h"
#include "base/scriptdocument.h"
#include "base/stringlists.h"
#include "model/argumentfields.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QMetaType>

#include <string>
#include <vector>

using namespace descriptor;

namespace {
// The canvas's link items; every other element is a node.
constexpr int kLinkItemType = QGraphicsItem::UserType + 4;
} // namespace

// Whether an edit leaves the value as it was. An editor that closes without a change hands back
// what it was given, and writing that would put an empty string or array in place of a value the
// editor could not show as it stands (a number, or a string where a list belongs).
static bool sameValue(const QVariant &a, const QVariant &b)
{
    if (isListValue(a) || isListValue(b))
        return isListValue(a) && isListValue(b) && a.toStringList() == b.toStringList();
    return a.toString() == b.toString();
}

FlowActionItemModel::FlowActionItemModel(QList<QVariantMap> *nodeProperties,
                                         QList<QVariantMap> *argumentProperties,
                                         QGraphicsItem *element)
    : m_nodeProperties(nodeProperties), m_argumentProperties(argumentProperties),
      m_element(element),
      m_kind(element != nullptr && element->type() == kLinkItemType ? ElementKind::Link
                                                                    : ElementKind::Node)
{
}

FlowActionItemModel::FlowActionItemModel(QList<QVariantMap> *nodeProperties,
                                         QList<QVariantMap> *argumentProperties,
                                         QGraphicsItem *element, ElementKind kind,
                                         EntryLookup entry)
    : m_nodeProperties(nodeProperties), m_argumentProperties(argumentProperties),
      m_element(element), m_kind(kind), m_entry(std::move(entry))
{
}

void FlowActionItemModel::reload(const std::function<void()> &refill)
{
    beginResetModel();
    refill();
    endResetModel();
}

void FlowActionItemModel::rebuildRows(FlowActionItemModel *model,
                                      QList<QVariantMap> &nodeProperties,
                                      QList<QVariantMap> &argumentProperties,
                                      const std::function<void()> &build)
{
    const auto drop = [&] {
        nodeProperties.clear();
        argumentProperties.clear();
    };
    if (model == nullptr) {
        drop();
        return;
    }
    model->reload([&] {
        drop();
        build();
    });
}

QModelIndex FlowActionItemModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (!parent.isValid()) {
        QList<QVariantMap> *list = row == m_nodeProperties->size() ? nullptr : m_nodeProperties;
        return createIndex(row, column, list);
    }
    return createIndex(row, column, m_argumentProperties);
}

QModelIndex FlowActionItemModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalPointer() != m_argumentProperties)
        return QModelIndex();
    return createIndex(m_nodeProperties->size(), 0, nullptr);
}

int FlowActionItemModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return m_nodeProperties->size() + 1;
    if (parent.internalPointer() == nullptr)
        return m_argumentProperties->size();
    return 0;
}

int FlowActionItemModel::columnCount(const QModelIndex &) const
{
    return 2;
}

QVariantMap *FlowActionItemModel::descriptorAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    auto *list = static_cast<QList<QVariantMap> *>(index.internalPointer());
    if (list == nullptr || index.row() < 0 || index.row() >= list->size())
        return nullptr;
    return &(*list)[index.row()];
}

QVariant FlowActionItemModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const QVariantMap *d = descriptorAt(index);
    if (d == nullptr) {
        // The arguments row.
        if (index.column() == 0 && (role == Qt::DisplayRole || role == Qt::EditRole))
            return QStringLiteral("参数");
        return QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0)
            return d->value(kDisplay);
        return displayText(d->value(kValue));
    case Qt::EditRole:
        return d->value(index.column() == 0 ? kDisplay : kValue);
    case Qt::ToolTipRole:
        return d->value(kHelp);
    case Qt::UserRole:
        return *d;
    default:
        return QVariant();
    }
}

bool FlowActionItemModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() != 1)
        return false;
    QVariantMap *d = descriptorAt(index);
    if (d == nullptr)
        return false;
    const bool inFirstList = index.internalPointer() == m_nodeProperties;
    if (sameValue(d->value(kValue), value))
        return true;

    (*d)[kValue] = value;
    if ((inFirstList && index.row() == 0) || d->value(kUpdate).toBool())
        repaintElement();

    // A copy: the rows a write shows elsewhere may be of the same list.
    const QVariantMap descriptor = *d;
    const QVector<MemberWrite> writes = m_kind == ElementKind::Node
                                            ? nodeWrites(descriptor, inFirstList, value)
                                            : linkWrites(descriptor, inFirstList, value);
    const bool written = writeToDocument(writes);
    emit dataChanged(index, index);
    if (written)
        showFollowOnWrites(writes);
    return true;
}

// Every write of an edit into the document goes through here, the creation of a missing link
// entry included. False when the element has no entry, and then nothing is written.
bool FlowActionItemModel::writeToDocument(const QVector<MemberWrite> &writes)
{
    ScriptDocument *doc = currentDocument();
    if (doc == nullptr)
        return false;
    DocPath entry;
    if (m_entry) {
        entry = m_entry();
    } else {
        QByteArray source, target;
        entry = entryFromIdRow(&source, &target);
        if (entry.empty() && !source.isNull()) {
            DocPath link{"flow", source.toStdString(), "subflow", target.toStdString()};
            if (doc->ensureObject(link) != nullptr)
                entry = std::move(link);
        }
    }
    if (entry.empty())
        return false;
    for (const MemberWrite &w : writes) {
        // The dotted path goes on from the entry; its last name is the member written.
        DocPath at = entry;
        const QList<QByteArray> names = w.path.split('.');
        for (int i = 0; i + 1 < names.size(); ++i)
            at.push_back(names.at(i).toStdString());
        const QByteArray name = names.constLast();
        if (w.value.userType() == QMetaType::QStringList)
            doc->setValue(at, name.constData(), jsonStringArray(w.value.toStringList()));
        else
            doc->setString(at, name.constData(), w.value.toString().toUtf8().constData());
    }
    return true;
}

// The writes after the first are members an edit derives from the edited one; a row of the first
// list that shows such a member takes the written value, and the view is told.
void FlowActionItemModel::showFollowOnWrites(const QVector<MemberWrite> &writes)
{
    for (int w = 1; w < writes.size(); ++w) {
        const QString name = QString::fromUtf8(writes.at(w).path);
        for (int i = 0; i < m_nodeProperties->size(); ++i) {
            QVariantMap &row = (*m_nodeProperties)[i];
            if (row.value(kName).toString() == name) {
                row[kValue] = writes.at(w).value;
                const QModelIndex changed = createIndex(i, 1, m_nodeProperties);
                emit dataChanged(changed, changed);
                break;
            }
        }
    }
}

// The entry the id row names, or null. For a link whose nodes both exist but that has no entry
// yet, null with the two ids in source and target, where the write puts a new entry.
DocPath FlowActionItemModel::entryFromIdRow(QByteArray *source, QByteArray *target) const
{
    if (m_nodeProperties->size() < 2)
        return DocPath();
    const QByteArray id = m_nodeProperties->at(1).value(kValue).toString().toUtf8();
    const JsonObject *flow = flowSection(currentDocumentRoot());
    if (m_kind == ElementKind::Node)
        return flowNode(flow, id.constData()) ? DocPath{"flow", id.toStdString()} : DocPath();

    // The row reads source + '-' + target, and either id may hold a '-' itself: take the split
    // that names an existing link, else one that names two existing nodes.
    for (int dash = id.indexOf('-'); dash >= 0; dash = id.indexOf('-', dash + 1)) {
        const QByteArray s = id.left(dash);
        const QByteArray t = id.mid(dash + 1);
        if (flowLink(flow, s.constData(), t.constData()) != nullptr)
            return {"flow", s.toStdString(), "subflow", t.toStdString()};
        if (source->isNull() && flowNode(flow, s.constData()) != nullptr
            && flowNode(flow, t.constData()) != nullptr) {
            *source = s;
            *target = t;
        }
    }
    return DocPath();
}

void FlowActionItemModel::repaintElement() const
{
    if (m_repaint) {
        m_repaint();
        return;
    }
    if (m_element != nullptr && m_element->scene() != nullptr)
        m_element->scene()->update(m_element->sceneBoundingRect());
}

// What a node edit writes: an argument field rewrites the whole "argument" string; a named row
// its member; a new "playbacks" list also the prompt texts picked out of it.
QVector<FlowActionItemModel::MemberWrite>
FlowActionItemModel::nodeWrites(const QVariantMap &d, bool inFirstList, const QVariant &value) const
{
    if (!inFirstList) {
        std::vector<std::string> fields;
        fields.reserve(static_cast<std::size_t>(m_argumentProperties->size()));
        for (const QVariantMap &arg : *m_argumentProperties)
            fields.push_back(arg.value(kValue).toString().trimmed().toStdString());
        return {
            {QByteArrayLiteral("argument"), QString::fromStdString(composeArgumentFields(fields))}};
    }
    if (!d.contains(kName))
        return {};

    const QString name = d.value(kName).toString();
    if (!isListValue(value))
        return {{name.toUtf8(), value.toString()}};
    const QStringList items = value.toStringList();
    if (name != QLatin1String("playbacks"))
        return {{name.toUtf8(), items}};
    return {{name.toUtf8(), items}, {QByteArrayLiteral("playbacks_text"), promptTextsOf(items)}};
}

// What a link edit writes. The name is a key of the link entry ("priority", "condition.text"),
// never an id; only the argument rows hold lists.
QVector<FlowActionItemModel::MemberWrite>
FlowActionItemModel::linkWrites(const QVariantMap &d, bool inFirstList, const QVariant &value)
{
    const QByteArray path = d.value(kName).toString().toUtf8();
    if (!inFirstList && isListValue(value))
        return {{path, value.toStringList()}};
    return {{path, value.toString()}};
}

QVariant FlowActionItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return QStringLiteral("名称");
    if (section == 1)
        return QStringLiteral("值");
    return QVariant();
}

Qt::ItemFlags FlowActionItemModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractItemModel::flags(index);
    if (index.column() == 1) {
        const QVariantMap *d = descriptorAt(index);
        if (d != nullptr && !d->value(kReadonly).toBool())
            f |= Qt::ItemIsEditable;
    }
    return f;
}
