/*
 * Sends a script to a server profile and keeps the history of what was accepted. A first upload
 * and a resend both end in the same send step, which writes a record only after a 200 reply.
 * Before that, the body is compared with the profile's newest record so that the question can show
 * what would change. A resend always asks, while a first upload asks only when the profile is
 * live.
 */
#include "app/profileupload.h"

#include "app/serveractions.h"
#include "base/documentaccess.h"
#include "base/prompts.h"
#include "base/redaction.h"
#include "base/uploadhistory.h"
#include "base/uploadsummary.h"
#include "model/json.h"

namespace {

// The last record of profile into *last and the changes from its bytes to body; false when the
// profile has no record.
bool changesSinceLast(const UploadHistory &history, const QString &profile, const QByteArray &body,
                      UploadRecord *last, UploadChangeCounts *counts)
{
    const std::vector<UploadRecord> records = history.records(profile);
    if (records.empty())
        return false;
    *last = records.back();
    QByteArray before;
    // A record whose bytes cannot be read still counts as the last upload; only its change counts
    // are marked unreadable.
    if (history.body(profile, last->number, &before))
        *counts = countUploadChanges(before, body);
    else
        counts->readable = false;
    return true;
}

QString send(const ProfileUpload &u, const UploadHistory &history)
{
    const RequestRun run = uploadFlowBytes(u.address, u.key, u.number, u.body);
    if (run.state != RequestRun::Finished || run.reply.code != 200)
        return QString();
    UploadRecord record;
    record.profile = u.profile;
    record.scriptPath = u.scriptPath;
    // A reply that carries the key names no flow, and puts nothing of the key into a record.
    record.flowName = uploadedFlowName(run.reply, u.key);
    record.uploadNumber = u.number;
    record.restoredFrom = u.restoredFrom;
    QString error;
    // The server has already accepted the upload here, so a failed write only warns and the flow
    // name is still returned.
    if (!history.add(record, u.body, nullptr, &error)) {
        Prompts::current().warning(nullptr, QString(),
                                   QStringLiteral("上传成功，但上传记录未能保存：%1").arg(error));
    }
    return record.flowName;
}

} // namespace

QByteArray currentUploadBody()
{
    JsonObject *root = currentDocumentRoot();
    char *text = root ? jv_serialize(jo_wrapping_value(root)) : nullptr;
    if (!text)
        return QByteArray();
    // The byte array takes its own copy, so the serializer's text can be freed before returning.
    const QByteArray body(text);
    jv_free_text(text);
    return body;
}

QString uploadToProfile(const ProfileUpload &u, const UploadHistory &history)
{
    if (u.live) {
        UploadRecord last;
        UploadChangeCounts counts;
        const bool hasLast = changesSinceLast(history, u.profile, u.body, &last, &counts);
        if (!Prompts::current().question(
                nullptr, QStringLiteral("上传"),
                liveUploadQuestion(u.profile, hasLast ? &last : nullptr, counts)))
            return QString();
    }
    return send(u, history);
}

// Taking u by value lets the record's fields replace the passed ones without touching the caller's
// copy. Resending record 4 when 7 is the newest compares 7's bytes with 4's, and the new record
// gets restoredFrom 4.
QString reuploadRecord(ProfileUpload u, int number, const UploadHistory &history)
{
    UploadRecord record;
    QString error;
    // When find fails, error stays empty and the general "not found" text is shown instead.
    if (!history.find(u.profile, number, &record)
        || !history.body(u.profile, number, &u.body, &error)) {
        Prompts::current().warning(
            nullptr, QString(), error.isEmpty() ? QStringLiteral("找不到这条上传记录。") : error);
        return QString();
    }
    UploadRecord last;
    UploadChangeCounts counts;
    const bool hasLast = changesSinceLast(history, u.profile, u.body, &last, &counts);
    if (!Prompts::current().question(nullptr, QStringLiteral("重新上传此版本"),
                                     reuploadQuestion(record, hasLast ? &last : nullptr, counts)))
        return QString();
    u.restoredFrom = number;
    u.scriptPath = record.scriptPath;
    u.number = record.uploadNumber;
    return send(u, history);
}
