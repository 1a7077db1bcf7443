#include "app/documentsession.h"

#include "app/recoverystore.h"
#include "base/prompts.h"
#include "base/writeerror.h"
#include "model/flowdoc.h"
#include "model/json.h"
#include "model/textposition.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>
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
    return DocumentSession::withJsonSuffix(Prompts::current().saveFile(
        nullptr, saveCaption(), QStringLiteral("."), QString::fromLatin1(kFilter)));
}

void warnSaveFailed(const QString &path, int error)
{
    Prompts::current().warning(nullptr, QString(), DocumentSession::saveFailedText(path, error));
}

// The ContentSum of bytes.
uint64_t contentSumOf(const QByteArray &bytes)
{
    ContentSum sum;
    sum.add(bytes.constData(), static_cast<size_t>(bytes.size()));
    return sum.value();
}

} // namespace

DocumentSession::~DocumentSession() = default;

namespace {

// Whether the indented text of doc is exactly bytes, found without holding the text: the
// writer's pieces are compared as they come, and the first difference stops it.
bool indentedTextIs(const JsonValue *doc, const char *bytes, size_t size)
{
    struct Compare
    {
        const char *bytes;
        size_t size;
        size_t at = 0;
    } c{bytes, size};
    const JsonSink compare = [](void *context, const char *piece, size_t n) -> int32_t {
        auto *c = static_cast<Compare *>(context);
        if (n > c->size - c->at || std::memcmp(c->bytes + c->at, piece, n) != 0)
            return -1;
        c->at += n;
        return 0;
    };
    return jv_write_pretty(doc, compare, &c) == 0 && c.at == size;
}

} // namespace

DocumentSession::LoadResult DocumentSession::chooseAndLoad()
{
    const LoadResult result = chooseAndLoadFile();
    if (result != LoadResult::Failed)
        offerRecovery();
    return result;
}

DocumentSession::LoadResult DocumentSession::chooseAndLoadFile()
{
    // A file the user chose not to open after all is a wrong pick: the dialog comes back.
    for (;;) {
        const QString path = Prompts::current().openOrNewFile(
            nullptr, openCaption(), QStringLiteral("."), QString::fromLatin1(kFilter));
        if (path.isEmpty()) {
            createNew();
            return LoadResult::Created;
        }
        bool declined = false;
        const LoadResult result = openNamed(path, &declined);
        if (!declined)
            return result;
    }
}

DocumentSession::LoadResult DocumentSession::openNamed(const QString &path, bool *declined)
{
    // A name that names no file yet starts a new script to be saved there, as "flow" names
    // "flow.json" in the save dialog. A path that exists but cannot be read (a folder, no
    // permission) fails as a chosen file does.
    if (!QFileInfo::exists(path)) {
        const QString named = withJsonSuffix(path);
        if (named == path || !QFileInfo::exists(named)) {
            createNew();
            m_filePath = named;
            return LoadResult::Created;
        }
        return loadFile(named, true, declined);
    }
    return loadFile(path, true, declined);
}

DocumentSession::LoadResult DocumentSession::load(const QString &path)
{
    return loadFile(path, false, nullptr);
}

DocumentSession::LoadResult DocumentSession::loadFile(const QString &path, bool askIfNoScript,
                                                      bool *declined)
{
    setDocument(nullptr, true);
    m_hasSavedSum = false;
    m_filePath = path;
    forgetDisk();

    // Only a regular file of bounded size is read: a FIFO or a device chosen in the dialog would
    // otherwise block the window or exhaust memory.
    FlowLoad loaded;
    QByteArray bytes;
    std::string content;
    if (readRegularFile(QFile::encodeName(path).constData(), kMaxScriptFileBytes, &content)
        == ReadFileError::None) {
        // A view of the bytes read, not a second copy of a possibly large file.
        bytes = QByteArray::fromRawData(content.data(), static_cast<int>(content.size()));
        loaded = loadFlowDocument(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    if (!loaded.document) {
        QString text = QStringLiteral("读取JSON文件失败!");
        if (loaded.error == FlowLoadError::NotJson)
            text +=
                QLatin1Char('\n') + parseErrorText(bytes, loaded.errorOffset, loaded.duplicateName);
        else if (loaded.error == FlowLoadError::NotObject)
            text += QStringLiteral("\n文件内容不是 JSON 对象。");
        Prompts::current().warning(nullptr, QStringLiteral("警告"), text);
        return LoadResult::Failed;
    }
    // Opening another program's JSON file (package.json, a settings file) as a script is most
    // likely a slip, and a save would put a script's members into it.
    const bool noScript = !hasScriptSection(jv_object(loaded.document));
    if (askIfNoScript && noScript
        && !Prompts::current().question(nullptr, QStringLiteral("提醒"), notScriptQuestion())) {
        jv_free(loaded.document);
        m_filePath.clear();
        m_hasSavedSum = false;
        if (declined)
            *declined = true;
        return LoadResult::Failed;
    }
    // The file as read is the saved text, and what later writes compare the disk with.
    m_savedSum = contentSumOf(bytes);
    m_hasSavedSum = true;
    // Unsaved from the start when the load-time updates changed it, or when the file was not
    // written as the editor writes it. A file that is no script, opened on purpose, is written
    // only when the user changes it: the members the load and the window add are no reason to.
    const bool keepAsIs = askIfNoScript && noScript;
    const bool asSaved =
        keepAsIs
        || indentedTextIs(loaded.document, bytes.constData(), static_cast<size_t>(bytes.size()));
    bytes.clear();
    std::string().swap(content);
    setDocument(loaded.document, asSaved);
    m_owner.setOwnWritesKeepSaved(keepAsIs);
    recordDisk(path, m_savedSum);
    // What an earlier run killed during a save left beside the script goes now, before the next
    // save makes another.
    removeStaleTemporaryFiles(QFile::encodeName(QFileInfo(path).absolutePath()).constData());

    // The canvas can only show a "flow" object; anything else in its place is replaced by an
    // empty flow, and the user must learn that before a save drops it.
    const JsonValue *flow = jo_get_value(documentRoot(), "flow");
    if (flow && jv_kind(flow) != JV_OBJECT) {
        m_owner.ensureObject({"flow"});
        m_owner.discardEdit();
        Prompts::current().warning(nullptr, QStringLiteral("警告"),
                                   QStringLiteral("流程数据不是对象，已替换为空流程"));
    }
    return LoadResult::Loaded;
}

void DocumentSession::createNew()
{
    m_hasSavedSum = false;
    m_filePath.clear();
    forgetDisk();
    JsonValue *doc = jv_init_object();
    if (doc) {
        applyNewDocumentDefaults(jv_object(doc));
        updateLoadedDocument(jv_object(doc));
    }
    setDocument(doc, false);
}

DocumentSession::LoadResult DocumentSession::openOrCreate(const QString &path)
{
    const LoadResult result = openNamed(path);
    if (result != LoadResult::Failed)
        offerRecovery();
    return result;
}

void DocumentSession::save()
{
    if (!m_owner.value())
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
    // Written while it is made: the first pieces reach the file while the rest are made.
    Text text(m_owner.value(), Text::WhileWritten);
    writeAndRecord(m_filePath, text);
}

void DocumentSession::saveAs()
{
    if (!m_owner.value())
        return;
    const QString path = askSavePath();
    if (path.isEmpty())
        return;
    Text text(m_owner.value());
    if (text.isEmpty())
        return;
    if (writeAndRecord(path, text))
        m_filePath = path;
}

bool DocumentSession::exitSave()
{
    JsonObject *root = documentRoot();
    if (!root)
        return true;
    // Closing the main window locked the document so its teardown left it whole; the file must
    // not keep that state.
    m_owner.setLocked(false);
    // Nothing changed since the text was loaded or saved: nothing to write out or compare.
    if (!m_owner.isModified()) {
        dropRecovery();
        return true;
    }
    Text text(m_owner.value());
    if (text.isEmpty() || (m_hasSavedSum && text.contentSum() == m_savedSum)) {
        dropRecovery();
        return true;
    }
    // The user already let this very text go (the window's close asked; the teardown asks
    // again). Compared by text: closing the window locks and the exit save unlocks the document,
    // which are edits of their own.
    if (m_exitDecided && text.contentSum() == m_exitDecidedSum)
        return true;

    // A "No" to the save question is a deliberate discard; a cancelled save dialog may be a slip,
    // so the user is asked once more before the script goes. Let go, the edits are kept under the
    // script's own name, whatever the save dialogs were given.
    const QString opened = m_filePath;
    if (!m_filePath.isEmpty()) {
        switch (Prompts::current().questionWithCancel(nullptr, QStringLiteral("提醒"),
                                                      QStringLiteral("是否要保存流程？"))) {
        case Prompts::Choice::Cancel:
            return false;
        case Prompts::Choice::No:
            keepDiscarded(text, opened);
            return true;
        case Prompts::Choice::Yes:
            break;
        }
        if (confirmOverwrite(m_filePath) == Overwrite::Cancel) {
            // The other program's version stays; the script can still go to another file.
            m_filePath = askSavePath();
        }
    } else {
        m_filePath = askSavePath();
    }
    // After a failed write the script would be lost with the process, so the user gets to pick
    // another place until a write works or the user agrees to exit without saving.
    for (;;) {
        if (m_filePath.isEmpty()) {
            if (confirmDiscard()) {
                keepDiscarded(text, opened);
                return true;
            }
            m_filePath = askSavePath();
            continue;
        }
        if (writeAndRecord(m_filePath, text))
            break;
        m_filePath = askSavePath();
    }
    // A clean exit: the edits are saved and no longer waiting for recovery.
    dropRecovery();
    return true;
}

void DocumentSession::keepDiscarded(const Text &text, const QString &scriptPath)
{
    m_exitDecided = true;
    m_exitDecidedSum = text.contentSum();
    if (m_recoveryFolder.isEmpty())
        return;
    const RecoveryStore store(m_recoveryFolder, m_recoveryInstance);
    QByteArray bytes;
    if (!text.appendTo(&bytes)
        || !store.write(scriptPath, bytes, QDateTime::currentDateTime(),
                        RecoveryStore::Kind::Discarded))
        return; // an earlier unsaved copy, if any, stays and is offered as such
    if (m_recoveryWritten && m_recoveryPath != scriptPath)
        store.remove(m_recoveryPath);
    m_recoveryPath.clear();
    m_recoveryWritten = false;
}

QString DocumentSession::recoveryFile() const
{
    if (m_recoveryFolder.isEmpty())
        return QString();
    return RecoveryStore(m_recoveryFolder, m_recoveryInstance).fileFor(m_filePath);
}

void DocumentSession::setRecoveryFolder(const QString &folder, const QString &instance)
{
    m_recoveryInstance = instance;
    m_recoveryRefusal.clear();
    m_refusalShown = false;
    m_recoveryFolder = folder;
    if (folder.isEmpty())
        return;
    const QString reason = RecoveryStore(folder, instance).checkFolder();
    if (!reason.isEmpty()) {
        m_recoveryRefusal = RecoveryStore::refusedText(folder, reason);
        m_recoveryFolder.clear();
    }
}

bool DocumentSession::writeRecovery(const QDateTime &now)
{
    if (m_recoveryFolder.isEmpty() || !m_owner.value())
        return false;
    if (!m_owner.isModified()) {
        dropRecovery();
        m_recoveryFailed = false;
        return false;
    }
    // The copy already holds this revision of the script.
    if (m_recoveryRevision == m_owner.revision() && m_recoveryPath == m_filePath
        && m_recoveryWritten)
        return true;
    const QByteArray text = serializedText();
    if (text.isEmpty())
        return false;
    const uint64_t sum = contentSumOf(text);
    if (m_hasSavedSum && sum == m_savedSum) {
        dropRecovery();
        m_recoveryFailed = false;
        return false;
    }
    if (m_recoveryWritten && sum == m_recoverySum && m_recoveryPath == m_filePath)
        return true;
    const RecoveryStore store(m_recoveryFolder, m_recoveryInstance);
    if (!store.write(m_filePath, text, now)) {
        // Nothing recorded as written: the next attempt writes it again.
        m_recoveryFailed = true;
        m_recoveryErrno = errno;
        return false;
    }
    m_recoveryFailed = false;
    if (m_recoveryPath != m_filePath && m_recoveryWritten)
        store.remove(m_recoveryPath);
    m_recoveryPath = m_filePath;
    m_recoverySum = sum;
    m_recoveryWritten = true;
    m_recoveryRevision = m_owner.revision();
    return true;
}

void DocumentSession::offerRecovery()
{
    if (!m_recoveryRefusal.isEmpty() && !m_refusalShown) {
        m_refusalShown = true;
        Prompts::current().warning(nullptr, QStringLiteral("警告"), m_recoveryRefusal);
    }
    if (m_recoveryFolder.isEmpty() || !m_owner.value())
        return;
    const RecoveryStore store(m_recoveryFolder, m_recoveryInstance);
    // Every editor that had the script open left its own copy; each is offered, newest first,
    // until one is restored. The others stay for the next start.
    for (const RecoveryStore::Copy &copy : store.copiesFor(m_filePath)) {
        if (!Prompts::current().question(nullptr, QStringLiteral("提醒"),
                                         RecoveryStore::restoreQuestion(copy.written, copy.kind))) {
            RecoveryStore::removeFile(copy.file);
            continue;
        }
        const FlowLoad loaded =
            loadFlowDocument(copy.text.constData(), static_cast<size_t>(copy.text.size()));
        if (!loaded.document) {
            Prompts::current().warning(nullptr, QStringLiteral("警告"),
                                       QStringLiteral("恢复文件已损坏，无法恢复。"));
            RecoveryStore::removeFile(copy.file);
            continue;
        }
        // The file on disk stays as it is: the restored edits count as unsaved. They become this
        // editor's own copy at once, so the copy they came from can go.
        setDocument(loaded.document, false);
        const bool own = copy.file == store.fileFor(m_filePath);
        if (own || store.write(m_filePath, copy.text, copy.written)) {
            if (!own)
                RecoveryStore::removeFile(copy.file);
            m_recoveryPath = m_filePath;
            m_recoverySum = contentSumOf(copy.text);
            m_recoveryWritten = true;
        }
        return;
    }
}

void DocumentSession::dropRecovery()
{
    if (m_recoveryFolder.isEmpty())
        return;
    const RecoveryStore store(m_recoveryFolder, m_recoveryInstance);
    store.remove(m_filePath);
    if (m_recoveryWritten)
        store.remove(m_recoveryPath);
    m_recoveryPath.clear();
    m_recoveryWritten = false;
}

bool DocumentSession::confirmDiscard()
{
    return Prompts::current().question(nullptr, QStringLiteral("提醒"), discardQuestion());
}

QString DocumentSession::discardQuestion()
{
    return QStringLiteral("不保存就退出吗？");
}

QString DocumentSession::notScriptQuestion()
{
    return QStringLiteral("这不是话术文件，仍然打开吗？");
}

JsonObject *DocumentSession::documentRoot() const
{
    return m_owner.root();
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
    const QFileInfo info(path);
    m_diskWasLink = info.isSymLink();
    m_diskLinkTarget = m_diskWasLink ? info.symLinkTarget() : QString();
}

void DocumentSession::forgetDisk()
{
    m_diskPath.clear();
    m_diskStamp = FileStamp();
    m_diskSum = 0;
    m_diskWasLink = false;
    m_diskLinkTarget.clear();
}

DocumentSession::Overwrite DocumentSession::confirmOverwrite(const QString &path)
{
    m_replaceLinkOnce = false;
    // Only the file this session read or wrote has a known state; a path chosen in the save
    // dialog was confirmed there.
    if (path != m_diskPath)
        return Overwrite::Write;
    // A link put in the file's place would have the save write wherever it points: the user
    // learns where, and a "Yes" puts the script back as a file of its own.
    const QFileInfo info(path);
    if (info.isSymLink() && (!m_diskWasLink || info.symLinkTarget() != m_diskLinkTarget)) {
        if (!Prompts::current().question(
                nullptr, QStringLiteral("提醒"),
                QStringLiteral(
                    "文件已被替换为指向 %1 的链接，是否覆盖？\n选择“是”将以普通文件替换该链接，"
                    "链接指向的文件保持不变。")
                    .arg(QDir::toNativeSeparators(info.symLinkTarget()))))
            return Overwrite::Cancel;
        m_replaceLinkOnce = true;
        return Overwrite::Write;
    }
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

void DocumentSession::setDocument(JsonValue *doc, bool saved)
{
    m_owner.reset(doc, true, saved);
    m_recoveryRevision = 0;
}

DocumentSession::Text::Text(const JsonValue *doc, Making making)
{
    if (making == Whole) {
        make(doc);
        return;
    }
    // The window waits in the save meanwhile, so nothing writes into the document; other readers
    // (a check under way) only read, as the maker does.
    m_made = false;
    m_maker = std::thread([this, doc] { make(doc); });
}

DocumentSession::Text::~Text()
{
    finished();
}

int32_t DocumentSession::Text::keep(const char *bytes, size_t size)
{
    // The ContentSum is added up piece by piece as the writer gives them: it costs a fraction of
    // the writing out, so no second pass over the text is needed.
    m_runningSum.add(bytes, size);
    std::lock_guard<std::mutex> lock(m_mutex);
    try {
        m_pieces.emplace_back(bytes, static_cast<int>(size));
    } catch (const std::bad_alloc &) {
        return -1;
    }
    m_size += size;
    m_more.notify_one();
    return 0;
}

void DocumentSession::Text::make(const JsonValue *doc)
{
    const JsonSink sink = [](void *context, const char *bytes, size_t size) -> int32_t {
        return static_cast<Text *>(context)->keep(bytes, size);
    };
    const bool written = jv_write_pretty(doc, sink, this) == 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sum = m_runningSum.value();
    // The pieces stay until the text goes: a writer may still be reading them.
    m_failed = !written;
    m_made = true;
    m_more.notify_all();
}

void DocumentSession::Text::finished() const
{
    if (m_maker.joinable())
        m_maker.join();
}

bool DocumentSession::Text::isEmpty() const
{
    finished();
    return m_failed || m_size == 0;
}

uint64_t DocumentSession::Text::contentSum() const
{
    finished();
    return m_sum;
}

uint64_t DocumentSession::Text::size() const
{
    finished();
    return m_size;
}

bool DocumentSession::isModified() const
{
    return m_owner.isModified();
}

bool DocumentSession::Text::appendTo(QByteArray *out) const
{
    finished();
    if (m_failed)
        return false;
    try {
        out->reserve(out->size() + static_cast<int>(m_size));
        for (const QByteArray &piece : m_pieces)
            out->append(piece);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

QByteArray DocumentSession::serializedText() const
{
    char *text = m_owner.value() ? jv_serialize_pretty(m_owner.value()) : nullptr;
    if (!text)
        return QByteArray();
    QByteArray out(text);
    jv_free_text(text);
    return out;
}

QString DocumentSession::withJsonSuffix(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path.endsWith(QLatin1Char('.')) ? path + QStringLiteral("json")
                                           : path + QStringLiteral(".json");
}

QString DocumentSession::failureReason(int error)
{
    return writeErrorReason(error);
}

QString DocumentSession::saveFailedText(const QString &path, int error)
{
    const QString why = failureReason(error);
    // The first line stays as it always was; the reason follows for the user.
    return QStringLiteral("%1 save failed\n保存失败：%2。").arg(path, why);
}

QString DocumentSession::parseErrorText(const QByteArray &bytes, size_t offset, bool duplicateName)
{
    const TextPosition pos =
        textPosition(bytes.constData(), static_cast<size_t>(bytes.size()), offset);
    QString excerpt = QString::fromUtf8(pos.excerpt.data(), static_cast<int>(pos.excerpt.size()));
    const QString mark = QStringLiteral("【此处】");
    // The marker goes before the character where reading stopped; counted in characters, as
    // the column is.
    int at = 0;
    for (size_t i = 0; i < pos.marker && at < excerpt.size(); ++i)
        at += excerpt.at(at).isHighSurrogate() ? 2 : 1;
    excerpt.insert(at, mark);
    // A name given twice is valid JSON text to the eye; saying what is wrong saves a search.
    return (duplicateName ? QStringLiteral("第 %1 行，第 %2 列附近有重复的键：\n%3")
                          : QStringLiteral("第 %1 行，第 %2 列附近有错误：\n%3"))
        .arg(pos.line)
        .arg(pos.column)
        .arg(excerpt);
}

bool DocumentSession::Text::writeTo(std::FILE *f) const
{
    // The pieces go to the file's descriptor many at a time, in as few system calls as the
    // system allows, rather than one by one through the stream's buffer, which is still empty.
    // A text still being made is written as far as it goes, while the rest is made.
    if (std::fflush(f) != 0)
        return false;
    const int fd = fileno(f);
    std::vector<struct iovec> batch;
    size_t next = 0;   // the first piece not written whole
    size_t offset = 0; // bytes of it already written
    for (;;) {
        batch.clear();
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_more.wait(lock, [&] { return next < m_pieces.size() || m_made; });
            if (next >= m_pieces.size()) {
                if (m_failed)
                    errno = ENOMEM;
                return !m_failed;
            }
            // Pieces once made stay where they are: the deque only grows at its back.
            for (size_t i = next; i < m_pieces.size() && batch.size() < size_t(IOV_MAX); ++i) {
                const size_t skip = i == next ? offset : 0;
                batch.push_back({const_cast<char *>(m_pieces[i].constData()) + skip,
                                 static_cast<size_t>(m_pieces[i].size()) - skip});
            }
        }
        ssize_t n = ::writev(fd, batch.data(), static_cast<int>(batch.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // Past the pieces written whole, into the one cut short.
        for (const struct iovec &v : batch) {
            if (static_cast<size_t>(n) < v.iov_len) {
                offset += static_cast<size_t>(n);
                break;
            }
            n -= static_cast<ssize_t>(v.iov_len);
            ++next;
            offset = 0;
            if (n == 0)
                break;
        }
    }
}

bool DocumentSession::writeAndRecord(const QString &path, Text &text)
{
    const QByteArray local = QFile::encodeName(path);
    // An in-place write keeps the file's old bytes in the recovery folder, where the next start
    // finds them if it did not finish; without that folder, beside the file.
    ReplaceOptions options;
    if (!m_recoveryFolder.isEmpty())
        options = RecoveryStore(m_recoveryFolder, m_recoveryInstance).inPlaceBackup(path);
    // Known once the text is made; only an in-place write needs it before it writes.
    options.sizeWhenKnown = [&text] { return text.size(); };
    options.replaceLink = m_replaceLinkOnce && path == m_diskPath;
    m_replaceLinkOnce = false;
    const bool written =
        replaceFileContents(
            local.constData(), [&text](std::FILE *f) { return text.writeTo(f); }, nullptr, options)
        == 0;
    if (!written) {
        warnSaveFailed(path, errno);
        return false;
    }
    // Only a text that reached the disk counts as saved; otherwise the exit save would take a
    // failed write for a saved script and let the edits go without asking.
    const uint64_t sum = text.contentSum();
    m_savedSum = sum;
    m_hasSavedSum = true;
    m_owner.markSaved();
    recordDisk(path, sum);
    // The copy of the script's earlier name (or of the script without a file) goes as well.
    dropRecovery();
    if (!m_recoveryFolder.isEmpty())
        RecoveryStore(m_recoveryFolder).remove(path);
    return true;
}
