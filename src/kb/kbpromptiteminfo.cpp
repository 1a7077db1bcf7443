#include "kb/kbpromptiteminfo.h"

#include "base/stringlists.h"
#include "kb/kbmembers.h"
#include "kb/kbrootiteminfo.h"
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

} // namespace

KBPromptItemInfo::KBPromptItemInfo(KBItemInfo *parent, KBPromptRecord *record)
    : KBItemInfo(parent, QString::fromStdString(record->id)), m_record(record)
{
    m_record->rows.append(this);
}

KBPromptItemInfo::~KBPromptItemInfo()
{
    root()->releaseRow(this);
}

KBRootItemInfo *KBPromptItemInfo::root() const
{
    return static_cast<KBRootItemInfo *>(parent()->parent());
}

int KBPromptItemInfo::columnOfKey(const QString &key)
{
    for (int column = 0; column < ColumnCount; ++column) {
        const char *k = textKey(column) ? textKey(column) : listKey(column);
        if (k && key == QLatin1String(k))
            return column;
    }
    return -1;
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
    const JsonObject *e = entry();
    if (column == NameColumn) {
        const QString name = QString::fromUtf8(jo_get_string(e, "name"));
        return role == Qt::DisplayRole ? QStringLiteral("%1 [%2]").arg(name, id()) : name;
    }
    if (const char *key = listKey(column)) {
        if (column == KeywordsColumn) {
            root()->migrateKeywords(m_record);
            // While the document takes no writes (an undo being applied) the older key is shown
            // as it is; it moves on a later showing.
            if (!jo_has(entry(), key) && jo_has(entry(), "keyworks"))
                key = "keyworks";
        }
        const QStringList list = jsonStringList(entry(), key);
        return role == Qt::EditRole ? QVariant(list) : QVariant(listDisplayText(list));
    }
    if (const char *key = textKey(column))
        return QString::fromUtf8(jo_get_string(e, key));
    return QVariant();
}

bool KBPromptItemInfo::setData(int column, const QVariant &value, int role)
{
    if (role != Qt::EditRole || entry() == nullptr)
        return false;
    KBRootItemInfo *r = root();
    const DocPath path{"prompt", m_record->id};
    if (column == PlaybacksColumn) {
        const QStringList list = value.toStringList();
        return r->setMember(path, "playbacks_text", kbStringArray(promptTextsOf(list)))
               && r->setMember(path, "playbacks", kbStringArray(list));
    }
    if (const char *key = listKey(column))
        return r->setMember(path, key, kbStringArray(value.toStringList()));
    const char *key = textKey(column);
    if (key == nullptr)
        return false;
    // A check box delivers a boolean, which becomes the text "true" or "false". Every text,
    // "repetition" included, is stored as UTF-8 so the saved script stays valid UTF-8.
    return r->setMember(path, key, jv_init_string(value.toString().toUtf8().constData()));
}

Qt::ItemFlags KBPromptItemInfo::flags(int column) const
{
    return column >= 0 && column < ColumnCount && entry() != nullptr ? Qt::ItemIsEditable
                                                                     : Qt::NoItemFlags;
}

double KBPromptItemInfo::references() const
{
    return jo_get_number(entry(), "ref");
}
