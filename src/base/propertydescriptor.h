#pragma once
// Small helpers over property descriptors (QVariantMap records describing one editable property)
// shared by the property tree model, the value editors and the list editor. QtCore only, so they
// are testable without widgets.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// A function without arguments that returns candidate entries; called each time an editor opens
// so that its list reflects the document at that moment.
using CandidateProvider = QStringList (*)();

// One candidate entry as the choice editor reads it: split at the first '|'.
struct ChoiceEntry
{
    QString value;       // the text before the first '|', or the whole entry without a bar
    QString label;       // the text after the first '|', or the whole entry without a bar
    bool hasBar = false; // whether the entry held a '|' (only then the label is a tool tip)
};

// One entry of the list editor's candidate menu: the text shown and the text inserted.
struct MenuEntry
{
    QString shown;
    QString inserted;
};

// A variant holding p as an untyped pointer (type name "void*"); a null p gives a null pointer.
QVariant candidateProviderVariant(CandidateProvider p);
// The provider stored in v; null when v holds no untyped pointer.
CandidateProvider candidateProvider(const QVariant &v);
// The descriptor's candidate entries: its "candidate" list, or the list its provider returns;
// empty when the key is absent, holds a null provider or anything else.
QStringList descriptorCandidates(const QVariantMap &descriptor);

// The entry split the choice-editor way (at the first '|').
ChoiceEntry splitChoiceEntry(const QString &entry);
// Every entry of the list split the choice-editor way, in order.
QList<ChoiceEntry> splitChoiceEntries(const QStringList &entries);
// Index of the first entry whose value equals value exactly (case-sensitive); -1 when none does.
int matchChoiceValue(const QList<ChoiceEntry> &entries, const QString &value);

// The entry split the candidate-menu way (at every '|', empty parts dropped); false, leaving out
// untouched, when the entry has no non-empty part.
bool splitMenuEntry(const QString &entry, MenuEntry *out);
// The menu entries of a candidate list, in order; entries without a non-empty part are left out.
QList<MenuEntry> menuEntries(const QStringList &candidates);

// Whether v holds a list (a string list or a variant list).
bool isListValue(const QVariant &v);
// The text shown for a value: a list joined with "|" (no escaping), anything else as text.
QString displayText(const QVariant &v);
