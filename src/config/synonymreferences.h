#pragma once
// The places of a script that name a synonym group by an entry "W." + group name: the text
// conditions of the links ("condition.text"), the noise rules of the nodes ("noiserule") and the
// keywords of the knowledge-base prompts ("keywords", or the older "keyworks" of a prompt without
// "keywords"), as the checks find them (lint/scriptreferences.h). A group that changes its name
// takes these entries along, or they would name a group that is gone.

#include <QByteArray>
#include <QList>
#include <QPair>

class ScriptDocument;

// Rewrites, through doc, every entry "W." + old name into "W." + new name for each (old, new) of
// renames (names as stored bytes; every entry is looked up in the renames as it was before, so
// two groups may swap names). Each list that holds such an entry is written once, as a whole;
// the other lists are not written. Returns how many entries were rewritten (0 without a
// document).
int renameSynonymReferences(ScriptDocument &doc,
                            const QList<QPair<QByteArray, QByteArray>> &renames);
