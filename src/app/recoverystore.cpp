#include "app/recoverystore.h"

#include "base/digest.h"
#include "model/flowdoc.h"
#include "model/replacefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

// A copy is one line of JSON naming the script and the time, a line feed, then the script's text
// byte for byte.
const char *const kPathKey = "path";
const char *const kTimeKey = "written";

QString keyPath(const QString &scriptPath)
{
    return scriptPath.isEmpty() ? QString() : QFileInfo(scriptPath).absoluteFilePath();
}

} // namespace

QString RecoveryStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
           + QStringLiteral("/recovery");
}

QString RecoveryStore::fileFor(const QString &scriptPath) const
{
    const QString key = keyPath(scriptPath);
    const QString name =
        key.isEmpty()
            ? QStringLiteral("new-script.recovery")
            : QStringLiteral("script-%1.recovery").arg(QString::fromLatin1(md5Hex(key.toUtf8())));
    return QDir(m_folder).filePath(name);
}

bool RecoveryStore::write(const QString &scriptPath, const QByteArray &text,
                          const QDateTime &when) const
{
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder))
        return false;
    // Scripts can hold access details of the voice server's services: only the user reads them.
    QFile::setPermissions(m_folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QJsonObject head;
    head.insert(QLatin1String(kPathKey), keyPath(scriptPath));
    head.insert(QLatin1String(kTimeKey), when.toString(Qt::ISODateWithMs));
    const QByteArray bytes = QJsonDocument(head).toJson(QJsonDocument::Compact) + '\n' + text;
    const QByteArray file = QFile::encodeName(fileFor(scriptPath));
    if (replaceFileBytes(file.constData(), bytes.constData(), static_cast<size_t>(bytes.size()))
        != 0)
        return false;
    QFile::setPermissions(QFile::decodeName(file),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

RecoveryStore::Copy RecoveryStore::read(const QString &scriptPath) const
{
    Copy copy;
    if (m_folder.isEmpty())
        return copy;
    std::string content;
    const QByteArray file = QFile::encodeName(fileFor(scriptPath));
    if (readRegularFile(file.constData(), kMaxScriptFileBytes + 4096, &content)
        != ReadFileError::None)
        return copy;
    const QByteArray bytes(content.data(), static_cast<int>(content.size()));
    const int lineEnd = bytes.indexOf('\n');
    if (lineEnd < 0)
        return copy;
    const QJsonObject head = QJsonDocument::fromJson(bytes.left(lineEnd)).object();
    const QDateTime written =
        QDateTime::fromString(head.value(QLatin1String(kTimeKey)).toString(), Qt::ISODateWithMs);
    // A digest shared by two paths must not restore one script into the other.
    if (head.value(QLatin1String(kPathKey)).toString() != keyPath(scriptPath) || !written.isValid())
        return copy;
    copy.found = true;
    copy.written = written;
    copy.text = bytes.mid(lineEnd + 1);
    return copy;
}

void RecoveryStore::remove(const QString &scriptPath) const
{
    if (!m_folder.isEmpty())
        QFile::remove(fileFor(scriptPath));
}

QString RecoveryStore::restoreQuestion(const QDateTime &written)
{
    return QStringLiteral("发现未保存的修改，是否恢复？\n（保存于 %1）")
        .arg(written.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}
