#pragma once
// The one player of the editor's "试听" buttons: the list editor's, the knowledge-base rows', the
// prompt table's and a node's. Names are looked up as the check looks for them (the script's
// folder, then "global.voicedir"); whatever cannot be played is said in a warning box.

#include <QString>
#include <QStringList>

class PromptPlayer;
class QWidget;

// The editor's player, made on first use (owned by the application object).
PromptPlayer *promptPlayer();
// Where name is for the open script; empty when it is in none of its voice folders.
QString voiceFilePath(const QString &name);
// Plays the voice files among entries (entries that are texts to speak are left out), in order;
// a warning over parent when nothing of them is a voice file or one cannot be played.
void listenTo(QWidget *parent, const QStringList &entries);
// Stops what plays.
void stopListening();
// The total length of the voice files among entries that can be read, in seconds.
double voiceFilesSeconds(const QStringList &entries);
