#include "kb/kbrootiteminfo.h"

#include "kb/kballclassiteminfo.h"
#include "kb/kbclassiteminfo.h"
#include "kb/kbids.h"
#include "kb/kbmembers.h"
#include "kb/kbpromptiteminfo.h"
#include "model/json.h"

KBRootItemInfo::KBRootItemInfo(JsonObject *rootObject)
    : KBItemInfo(nullptr, QString()), m_rootObject(rootObject)
{
    m_kbObject = jo_get_object(m_rootObject, "kb");
    if (m_kbObject == nullptr && m_rootObject != nullptr) {
        JsonValue *v = jv_init_object();
        if (jo_set_value(m_rootObject, "kb", v) == 0)
            m_kbObject = jv_object(v);
        else
            jv_free(v);
    }
    KBClassItemInfo::PromptIndex pool;
    m_allItems = new KBAllClassItemInfo(this, promptPool(false), &pool);
    m_children.appendSilently(m_allItems);
    const uint32_t n = jo_count(m_kbObject);
    for (uint32_t i = 0; i < n; ++i) {
        const char *name = jo_name_at(m_kbObject, i);
        classCounter = qMax(classCounter, kbIdNumber(name));
        JsonObject *entry = jv_object(jo_value_at(m_kbObject, i));
        m_children.appendSilently(new KBClassItemInfo(this, QString::fromUtf8(name), entry, pool));
    }
}

KBRootItemInfo::~KBRootItemInfo() = default;

JsonObject *KBRootItemInfo::promptPool(bool create) const
{
    JsonObject *pool = jo_get_object(m_rootObject, "prompt");
    if (pool != nullptr || !create || m_rootObject == nullptr)
        return pool;
    JsonValue *v = jv_init_object();
    if (jo_set_value(m_rootObject, "prompt", v) != 0) {
        jv_free(v);
        return nullptr;
    }
    return jv_object(v);
}

bool KBRootItemInfo::listedByClass(const JsonObject *entry) const
{
    for (int r = 1; r < m_children.count(); ++r) {
        const KBItemInfo *cls = m_children.at(r);
        for (int i = 0; i < cls->childCount(); ++i) {
            if (static_cast<const KBPromptItemInfo *>(cls->child(i))->entry() == entry)
                return true;
        }
    }
    return false;
}

bool KBRootItemInfo::insertChild(int row)
{
    // Row 0 belongs to the all-items node.
    if (row < 1 || row > m_children.count() || m_kbObject == nullptr)
        return false;
    JsonValue *v = jv_init_object();
    if (jo_set_string(jv_object(v), "name", "newcategory") != 0) {
        jv_free(v);
        return false;
    }
    const QByteArray id = kbNextFreeId('C', &classCounter, m_kbObject);
    if (jo_set_value(m_kbObject, id.constData(), v) != 0) {
        jv_free(v);
        return false;
    }
    m_children.insert(row, new KBClassItemInfo(this, QString::fromUtf8(id), jv_object(v), {}));
    return true;
}

bool KBRootItemInfo::removeChild(int row)
{
    if (row < 1 || row >= m_children.count())
        return false;
    auto *cls = static_cast<KBClassItemInfo *>(m_children.take(row));
    const QByteArray id = cls->id().toUtf8();
    // The prompts are counted down while the class is out of the tree but the listener still
    // reaches the remaining rows that show them.
    cls->releasePrompts();
    delete cls;
    kbRemoveMemberInOrder(m_kbObject, id.constData());
    return true;
}
