#pragma once
// A prompt: one member of the document's "prompt" pool, shown under each class that lists it and
// under the all-items node. Twelve columns, from "name" to "description". The rows of one prompt
// share its record, which the tree's root keeps: the prompt's object in the document, found once,
// and the rows that show it, so a change reaches exactly those rows.

#include "kb/kbiteminfo.h"

#include <QVector>
#include <string>

struct JsonObject;
class KBPromptItemInfo;
class KBRootItemInfo;

struct KBPromptRecord
{
    std::string id;
    JsonObject *entry = nullptr;      // not owned: the prompt object in the document
    QVector<KBPromptItemInfo *> rows; // not owned: every row showing the prompt
};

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

    // A row of the prompt of record (kept by the root of parent's tree) under parent.
    KBPromptItemInfo(KBItemInfo *parent, KBPromptRecord *record);
    ~KBPromptItemInfo() override;

    JsonObject *entry() const { return m_record->entry; }
    KBPromptRecord *record() const { return m_record; }

    int childCount() const override { return 0; }
    KBItemInfo *child(int) const override { return nullptr; }
    int rowOf(const KBItemInfo *) const override { return 0; }
    QVariant data(int column, int role) const override;
    bool setData(int column, const QVariant &value, int role) override;
    Qt::ItemFlags flags(int column) const override;
    bool insertChild(int) override { return false; }
    bool removeChild(int) override { return false; }

    // The prompt's "ref" (one per row that shows it).
    double references() const;

    // The document key of a column; null for the list columns and out-of-range columns.
    static const char *textKey(int column);
    // The column that shows the document key (a text or a list column); -1 when none does.
    static int columnOfKey(const QString &key);
    // A list as one cell shows it: joined with "|", cut to 47 characters and "..." past 50.
    static QString listDisplayText(const QStringList &list);

private:
    KBRootItemInfo *root() const;

    KBPromptRecord *m_record = nullptr; // not owned: kept by the root
};
