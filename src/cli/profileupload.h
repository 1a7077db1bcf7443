#pragma once
// The upload to a server profile shared by "upload --profile" and "rollback": the request, its
// result message on standard error (the key taken out), and the record of an accepted upload.

#include <QByteArray>
#include <QString>

struct UploadRecord;

// The access key for profile: TALVANE_KEY when set, else the profile's stored key. False, with
// the reason on standard error, when a stored key cannot be read.
bool cliProfileAccessKey(const QString &profile, QString *key);

// Sends body to the address of upload.profile with upload.uploadNumber and, on status 200, prints
// the flow's name on standard output and records the upload (upload's script path and
// restoredFrom). Returns the exit status: 0 for a recorded 200, 1 otherwise (a refused upload
// records nothing).
int uploadToProfile(const UploadRecord &upload, const QString &address, const QString &key,
                    const QByteArray &body);
