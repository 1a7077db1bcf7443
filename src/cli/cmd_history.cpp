// talvane-cli history and rollback: the uploads recorded per server profile, the changes from a
// recorded version to a script, and sending a recorded version again.

#include "commands.h"
#include "profileupload.h"

#include "base/documentfile.h"
#include "base/serverprofiles.h"
#include "base/uploadhistory.h"
#include "diff/scriptdiff.h"
#include "diff/scriptfacts.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char kHistoryUsage[] = "usage: talvane-cli history [--profile NAME] [--json]\n"
                             "       talvane-cli history --profile NAME --diff N FILE\n";
const char kRollbackUsage[] = "usage: talvane-cli rollback --profile NAME N\n"
                              "  the access key is taken from TALVANE_KEY or the editor's "
                              "settings\n";

using Document = std::unique_ptr<JsonValue, void (*)(JsonValue *)>;

// A record number as typed: digits only, at least 1.
bool readNumber(const char *text, int *number)
{
    // The digits are checked first because toInt alone would accept "+3" or " 3". An empty string
    // passes the loop and is refused by toInt, as is 2147483648, which overflows int; "007" gives
    // 7. On refusal *number keeps its old value, and since 0 is never stored, callers can use 0
    // for "not given".
    const QString s = QString::fromLocal8Bit(text);
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    const int n = s.toInt(&ok);
    if (!ok || n <= 0)
        return false;
    *number = n;
    return true;
}

// Counts the flush as part of the write, since a buffered error may surface only there; empty text
// succeeds.
bool print(const QByteArray &text)
{
    if (std::fwrite(text.constData(), 1, size_t(text.size()), stdout) != size_t(text.size())
        || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "talvane-cli: cannot write to standard output\n");
        return false;
    }
    return true;
}

// UTC makes the listing independent of the machine's time zone; the ISO form then ends in "Z".
QString timeText(const UploadRecord &r)
{
    return r.time.toUTC().toString(Qt::ISODate);
}

// Keeps the order of the records it is given, so sorting is up to the caller. With no records the
// JSON form is an empty array and the text form is no bytes at all.
QByteArray listing(const std::vector<UploadRecord> &records, bool json)
{
    if (json) {
        QJsonArray list;
        for (const UploadRecord &r : records) {
            QJsonObject o;
            o.insert(QStringLiteral("time"), timeText(r));
            o.insert(QStringLiteral("profile"), r.profile);
            o.insert(QStringLiteral("record"), r.number);
            o.insert(QStringLiteral("flow"), r.flowName);
            o.insert(QStringLiteral("digest"), QString::fromLatin1(r.digest));
            o.insert(QStringLiteral("script"), r.scriptPath);
            // JSON numbers are held as doubles here, which are exact for whole numbers up to 2^53.
            o.insert(QStringLiteral("size"), double(r.size));
            // The key is left out for an ordinary upload, so its presence marks a record made by a
            // rollback.
            if (r.restoredFrom > 0)
                o.insert(QStringLiteral("restored_from"), r.restoredFrom);
            list.append(o);
        }
        return QJsonDocument(list).toJson(QJsonDocument::Indented);
    }
    // Tab-separated, so a flow name or a path with spaces stays one field; a line break inside a
    // field would make two lines of one record, and is written as a space.
    QByteArray text;
    for (const UploadRecord &r : records) {
        QStringList fields{timeText(r),
                           r.profile,
                           QString::number(r.number),
                           r.flowName,
                           QString::fromLatin1(r.digest),
                           r.scriptPath};
        // Changes the characters in place, one for one: a flow name "a<tab>b" becomes "a b", so
        // the line still has six fields.
        for (QString &f : fields) {
            for (QChar &c : f) {
                if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
                    c = QLatin1Char(' ');
            }
        }
        text += fields.join(QLatin1Char('\t')).toUtf8() + '\n';
    }
    return text;
}

// Treats the recorded version as the old side and the file as the new one, so the changes read as
// what happened since that upload. Returns the exit status: 0 for no changes, 1 for some, 2 when
// either side cannot be had or the output fails.
int diffRecord(const QString &profile, int number, const char *file)
{
    QByteArray bytes;
    QString error;
    if (!UploadHistory().body(profile, number, &bytes, &error)) {
        std::fprintf(stderr, "talvane-cli history: %s\n", qUtf8Printable(error));
        return 2;
    }
    const FlowLoad loaded = loadFlowDocument(bytes.constData(), size_t(bytes.size()));
    // Taking ownership at once means every return below frees the document; for a null pointer the
    // deleter is not called.
    Document recorded(loaded.document, &jv_free);
    if (!recorded) {
        std::fprintf(stderr, "talvane-cli history: record %d of %s is no flow document\n", number,
                     qUtf8Printable(profile));
        return 2;
    }
    Document current(loadDocumentFile("talvane-cli history", file), &jv_free);
    if (!current)
        return 2;
    const scriptfacts::Facts fa = scriptfacts::collectFacts(jv_object(recorded.get()));
    const scriptfacts::Facts fb = scriptfacts::collectFacts(jv_object(current.get()));
    const std::vector<scriptdiff::Change> changes =
        scriptdiff::diffFacts(fa, fb, scriptdiff::Options());
    if (!print(QByteArray::fromStdString(scriptdiff::changesText(changes))))
        return 2;
    // As the diff command: 1 when they differ.
    return changes.empty() ? 0 : 1;
}

} // namespace

// Without --diff it lists records, of one profile or of all; with --diff it hands over to
// diffRecord. The order of the words matters: a plain word is accepted only after --diff has been
// read, so "--diff 3 FILE" works and "FILE --diff 3" ends in the usage text.
int cmdHistory(int argc, char **argv)
{
    bool json = false;
    bool withProfile = false;
    QString profile;
    int diffNumber = 0;
    const char *file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (std::strcmp(argv[i], "--profile") == 0 && i + 1 < argc) {
            withProfile = true;
            profile = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--diff") == 0 && i + 1 < argc) {
            if (!readNumber(argv[++i], &diffNumber)) {
                std::fputs(kHistoryUsage, stderr);
                return 2;
            }
        } else if (argv[i][0] != '-' && diffNumber > 0 && !file) {
            file = argv[i];
        } else {
            std::fputs(kHistoryUsage, stderr);
            return 2;
        }
    }
    // A diff needs a profile because the record number is looked up within one, and it has no JSON
    // form. A diffNumber of 0 means --diff was not given.
    if ((withProfile && !ServerProfiles::isValidName(profile))
        || (diffNumber > 0 && (!withProfile || !file || json))) {
        std::fputs(kHistoryUsage, stderr);
        return 2;
    }
    if (diffNumber > 0)
        return diffRecord(profile, diffNumber, file);

    const UploadHistory history;
    std::vector<UploadRecord> records;
    // A single profile's records are shown in the reverse of the order the history returns them,
    // while the list for all profiles is shown as it comes.
    if (withProfile) {
        records = history.records(profile);
        std::reverse(records.begin(), records.end());
    } else {
        records = history.allRecords();
    }
    // An empty history still gives status 0. A failed write gives 1 here, unlike the 2 of
    // diffRecord, where 1 already means "differs".
    return print(listing(records, json)) ? 0 : 1;
}

// Sends the bytes kept in the history, not the present contents of the script file. Everything
// that can be checked locally, the record, the address and the key, is settled before
// uploadToProfile is called.
int cmdRollback(int argc, char **argv)
{
    QString profile;
    int number = 0;
    bool withProfile = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--profile") == 0 && i + 1 < argc) {
            withProfile = true;
            // Once number is set, a second one is refused rather than replacing the first. Unknown
            // options also end here, since readNumber takes nothing but digits; so does a
            // "--profile" with no name after it.
            profile = QString::fromLocal8Bit(argv[++i]);
        } else if (number != 0 || !readNumber(argv[i], &number)) {
            std::fputs(kRollbackUsage, stderr);
            return 2;
        }
    }
    if (!withProfile || !ServerProfiles::isValidName(profile) || number == 0) {
        std::fputs(kRollbackUsage, stderr);
        return 2;
    }
    const UploadHistory history;
    UploadRecord record;
    QByteArray bytes;
    QString error;
    // The order matters for the message: find has no error text to give, so when it fails body is
    // skipped, error stays empty and the "no such record" text is used.
    if (!history.find(profile, number, &record) || !history.body(profile, number, &bytes, &error)) {
        std::fprintf(
            stderr, "talvane-cli rollback: %s\n",
            qUtf8Printable(
                error.isEmpty()
                    ? QStringLiteral("没有配置“%1”的第 %2 条上传记录").arg(profile).arg(number)
                    : error));
        return 1;
    }
    // The address comes from the profile's current settings, so a rollback goes to wherever the
    // profile points now.
    const QString address = ServerProfiles::profile(profile).address;
    if (address.isEmpty()) {
        std::fprintf(stderr, "talvane-cli rollback: profile %s has no server address\n",
                     qUtf8Printable(profile));
        return 1;
    }
    QString key;
    if (!cliProfileAccessKey(profile, &key))
        return 1;
    // Describes the new upload: the script path and upload number are carried over from the old
    // record, and restoredFrom links back to it, which the JSON listing shows as "restored_from".
    UploadRecord upload;
    upload.profile = profile;
    upload.scriptPath = record.scriptPath;
    upload.uploadNumber = record.uploadNumber;
    upload.restoredFrom = record.number;
    return uploadToProfile(upload, address, key, bytes);
}
