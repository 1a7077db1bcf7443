#include "config/synonymgroups.h"

#include "model/json.h"

#include <QByteArray>

QList<SynonymGroup> readSynonymGroups(const JsonObject *root)
{
    QList<SynonymGroup> groups;
    const JsonObject *synonym = jo_get_object(root, "synonym");
    for (uint32_t i = 0; i < jo_count(synonym); ++i) {
        SynonymGroup group;
        group.name = QString::fromUtf8(jo_name_at(synonym, i));
        const JsonArray *words = jv_array(jo_value_at(synonym, i));
        for (uint32_t j = 0; j < ja_count(words); ++j)
            group.words << QString::fromUtf8(ja_get_string(words, j));
        groups << group;
    }
    return groups;
}

int writeSynonymGroups(JsonObject *root, const QList<SynonymGroup> &groups, bool create)
{
    if (!root || (!create && !jo_get_object(root, "synonym")))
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
        for (const QString &word : group.words)
            ok = ok && ja_append_string(words, word.toUtf8().constData()) == 0;
        if (!ok || jo_set_value(synonym, group.name.toUtf8().constData(), wordsValue) != 0) {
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
