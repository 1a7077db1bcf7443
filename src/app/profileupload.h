#pragma once
// The editor's upload to a server profile: for a live profile the changes since the last upload
// to it and a confirmation first, then the request with its information box, and the record of
// an accepted upload; and the sending again of a recorded version after its confirmation.

#include <QByteArray>
#include <QString>

class UploadHistory;

struct ProfileUpload
{
    QString profile;
    bool live = false;
    QString address;
    QString key;
    QString number;
    QByteArray body;      // the compact document
    QString scriptPath;   // the open script's file, empty for a new one
    int restoredFrom = 0; // the record sent again, 0 for the open script
};

// The compact text of the open document (what the upload sends); empty without a document.
QByteArray currentUploadBody();

// Uploads u.body to u.address (a live profile asks first, through Prompts, with the changes since
// the last upload recorded for it; "no" sends nothing), shows the result and, for status 200,
// records the upload in history (a record that cannot be written is warned about). Returns the
// flow's name for status 200, else an empty text.
QString uploadToProfile(const ProfileUpload &u, const UploadHistory &history);

// Sends record number of u.profile again after a question showing the record and how it differs
// from the last upload to the profile; u.body, u.number, u.scriptPath and u.restoredFrom are
// taken from the record (a
// record that cannot be read is warned about). As uploadToProfile otherwise, the live profile's
// question being this one.
QString reuploadRecord(ProfileUpload u, int number, const UploadHistory &history);
