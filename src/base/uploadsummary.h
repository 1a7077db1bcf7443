#pragma once
// What the confirmation before an upload to a live profile says: how the script about to be sent
// differs by meaning from the bytes last uploaded to that profile, counted node by node.

#include <QByteArray>
#include <QString>

struct UploadRecord;

struct UploadChangeCounts
{
    bool readable = true; // false when either text is no flow document
    int nodesAdded = 0;
    int nodesChanged = 0; // nodes with at least one field changed, each counted once
    int nodesRemoved = 0;
    int otherChanges = 0; // links, knowledge base and settings: one per changed thing and field
};

// The changes from the document text before to the text after.
UploadChangeCounts countUploadChanges(const QByteArray &before, const QByteArray &after);

// "新增 N 个节点，修改 N 个节点，删除 N 个节点", with "；其他改动 N 处" when there are any.
QString changeCountsText(const UploadChangeCounts &counts);

// The question for an upload to the live profile: the last upload to it (null when there was
// none) and the changes since, then whether to upload.
QString liveUploadQuestion(const QString &profile, const UploadRecord *last,
                           const UploadChangeCounts &counts);

// The question before record is sent again to its profile: the record, and when there was a last
// upload to the profile (last, not null), the changes from it to the record's bytes.
QString reuploadQuestion(const UploadRecord &record, const UploadRecord *last,
                         const UploadChangeCounts &counts);
