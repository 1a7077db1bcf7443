#pragma once
// A prompt: one member of the document's "prompt" pool, shown under each class that lists it and
// under the all-items node. Twelve columns, from "name" to "description".

#include "kb/kbiteminfo.h"

struct JsonObject;

class KBPromptItemInfo final : public KBItemInfo
{
public:
    enum Column {
        NameColumn = 0,
        KeywordsColumn = 1,
        PlaybackTextColumn = 2,
        PlaybacksColumn = 3,
        RepetitionColumn = 6,
        DescriptionColumn = 11,
        ColumnCount = 12,
    };

    KBPromptItemInfo(KBItemInfo *parent, QString id, JsonObject *entry);

    JsonObject *entry() const { return m_entry; }

    int childCount() const override { return 0; }
    KBItemInfo *child(int) const override { return nullptr; }
    int rowOf(const KBItemInfo *) const override { return 0; }
    QVariant data(int column, int role) const override;
    bool setData(int column, const QVariant &value, int role) override;
    Qt::ItemFlags flags(int column) const override;
    bool insertChild(int) override { return false; }
    bool removeChild(int) override { return false; }

    // Adds delta to the prompt's "ref" (one per row that shows it).
    void addReference(int delta) const;
    // The prompt's "ref".
    double references() const;

    // The document key of a column; null for the list columns and out-of-range columns.
    static const char *textKey(int column);
    // A list as one cell shows it: joined with "|", cut to 47 characters and "..." past 50.
    static QString listDisplayText(const QStringList &list);

private:
    JsonObject *m_entry = nullptr; // not owned: the prompt object in the document
};
