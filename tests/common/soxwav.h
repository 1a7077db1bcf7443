#pragma once
// Real WAV files for the tests, made by sox as a recording studio's tools would make them.

#include <QProcess>
#include <QString>
#include <QStringList>

// Writes seconds of a 440 Hz tone (a voice-like level, so the import's silence trim keeps it) to
// path at rate, channels and bits; false when sox is missing or fails.
inline bool soxTone(const QString &path, int rate, int channels, int bits, double seconds)
{
    QProcess p;
    p.start(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate),
             QStringLiteral("-c"), QString::number(channels), QStringLiteral("-b"),
             QString::number(bits), path, QStringLiteral("synth"), QString::number(seconds),
             QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("vol"),
             QStringLiteral("0.5")});
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
