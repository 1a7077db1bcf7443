/*
 * Counts how two flow documents differ and words the result as Chinese confirmation questions.
 * countUploadChanges loads both texts, collects facts from each and sorts the differences between
 * them into four counters. changeCountsText turns the counters into the phrase that both questions
 * embed. When either text cannot be loaded, readable is false and the questions give no counts.
 */
#include "base/uploadsummary.h"

#include "base/uploadhistory.h"
#include "diff/scriptdiff.h"
#include "diff/scriptfacts.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <memory>
#include <set>
#include <string>

namespace {

using Document = std::unique_ptr<JsonValue, void (*)(JsonValue *)>;

// The pointer frees the document with jv_free on every way out of the caller; a failed load is a
// null pointer, for which the deleter is not run.
Document load(const QByteArray &text)
{
    const FlowLoad loaded = loadFlowDocument(text.constData(), size_t(text.size()));
    return Document(loaded.document, &jv_free);
}

} // namespace

UploadChangeCounts countUploadChanges(const QByteArray &before, const QByteArray &after)
{
    UploadChangeCounts counts;
    const Document a = load(before);
    const Document b = load(after);
    // The counters stay 0 here, so readable is what tells this case from two equal documents.
    if (!a || !b) {
        counts.readable = false;
        return counts;
    }
    const scriptfacts::Facts fa = scriptfacts::collectFacts(jv_object(a.get()));
    const scriptfacts::Facts fb = scriptfacts::collectFacts(jv_object(b.get()));
    // A node yields one change per differing field, all with the same key; the set makes three
    // changed fields of one node count as 1.
    std::set<std::string> changedNodes;
    for (const scriptdiff::Change &c : scriptdiff::diffFacts(fa, fb, scriptdiff::Options())) {
        if (c.section != scriptfacts::Section::Node) {
            ++counts.otherChanges;
        } else if (c.kind == scriptdiff::ChangeKind::Added) {
            ++counts.nodesAdded;
        } else if (c.kind == scriptdiff::ChangeKind::Removed) {
            ++counts.nodesRemoved;
        } else {
            changedNodes.insert(c.key);
        }
    }
    counts.nodesChanged = int(changedNodes.size());
    return counts;
}

namespace {

QString recordText(const UploadRecord &r)
{
    // The two strings go into one arg call, which replaces both markers in a single pass, so a
    // "%3" inside the text is not taken for a marker. The stored UTC time is shown as local time.
    return QStringLiteral("第 %1 条记录，%2，流程名 %3")
        .arg(r.number)
        .arg(r.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), r.flowName);
}

} // namespace

QString changeCountsText(const UploadChangeCounts &counts)
{
    QString text = QStringLiteral("新增 %1 个节点，修改 %2 个节点，删除 %3 个节点")
                       .arg(counts.nodesAdded)
                       .arg(counts.nodesChanged)
                       .arg(counts.nodesRemoved);
    if (counts.otherChanges > 0)
        text += QStringLiteral("；其他改动 %1 处").arg(counts.otherChanges);
    return text;
}

QString liveUploadQuestion(const QString &profile, const UploadRecord *last,
                           const UploadChangeCounts &counts)
{
    QString text = QStringLiteral("“%1”是正式环境。").arg(profile);
    // Without a last upload counts is not looked at, so a default one will do.
    if (!last) {
        text += QStringLiteral("\n这是第一次上传到“%1”，没有可以比较的上一次上传。").arg(profile);
    } else {
        text += QStringLiteral("\n上次上传：%1。").arg(recordText(*last));
        if (!counts.readable)
            text += QStringLiteral("\n上次上传的内容无法读取，无法列出改动。");
        else
            text += QStringLiteral("\n自上次上传以来：%1。").arg(changeCountsText(counts));
    }
    text += QStringLiteral("\n\n确定要上传吗？");
    return text;
}

QString reuploadQuestion(const UploadRecord &record, const UploadRecord *last,
                         const UploadChangeCounts &counts)
{
    QString text = QStringLiteral("重新上传“%1”的%2。").arg(record.profile, recordText(record));
    if (last) {
        text += QStringLiteral("\n“%1”上次上传的是%2。").arg(record.profile, recordText(*last));
        // Unlike liveUploadQuestion, this leaves the comparison out without a word when it could
        // not be made.
        if (counts.readable)
            text += QStringLiteral("\n此版本与上次上传相比：%1。").arg(changeCountsText(counts));
    }
    text += QStringLiteral("\n\n确定要重新上传此版本吗？");
    return text;
}
