#pragma once
// The record of every upload the voice server accepted, per server profile: when, from which
// script, the flow name the server returned, the digest, and the exact compact bytes sent, so a
// record is what the server has whatever became of the file since. One file per record in a
// folder per profile; only the user can enter the folders (0700) or read the files (0600). The
// records of a profile are numbered from 1 in the order they were made and keep their numbers;
// past the limit the oldest go first. No access key is ever part of a record.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

struct UploadRecord
{
    QString profile;
    int number = 0;
    QDateTime time; // UTC
    QString scriptPath;
    QString flowName;
    QByteArray digest;    // md5Hex of the bytes sent
    qint64 size = 0;      // of the bytes sent
    QString uploadNumber; // the "number" field sent with them
    int restoredFrom = 0; // a roll back: the number of the record whose bytes were sent again
};

class UploadHistory
{
public:
    static constexpr int kDefaultLimit = 200;

    // folder holds a folder per profile; limit (at least 1) bounds the records of each profile.
    explicit UploadHistory(QString folder = defaultFolder(), int limit = configuredLimit());

    // "uploads" in the application's local data folder (QStandardPaths::AppLocalDataLocation of
    // the editor, spelled out so that the command line tool, which sets no application names,
    // finds the same one).
    static QString defaultFolder();
    // The settings' "uploads/limit" when it is a number of at least 1, else kDefaultLimit.
    static int configuredLimit();

    QString folder() const { return m_folder; }

    // Records body as a new upload to upload.profile, with upload's script path, flow name, upload
    // number and restoredFrom (its number, time, digest and size are the new record's own), and
    // drops the oldest records of the profile past the limit. The new record in *added when not
    // null. False, with the reason (Chinese, for the user) in *error when not null, when nothing
    // was recorded.
    bool add(const UploadRecord &upload, const QByteArray &body, UploadRecord *added = nullptr,
             QString *error = nullptr) const;
    // The records of profile, oldest first; unreadable files are left out.
    std::vector<UploadRecord> records(const QString &profile) const;
    // The records of every profile, newest first (by time, then by number).
    std::vector<UploadRecord> allRecords() const;
    // Record number of profile into *record (when not null); false when there is none.
    bool find(const QString &profile, int number, UploadRecord *record) const;
    // The exact bytes of record number of profile. False, with the reason in *error when not
    // null, when there is no such record or its bytes no longer match its digest.
    bool body(const QString &profile, int number, QByteArray *bytes,
              QString *error = nullptr) const;

    // The folder of profile's records.
    QString profileFolder(const QString &profile) const;

private:
    QString m_folder;
    int m_limit = kDefaultLimit;
};
