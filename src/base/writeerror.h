#pragma once
// Why a file could not be written, in the words the user reads in the save's and the export's
// messages. Both say the same thing for the same errno, so a full disk reads "磁盘空间不足"
// wherever it happens.

#include <QString>

// The reason for errno value error in Chinese: the common ones in plain words, any other one in
// the system's text, "未知原因" for 0.
QString writeErrorReason(int error);
