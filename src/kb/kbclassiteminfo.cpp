#include "kb/kbclassiteminfo.h"

#include "base/stringlists.h"
#include "kb/kballclassiteminfo.h"
#include "kb/kbids.h"
#include "kb/kbpromptiteminfo.h"
#include "kb/kbrootiteminfo.h"
#include "kb/kbtreelistener.h"
#include "model/json.h"

#include <cstring>

KBClassItemInfo::KBClassItemInfo(KBRootItemInfo *parent, QString id, JsonObject *entry,
                                 const PromptIndex &pool)
    : KBItemInfo(parent, std::move(id)), m_entry(entry)
{
    const JsonArray *ids = jo_get_array(m_entry, "prompts");
    const uint32_t n = ja_count(ids);
    for (uint32_t i = 0; i < n; ++i) {
        const char *promptId = ja_get_string(ids, i);
        if (promptId == nullptr)
            continue;
        // Looked up by plain member name: an id holding a '.' names no nested member.
        JsonObject *prompt = pool.value(QByteArray(promptId), nullptr);
        if (prompt == nullptr)
            continue;
        auto *item = new KBPromptItemInfo(this, QString::fromUtf8(promptId), prompt);
        item->addReference(1);
        m_children.appendSilently(item);
    }
}

KBClassItemInfo::~KBClassItemInfo() = default;

KBRootItemInfo *KBClassItemInfo::root() const
{
    return static_cast<KBRootItemInfo *>(parent());
}

QVariant KBClassItemInfo::data(int column, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    if (column == KBPromptItemInfo::NameColumn) {
        const QString name = QString::fromUtf8(jo_get_string(m_entry, "name"));
        return role == Qt::DisplayRole ? QStringLiteral("%1 [%2]").arg(name, id()) : name;
    }
    if (column == KBPromptItemInfo::DescriptionColumn)
        return QString::fromUtf8(jo_get_string(m_entry, "description"));
    return QVariant();
}

bool KBClassItemInfo::setData(int column, const QVariant &value, int role)
{
    if (role != Qt::EditRole)
        return false;
    const char *key = column == KBPromptItemInfo::NameColumn          ? "name"
                      : column == KBPromptItemInfo::DescriptionColumn ? "description"
                                                                      : nullptr;
    if (key == nullptr)
        return false;
    return jo_set_string(m_entry, key, value.toString().toUtf8().constData()) == 0;
}

Qt::ItemFlags KBClassItemInfo::flags(int column) const
{
    const bool editable = m_entry != nullptr
                          && (column == KBPromptItemInfo::NameColumn
                              || column == KBPromptItemInfo::DescriptionColumn);
    return editable ? Qt::ItemIsEditable : Qt::NoItemFlags;
}

bool KBClassItemInfo::insertChild(int row)
{
    // A class member that is not an object cannot list prompts.
    if (row < 0 || row > m_children.count() || m_entry == nullptr)
        return false;
    JsonObject *pool = root()->promptPool(true);
    if (pool == nullptr)
        return false;
    JsonValue *v = jv_init_object();
    JsonObject *prompt = jv_object(v);
    if (prompt == nullptr || jo_set_string(prompt, "name", "newprompt") != 0
        || jo_set_number(prompt, "ref", 1) != 0 || jo_set_string(prompt, "repetition", "0") != 0) {
        jv_free(v);
        return false;
    }
    KBAllClassItemInfo *all = root()->allItems();
    const QByteArray id = kbNextFreeId('P', &all->promptCounter, pool);
    if (jo_set_value(pool, id.constData(), v) != 0) {
        jv_free(v);
        return false;
    }
    const QString promptId = QString::fromUtf8(id);
    m_children.insert(row, new KBPromptItemInfo(this, promptId, prompt));
    rewritePromptIds();
    all->appendPrompt(promptId, prompt);
    return true;
}

bool KBClassItemInfo::removeChild(int row)
{
    if (row < 0 || row >= m_children.count())
        return false;
    auto *item = static_cast<KBPromptItemInfo *>(m_children.take(row));
    JsonArray *ids = jo_get_array(m_entry, "prompts");
    const QByteArray id = item->id().toUtf8();
    const uint32_t n = ja_count(ids);
    for (uint32_t i = 0; i < n; ++i) {
        const char *s = ja_get_string(ids, i);
        if (s != nullptr && std::strcmp(s, id.constData()) == 0) {
            ja_remove_at(ids, i);
            break;
        }
    }
    item->addReference(-1);
    JsonObject *prompt = item->entry();
    delete item;
    if (KBTreeListener *l = listener())
        l->promptChanged(prompt);
    return true;
}

bool KBClassItemInfo::linkPrompt(const QString &id)
{
    for (const KBItemInfo *c : m_children) {
        if (c->id() == id)
            return false;
    }
    const QByteArray name = id.toUtf8();
    JsonObject *prompt = jo_get_object(root()->promptPool(false), name.constData());
    if (prompt == nullptr || m_entry == nullptr)
        return false;
    JsonArray *ids = jo_get_array(m_entry, "prompts");
    if (ids == nullptr) {
        JsonValue *v = jv_init_array();
        if (jo_set_value(m_entry, "prompts", v) != 0) {
            jv_free(v);
            return false;
        }
        ids = jv_array(v);
    }
    if (ja_append_string(ids, name.constData()) != 0)
        return false;
    auto *item = new KBPromptItemInfo(this, id, prompt);
    item->addReference(1);
    m_children.append(item);
    if (KBTreeListener *l = listener())
        l->promptChanged(prompt);
    return true;
}

void KBClassItemInfo::releasePrompts()
{
    KBTreeListener *l = listener();
    for (const KBItemInfo *c : m_children) {
        const auto *prompt = static_cast<const KBPromptItemInfo *>(c);
        prompt->addReference(-1);
        if (l != nullptr)
            l->promptChanged(prompt->entry());
    }
}

// The "prompts" array follows the rows: ids the pool lacked when the tree was built drop out.
void KBClassItemInfo::rewritePromptIds()
{
    QStringList ids;
    ids.reserve(m_children.count());
    for (const KBItemInfo *c : m_children)
        ids.append(c->id());
    setJsonStringList(m_entry, "prompts", ids);
}
