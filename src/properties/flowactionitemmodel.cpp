#include "properties/flowactionitemmodel.h"

#include "base/documentaccess.h"
#include "base/propertydescriptor.h"
#include "base/stringlists.h"
#include "diagram/arrow.h"
#include "model/argumentfields.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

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

    JsonObject *entry = m_entry ? m_entry() : entryFromIdRow();
    if (entry == nullptr)
        return true;
    // Work on a copy: writing "playbacks_text" may change another descriptor of the same list.
    const QVariantMap descriptor = *d;
    if (m_kind == ElementKind::Node)
        writeNodeEdit(entry, descriptor, inFirstList, value);
    else
        writeLinkEdit(entry, descriptor, inFirstList, value);
    return true;
}

JsonObject *FlowActionItemModel::entryFromIdRow() const
{
    if (m_nodeProperties->size() < 2)
        return nullptr;
    const QByteArray id = m_nodeProperties->at(1).value(kValue).toString().toUtf8();
    JsonObject *flow = flowSection(currentDocumentRoot());
    if (m_kind == ElementKind::Node)
        return flowNode(flow, id.constData());

    // The row reads source + '-' + target, and either id may hold a '-' itself: take the split
    // that names an existing link, else one that names two existing nodes.
    QByteArray source, target;
    for (int dash = id.indexOf('-'); dash >= 0; dash = id.indexOf('-', dash + 1)) {
        const QByteArray s = id.left(dash);
        const QByteArray t = id.mid(dash + 1);
        if (flowLink(flow, s.constData(), t.constData()) != nullptr)
            return flowLink(flow, s.constData(), t.constData());
        if (source.isNull() && flowNode(flow, s.constData()) != nullptr
            && flowNode(flow, t.constData()) != nullptr) {
            source = s;
            target = t;
        }
    }
    if (source.isNull())
        return nullptr;
    return ensureFlowLink(flow, source.constData(), target.constData());
}

void FlowActionItemModel::repaintElement() const
{
    if (m_element == nullptr || m_element->scene() == nullptr)
        return;
    // The scene draws links and keeps pictures of them; the link tells it what changed.
    if (auto *link = dynamic_cast<Arrow *>(m_element))
        link->repaintWhole();
    else
        m_element->scene()->update(m_element->sceneBoundingRect());
}

void FlowActionItemModel::writeNodeEdit(JsonObject *entry, const QVariantMap &d, bool inFirstList,
                                        const QVariant &value)
{
    if (!inFirstList) {
        std::vector<std::string> fields;
        fields.reserve(static_cast<std::size_t>(m_argumentProperties->size()));
        for (const QVariantMap &arg : *m_argumentProperties)
            fields.push_back(arg.value(kValue).toString().trimmed().toStdString());
        jo_set_string(entry, "argument", composeArgumentFields(fields).c_str());
        return;
    }
    if (!d.contains(kName))
        return;

    const QString name = d.value(kName).toString();
    const QByteArray path = name.toUtf8();
    if (!isListValue(value)) {
        jo_path_set_string(entry, path.constData(), value.toString().toUtf8().constData());
        return;
    }
    const QStringList items = value.toStringList();
    setJsonStringList(entry, path.constData(), items);

    if (name != QLatin1String("playbacks"))
        return;
    const QStringList texts = promptTextsOf(items);
    JsonValue *arr = jv_init_array();
    if (arr == nullptr)
        return;
    for (const QString &s : texts)
        ja_append_string(jv_array(arr), s.toUtf8().constData());
    if (jo_set_value(entry, "playbacks_text", arr) != 0)
        jv_free(arr);
    for (int i = 0; i < m_nodeProperties->size(); ++i) {
        QVariantMap &other = (*m_nodeProperties)[i];
        if (other.value(kName).toString() == QLatin1String("playbacks_text")) {
            other[kValue] = texts;
            // Tell the view, so the prompt-text row shows its new texts without a click.
            const QModelIndex changed = createIndex(i, 1, m_nodeProperties);
            emit dataChanged(changed, changed);
            break;
        }
    }
}

void FlowActionItemModel::writeLinkEdit(JsonObject *entry, const QVariantMap &d, bool inFirstList,
                                        const QVariant &value)
{
    // The name is a key of the link entry ("priority", "condition.text"), never an id.
    const QByteArray path = d.value(kName).toString().toUtf8();
    if (!inFirstList && isListValue(value)) {
        setJsonStringList(entry, path.constData(), value.toStringList());
        return;
    }
    jo_path_set_string(entry, path.constData(), value.toString().toUtf8().constData());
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
