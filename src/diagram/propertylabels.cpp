#include "diagram/propertylabels.h"

#include "base/propertydescriptor.h"
#include "diagram/nodepropertysets.h"
#include "model/flowdoc.h"

#include <QHash>

#include <array>

namespace {

// A type's rows by key, arguments as "argument[i]"; read from the very descriptors the tree shows.
QHash<QString, QString> labelsOf(DiagramItem::DiagramType type)
{
    QHash<QString, QString> labels;
    // A member holding exactly one row ("filter" for "filter.dtmf") goes by that row's label, as
    // the comparison names a changed member as a whole.
    QHash<QString, int> rowsUnder;
    for (const QVariantMap &d : buildNodeProperties(type, QString(), nullptr)) {
        const QString name = d.value(descriptor::kName).toString();
        if (name.isEmpty())
            continue;
        const QString label = d.value(descriptor::kDisplay).toString();
        labels.insert(name, label);
        const int dot = name.indexOf(QLatin1Char('.'));
        if (dot > 0 && ++rowsUnder[name.left(dot)] == 1)
            labels.insert(name.left(dot), label);
    }
    for (auto it = rowsUnder.cbegin(); it != rowsUnder.cend(); ++it) {
        if (it.value() > 1)
            labels.remove(it.key());
    }
    const QList<QVariantMap> arguments = buildArgumentProperties(type, nullptr);
    for (int i = 0; i < arguments.size(); ++i)
        labels.insert(QStringLiteral("argument[%1]").arg(i),
                      arguments.at(i).value(descriptor::kDisplay).toString());
    return labels;
}

constexpr int kTypeCount = DiagramItem::Return + 1;

} // namespace

QString nodePropertyLabel(DiagramItem::DiagramType type, const QString &name)
{
    // Built once per type: a check lists up to a thousand findings.
    static const std::array<QHash<QString, QString>, kTypeCount> tables = [] {
        std::array<QHash<QString, QString>, kTypeCount> t;
        for (int i = 0; i < kTypeCount; ++i)
            t[size_t(i)] = labelsOf(static_cast<DiagramItem::DiagramType>(i));
        return t;
    }();
    if (type < 0 || type >= kTypeCount)
        return {};
    return tables[size_t(type)].value(name);
}

QString flowNodePropertyLabel(const JsonObject *root, const std::string &id, const QString &name)
{
    const JsonObject *node = flowNode(flowSection(root), id.c_str());
    if (!node)
        return {};
    return nodePropertyLabel(DiagramItem::typeOfAction(jo_get_string(node, "action")), name);
}

QString linkPropertyLabel(const QString &name)
{
    // The rows of Arrow's property lists, in their order.
    static const QHash<QString, QString> labels = {
        {QStringLiteral("description"), QStringLiteral("描述")},
        {QStringLiteral("priority"), QStringLiteral("优先级")},
        {QStringLiteral("keywordweight"), QStringLiteral("关键词权重")},
        {QStringLiteral("cleaninput"), QStringLiteral("去除前缀")},
        {QStringLiteral("condition.text"), QStringLiteral("文本")},
        {QStringLiteral("condition.complete"), QStringLiteral("完成")},
        {QStringLiteral("condition.dtmf"), QStringLiteral("按键")},
    };
    return labels.value(name);
}
