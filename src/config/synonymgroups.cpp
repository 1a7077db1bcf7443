#include "config/synonymgroups.h"

#include "model/json.h"

#include <QByteArray>
#include <QVector>

QList<SynonymGroup> readSynonymGroups(const JsonObject *root)
{
    QList<SynonymGroup> groups;
    const JsonObject *synonym = jo_get_object(root, "synonym");
    for (uint32_t i = 0; i < jo_count(synonym); ++i) {
        SynonymGroup group;
        group.storedName = QByteArray(jo_name_at(synonym, i));
        group.name = QString::fromUtf8(group.storedName);
        group.stored = true;
        const JsonArray *words = jv_array(jo_value_at(synonym, i));
        for (uint32_t j = 0; j < ja_count(words); ++j)
            group.words << QString::fromUtf8(ja_get_string(words, j));
        groups << group;
    }
    return groups;
}

// The bytes each word is written with: a word that reads as one of the group's stored strings
// (each taken once, first come first served) keeps that string's bytes, which may not be valid
// UTF-8; any other word is its UTF-8.
static QList<QByteArray> wordBytes(const JsonObject *old, const SynonymGroup &group)
{
    const JsonArray *stored =
        group.stored ? jo_get_array(old, group.storedName.constData()) : nullptr;
    QVector<bool> taken(int(ja_count(stored)), false);
    QList<QByteArray> out;
    for (const QString &word : group.words) {
        QByteArray bytes = word.toUtf8();
        for (uint32_t j = 0; j < ja_count(stored); ++j) {
            const char *text = ja_get_string(stored, j);
            if (text && !taken[int(j)] && QString::fromUtf8(text) == word) {
                taken[int(j)] = true;
                bytes = QByteArray(text);
                break;
            }
        }
        out << bytes;
    }
    return out;
}

static QByteArray nameBytes(const SynonymGroup &group)
{
    if (group.stored && QString::fromUtf8(group.storedName) == group.name)
        return group.storedName;
    return group.name.toUtf8();
}

int writeSynonymGroups(JsonObject *root, const QList<SynonymGroup> &groups, bool create)
{
    const JsonObject *old = jo_get_object(root, "synonym");
    if (!root || (!create && !old))
        return -1;
    // Built aside and set in one step: the member keeps its place among the root's members and a
    // failure halfway leaves the old groups in place.
    JsonValue *fresh = jv_init_object();
    JsonObject *synonym = jv_object(fresh);
    if (!synonym)
        return -1;
    for (const SynonymGroup &group : groups) {
        JsonValue *wordsValue = jv_init_array();
        JsonArray *words = jv_array(wordsValue);
        bool ok = words != nullptr;
        for (const QByteArray &word : wordBytes(old, group))
            ok = ok && ja_append_string(words, word.constData()) == 0;
        if (!ok || jo_set_value(synonym, nameBytes(group).constData(), wordsValue) != 0) {
            jv_free(wordsValue);
            jv_free(fresh);
            return -1;
        }
    }
    if (jo_set_value(root, "synonym", fresh) != 0) {
        jv_free(fresh);
        return -1;
    }
    return 0;
}

bool hasGroupName(const QStringList &names, const QString &name, int skip)
{
    for (int i = 0; i < names.size(); ++i) {
        if (i != skip && names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<QPair<QByteArray, QByteArray>> renamedGroups(const QList<SynonymGroup> &groups)
{
    QList<QPair<QByteArray, QByteArray>> renames;
    for (const SynonymGroup &group : groups) {
        const QByteArray name = nameBytes(group);
        if (group.stored && name != group.storedName)
            renames.append({group.storedName, name});
    }
    return renames;
}
