#include "kb/kbpromptiteminfo.h"

#include "base/stringlists.h"
#include "model/json.h"

#include <QBrush>

namespace {

// The document keys of columns 4 to 11.
const char *const kTextKeys[] = {
    "ignorereturnplayback", "switchflow",    "repetition", "potential",
    "potential_text",       "triggernotify", "cleaninput", "description"};
constexpr int kFirstTextColumn = 4;

const char *listKey(int column)
{
    switch (column) {
    case KBPromptItemInfo::KeywordsColumn:
        return "keywords";
    case KBPromptItemInfo::PlaybackTextColumn:
        return "playbacks_text";
    case KBPromptItemInfo::PlaybacksColumn:
        return "playbacks";
    default:
        return nullptr;
    }
}

// Older scripts keep the keywords under "keyworks"; they move to "keywords" when first shown.
void migrateKeywords(JsonObject *entry)
{
    if (!jo_has(entry, "keyworks") || jo_has(entry, "keywords"))
        return;
    JsonValue *v = jo_get_value(entry, "keyworks");
    if (jo_detach(entry, "keyworks") != 0)
        return;
    if (jo_set_value(entry, "keywords", v) != 0)
        jv_free(v);
}

} // namespace

KBPromptItemInfo::KBPromptItemInfo(KBItemInfo *parent, QString id, JsonObject *entry)
    : KBItemInfo(parent, std::move(id)), m_entry(entry)
{
}

const char *KBPromptItemInfo::textKey(int column)
{
    if (column == NameColumn)
        return "name";
    if (column < kFirstTextColumn || column >= ColumnCount)
        return nullptr;
    return kTextKeys[column - kFirstTextColumn];
}

QString KBPromptItemInfo::listDisplayText(const QStringList &list)
{
    const QString text = list.join(QLatin1Char('|'));
    return text.size() > 50 ? text.left(47) + QStringLiteral("...") : text;
}

QVariant KBPromptItemInfo::data(int column, int role) const
{
    if (role == Qt::ForegroundRole)
        return references() < 2 ? QVariant(QBrush(Qt::red, Qt::SolidPattern)) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    if (column == NameColumn) {
        const QString name = QString::fromUtf8(jo_get_string(m_entry, "name"));
        return role == Qt::DisplayRole ? QStringLiteral("%1 [%2]").arg(name, id()) : name;
    }
    if (const char *key = listKey(column)) {
        if (column == KeywordsColumn)
            migrateKeywords(m_entry);
        const QStringList list = jsonStringList(m_entry, key);
        return role == Qt::EditRole ? QVariant(list) : QVariant(listDisplayText(list));
    }
    if (const char *key = textKey(column))
        return QString::fromUtf8(jo_get_string(m_entry, key));
    return QVariant();
}

bool KBPromptItemInfo::setData(int column, const QVariant &value, int role)
{
    if (role != Qt::EditRole || m_entry == nullptr)
        return false;
    if (column == PlaybacksColumn) {
        const QStringList list = value.toStringList();
        return setJsonStringList(m_entry, "playbacks_text", promptTextsOf(list))
               && setJsonStringList(m_entry, "playbacks", list);
    }
    if (const char *key = listKey(column))
        return setJsonStringList(m_entry, key, value.toStringList());
    const char *key = textKey(column);
    if (key == nullptr)
        return false;
    // A check box delivers a boolean, which becomes the text "true" or "false". Every text,
    // "repetition" included, is stored as UTF-8 so the saved script stays valid UTF-8.
    return jo_set_string(m_entry, key, value.toString().toUtf8().constData()) == 0;
}

Qt::ItemFlags KBPromptItemInfo::flags(int column) const
{
    return column >= 0 && column < ColumnCount && m_entry != nullptr ? Qt::ItemIsEditable
                                                                     : Qt::NoItemFlags;
}

void KBPromptItemInfo::addReference(int delta) const
{
    jo_set_number(m_entry, "ref", jo_get_number(m_entry, "ref") + delta);
}

double KBPromptItemInfo::references() const
{
    return jo_get_number(m_entry, "ref");
}
