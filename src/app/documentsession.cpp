#include "app/documentsession.h"

#include "base/digest.h"
#include "base/prompts.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

    FlowLoad loaded;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (file.error() == QFileDevice::NoError) {
            m_savedDigest = md5Hex(bytes);
            loaded = loadFlowDocument(bytes.constData(), static_cast<size_t>(bytes.size()));
        }
    }
    if (!loaded.document) {
        Prompts::current().warning(nullptr, QStringLiteral("警告"),
                                   QStringLiteral("读取JSON文件失败!"));
        return LoadResult::Failed;
    }
    setDocument(loaded.document);
    return LoadResult::Loaded;
}

void DocumentSession::createNew()
{
    m_savedDigest.clear();
    m_filePath.clear();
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The explicit flush matters: a short write while commit() flushes the buffer (a full disk)
    // is not reported by commit() itself, which would then rename a truncated file into place.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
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
    return true;
}
