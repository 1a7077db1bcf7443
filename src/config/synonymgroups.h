#pragma once
// The synonym groups of a script: the root object "synonym", one member per group, whose value is
// the array of the group's words.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct JsonObject;

struct SynonymGroup
{
    QString name;
    QStringList words;
    // The member name's bytes as stored, for a group read from the document (stored set): a name
    // or a word that is not valid UTF-8 shows with U+FFFD, and a group left as shown keeps its
    // bytes when written back.
    QByteArray storedName = {};
    bool stored = false;
    bool operator==(const SynonymGroup &o) const { return name == o.name && words == o.words; }
};

// The groups in stored order; none when "synonym" is absent or not an object. An item that is not
// a string gives an empty word; a value that is not an array gives no words.
QList<SynonymGroup> readSynonymGroups(const JsonObject *root);

// Makes "synonym" of root (an object built aside, config/configstage.h) hold exactly the
// groups, in their order, each as an array of its words; a member that has no group is gone. A
// stored group whose name reads as shown keeps its stored name's bytes, and a word that reads as
// one of the group's stored strings keeps that string's bytes: what the user left alone is
// written back byte for byte. The object is created (or replaces a member of another kind) only
// when create is set; otherwise an absent or non-object "synonym" is left as it is. Returns 0, or
// -1 when root is null, "synonym" is missing and create is not set, or memory runs out (root is
// then as it was).
int writeSynonymGroups(JsonObject *root, const QList<SynonymGroup> &groups, bool create);

// The stored groups the user gave another name, as (stored name bytes, new name as UTF-8).
QList<QPair<QByteArray, QByteArray>> renamedGroups(const QList<SynonymGroup> &groups);

// Whether names holds name ignoring letter case, the entry at index skip left out.
bool hasGroupName(const QStringList &names, const QString &name, int skip = -1);
