#include "app/documentsession.h"

#include "base/digest.h"
#include "base/prompts.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <sys/uio.h>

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
    ContentSum sum;
    sum.add(bytes.constData(), static_cast<size_t>(bytes.size()));
    bytes.clear();
    setDocument(loaded.document);
    recordDisk(path, sum.value());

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
    // The file is compared before the text exists, so the two never take memory at once.
    if (confirmOverwrite(m_filePath) == Overwrite::Cancel)
        return;
    Text text(m_document);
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
    Text text(m_document);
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
    Text text(m_document);
    if (text.isEmpty() || text.digest() == m_savedDigest)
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

void DocumentSession::recordDisk(const QString &path, uint64_t sum)
{
    m_diskPath = path;
    m_diskStamp = fileStamp(QFile::encodeName(path).constData());
    m_diskSum = sum;
}

void DocumentSession::forgetDisk()
{
    m_diskPath.clear();
    m_diskStamp = FileStamp();
    m_diskSum = 0;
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
        uint64_t sum = 0;
        changed = !contentSumOfFile(QFile::encodeName(path).constData(), &sum) || sum != m_diskSum;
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

DocumentSession::Text::Text(const JsonValue *doc)
{
    try {
        m_hasher = std::thread([this] { hashPieces(); });
    } catch (const std::system_error &) {
        // Without a thread the pieces are hashed once they are all there.
    }
    const JsonSink keep = [](void *context, const char *bytes, size_t size) -> int32_t {
        auto *text = static_cast<Text *>(context);
        try {
            std::lock_guard<std::mutex> lock(text->m_mutex);
            text->m_pieces.emplace_back(bytes, static_cast<int>(size));
        } catch (const std::bad_alloc &) {
            return -1;
        }
        text->m_size += size;
        text->m_more.notify_one();
        return 0;
    };
    const bool written = jv_write_pretty(doc, keep, this) == 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_complete = true;
    }
    m_more.notify_one();
    if (!m_hasher.joinable())
        hashPieces();
    if (!written) {
        if (m_hasher.joinable())
            m_hasher.join();
        m_pieces.clear();
        m_size = 0;
    }
}

DocumentSession::Text::~Text()
{
    if (m_hasher.joinable())
        m_hasher.join();
}

void DocumentSession::Text::hashPieces()
{
    Md5HexStream md5;
    ContentSum sum;
    size_t done = 0;
    for (;;) {
        std::vector<const QByteArray *> ready;
        bool complete = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_more.wait(lock, [&] { return m_complete || m_pieces.size() > done; });
            // A deque keeps its elements in place as it grows, so the pieces can be read
            // outside the lock while the writer adds more.
            for (; done < m_pieces.size(); ++done)
                ready.push_back(&m_pieces[done]);
            complete = m_complete;
        }
        for (const QByteArray *piece : ready) {
            md5.add(piece->constData(), static_cast<size_t>(piece->size()));
            sum.add(piece->constData(), static_cast<size_t>(piece->size()));
        }
        if (complete)
            break;
    }
    m_digest = md5.result();
    m_sum = sum.value();
}

QByteArray DocumentSession::Text::digest()
{
    if (m_hasher.joinable())
        m_hasher.join();
    return m_digest;
}

uint64_t DocumentSession::Text::contentSum()
{
    if (m_hasher.joinable())
        m_hasher.join();
    return m_sum;
}

bool DocumentSession::Text::writeTo(std::FILE *f) const
{
    // The pieces go to the file's descriptor many at a time, in as few system calls as the
    // system allows, rather than one by one through the stream's buffer, which is still empty.
    if (std::fflush(f) != 0)
        return false;
    const int fd = fileno(f);
    std::vector<struct iovec> batch;
    size_t next = 0;
    size_t offset = 0; // bytes of m_pieces[next] already written
    while (next < m_pieces.size()) {
        batch.clear();
        for (size_t i = next; i < m_pieces.size() && batch.size() < size_t(IOV_MAX); ++i) {
            const size_t skip = i == next ? offset : 0;
            batch.push_back({const_cast<char *>(m_pieces[i].constData()) + skip,
                             static_cast<size_t>(m_pieces[i].size()) - skip});
        }
        ssize_t n = ::writev(fd, batch.data(), static_cast<int>(batch.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // Past the pieces written whole, into the one cut short.
        while (n > 0) {
            const size_t left = static_cast<size_t>(m_pieces[next].size()) - offset;
            if (static_cast<size_t>(n) < left) {
                offset += static_cast<size_t>(n);
                break;
            }
            n -= static_cast<ssize_t>(left);
            ++next;
            offset = 0;
        }
    }
    return true;
}

bool DocumentSession::writeAndRecord(const QString &path, Text &text)
{
    const QByteArray local = QFile::encodeName(path);
    const bool written =
        replaceFileContents(local.constData(), [&text](std::FILE *f) { return text.writeTo(f); })
        == 0;
    if (!written) {
        warnSaveFailed(path);
        return false;
    }
    // Only a text that reached the disk counts as saved; otherwise the exit save would take a
    // failed write for a saved script and let the edits go without asking.
    const uint64_t sum = text.contentSum();
    m_savedDigest = text.digest();
    recordDisk(path, sum);
    return true;
}
