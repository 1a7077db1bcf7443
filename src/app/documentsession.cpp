#include "app/documentsession.h"

#include "base/digest.h"
#include "base/prompts.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <QFile>
#include <QFileInfo>

namespace {

const char *const kFilter = "*.json";

QString openCaption()
{
    return QStringLiteral("请选择流程文件");
}

QString saveCaption()
{
    return QStringLiteral("请保存流程文件");
}

QString askSavePath()
{
    return Prompts::current().saveFile(nullptr, saveCaption(), QStringLiteral("."),
                                       QString::fromLatin1(kFilter));
}

void warnSaveFailed(const QString &path)
{
    Prompts::current().warning(nullptr, QString(), QStringLiteral("%1 save failed").arg(path));
}

} // namespace

DocumentSession::~DocumentSession()
{
    jv_free(m_document);
}

DocumentSession::LoadResult DocumentSession::chooseAndLoad()
{
    const QString path = Prompts::current().openFile(nullptr, openCaption(), QStringLiteral("."),
                                                     QString::fromLatin1(kFilter));
    if (path.isEmpty()) {
        createNew();
        return LoadResult::Created;
    }
    return load(path);
}

DocumentSession::LoadResult DocumentSession::load(const QString &path)
{
    setDocument(nullptr);
    m_savedDigest.clear();
    m_filePath = path;
    forgetDisk();

    // Only a regular file of bounded size is read: a FIFO or a device chosen in the dialog would
    // otherwise block the window or exhaust memory.
    FlowLoad loaded;
    QByteArray bytes;
    std::string content;
    if (readRegularFile(QFile::encodeName(path).constData(), kMaxScriptFileBytes, &content)
        == ReadFileError::None) {
        bytes = QByteArray(content.data(), static_cast<int>(content.size()));
        std::string().swap(content);
        m_savedDigest = md5Hex(bytes);
        loaded = loadFlowDocument(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    if (!loaded.document) {
        Prompts::current().warning(nullptr, QStringLiteral("警告"),
                                   QStringLiteral("读取JSON文件失败!"));
        return LoadResult::Failed;
    }
    setDocument(loaded.document);
    recordDisk(path, bytes);

    // The canvas can only show a "flow" object; anything else in its place is replaced by an
    // empty flow, and the user must learn that before a save drops it.
    JsonObject *root = documentRoot();
    const JsonValue *flow = jo_get_value(root, "flow");
    if (flow && jv_kind(flow) != JV_OBJECT) {
        ensureFlowSection(root);
        Prompts::current().warning(nullptr, QStringLiteral("警告"),
                                   QStringLiteral("流程数据不是对象，已替换为空流程"));
    }
    return LoadResult::Loaded;
}

void DocumentSession::createNew()
{
    m_savedDigest.clear();
    m_filePath.clear();
    forgetDisk();
    JsonValue *doc = jv_init_object();
    setDocument(doc);
    if (!doc)
        return;
    applyNewDocumentDefaults(jv_object(doc));
    updateLoadedDocument(jv_object(doc));
}

DocumentSession::LoadResult DocumentSession::openOrCreate(const QString &path)
{
    // A path that exists but cannot be read (a folder, no permission) fails as a chosen file does.
    if (QFileInfo::exists(path))
        return load(path);
    createNew();
    m_filePath = path;
    return LoadResult::Created;
}

void DocumentSession::save()
{
    if (!m_document)
        return;
    if (m_filePath.isEmpty()) {
        const QString path = askSavePath();
        if (path.isEmpty())
            return;
        m_filePath = path;
    }
    const QByteArray text = serializedText();
    if (text.isEmpty())
        return;
    if (confirmOverwrite(m_filePath) == Overwrite::Cancel)
        return;
    writeAndRecord(m_filePath, text);
}

void DocumentSession::saveAs()
{
    if (!m_document)
        return;
    const QString path = askSavePath();
    if (path.isEmpty())
        return;
    const QByteArray text = serializedText();
    if (text.isEmpty())
        return;
    if (writeAndRecord(path, text))
        m_filePath = path;
}

void DocumentSession::exitSave()
{
    JsonObject *root = documentRoot();
    if (!root)
        return;
    // Closing the main window locked the document so its teardown left it whole; the file must
    // not keep that state.
    setDocumentLocked(root, false);
    const QByteArray text = serializedText();
    if (text.isEmpty() || md5Hex(text) == m_savedDigest)
        return;

    if (!m_filePath.isEmpty()) {
        if (!Prompts::current().question(nullptr, QStringLiteral("提醒"),
                                         QStringLiteral("是否要保存流程？")))
            m_filePath.clear();
        else if (confirmOverwrite(m_filePath) == Overwrite::Cancel)
            // The other program's version stays; the script can still go to another file.
            m_filePath = askSavePath();
    } else {
        m_filePath = askSavePath();
    }
    // After a failed write the script would be lost with the process, so the user gets to pick
    // another place until a write works or the dialog is cancelled.
    while (!m_filePath.isEmpty() && !writeAndRecord(m_filePath, text))
        m_filePath = askSavePath();
}

JsonObject *DocumentSession::documentRoot() const
{
    return jv_object(m_document);
}

bool DocumentSession::writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    const QByteArray local = QFile::encodeName(path);
    return replaceFileBytes(local.constData(), bytes.constData(), static_cast<size_t>(bytes.size()))
           == 0;
}

void DocumentSession::recordDisk(const QString &path, const QByteArray &bytes)
{
    m_diskPath = path;
    m_diskStamp = fileStamp(QFile::encodeName(path).constData());
    m_diskDigest = md5Hex(bytes);
}

void DocumentSession::forgetDisk()
{
    m_diskPath.clear();
    m_diskStamp = FileStamp();
    m_diskDigest.clear();
}

DocumentSession::Overwrite DocumentSession::confirmOverwrite(const QString &path) const
{
    // Only the file this session read or wrote has a known state; a path chosen in the save
    // dialog was confirmed there.
    if (path != m_diskPath)
        return Overwrite::Write;
    const FileStamp now = fileStamp(QFile::encodeName(path).constData());
    // A file that is gone has nothing to lose.
    if (!now.exists)
        return Overwrite::Write;
    bool changed = now != m_diskStamp;
    if (!changed) {
        // A change within the file system's time resolution keeps size and time.
        QFile file(path);
        changed = !file.open(QIODevice::ReadOnly) || md5Hex(file.readAll()) != m_diskDigest;
    }
    if (!changed)
        return Overwrite::Write;
    return Prompts::current().question(nullptr, QStringLiteral("提醒"),
                                       QStringLiteral("文件已被其他程序修改，是否覆盖？"))
               ? Overwrite::Write
               : Overwrite::Cancel;
}

void DocumentSession::setDocument(JsonValue *doc)
{
    jv_free(m_document);
    m_document = doc;
}

QByteArray DocumentSession::serializedText() const
{
    char *text = jv_serialize_pretty(m_document);
    if (!text)
        return QByteArray();
    QByteArray out(text);
    jv_free_text(text);
    return out;
}

bool DocumentSession::writeAndRecord(const QString &path, const QByteArray &text)
{
    if (!writeFileAtomically(path, text)) {
        warnSaveFailed(path);
        return false;
    }
    // Only a text that reached the disk counts as saved; otherwise the exit save would take a
    // failed write for a saved script and let the edits go without asking.
    m_savedDigest = md5Hex(text);
    recordDisk(path, text);
    return true;
}
