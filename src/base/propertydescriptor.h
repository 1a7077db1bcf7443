#pragma once
// Small helpers over property descriptors (QVariantMap records describing one editable property)
// shared by the property tree model, the value editors and the list editor. QtCore only, so they
// are testable without widgets.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// The keys of a descriptor, declared once for every reader and writer. Each string's text is
// static data, so every descriptor that holds a key shares it instead of allocating its own.
namespace descriptor {
// The row: label, current value, tool tip, and the key relative to the element's entry that an
// edit is written to.
inline const QString kDisplay = QStringLiteral("display");
inline const QString kValue = QStringLiteral("value");
inline const QString kHelp = QStringLiteral("help");
inline const QString kName = QStringLiteral("name");
// The property tree model: a read-only value cell, a repaint of the element after an edit.
inline const QString kReadonly = QStringLiteral("readonly");
inline const QString kUpdate = QStringLiteral("update");
// The editor: which one, then the choice editor's and the list editor's settings.
inline const QString kInputType = QStringLiteral("inputtype");
inline const QString kEditable = QStringLiteral("editable");
inline const QString kCandidate = QStringLiteral("candidate");
inline const QString kSelectable = QStringLiteral("selectable");
inline const QString kFilter = QStringLiteral("filter");
inline const QString kInputMask = QStringLiteral("inputmask");
inline const QString kToolW = QStringLiteral("tool_w");
inline const QString kToolF = QStringLiteral("tool_f");

// The values of "inputtype" that choose an editor; anything else gives the choice editor.
inline const QString kMultiline = QStringLiteral("multiline");
inline const QString kArray = QStringLiteral("array");
} // namespace descriptor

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
