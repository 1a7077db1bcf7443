#include "config/classifyrules.h"

#include "config/configrules.h"
#include "model/json.h"

#include <QByteArray>

QStringList classifyVariableIds()
{
    return {QStringLiteral("talk_time"),
            QStringLiteral("respond_count"),
            QStringLiteral("positive_respond_count"),
            QStringLiteral("passive_respond_count"),
            QStringLiteral("intentional_count"),
            QStringLiteral("unintentional_count"),
            QStringLiteral("trigger_kb"),
            QStringLiteral("trigger_global_flow"),
            QStringLiteral("proactively_hangup")};
}

QStringList classifyVariableLabels()
{
    return {
        QStringLiteral("通话时长"),   QStringLiteral("回答次数"),     QStringLiteral("积极回答"),
        QStringLiteral("消极回答"),   QStringLiteral("有意向节点"),   QStringLiteral("无意向节点"),
        QStringLiteral("触发知识库"), QStringLiteral("触发全局流程"), QStringLiteral("主动挂断")};
}

QStringList classifyOperators()
{
    return {QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("<"), QStringLiteral("<=")};
}

static QString memberText(const JsonObject *obj, const char *name)
{
    return QString::fromUtf8(jo_get_string(obj, name));
}

QList<ClassifyCategoryRow> readCategories(const JsonObject *root)
{
    const QStringList ids = classifyVariableIds();
    const QStringList labels = classifyVariableLabels();
    QList<ClassifyCategoryRow> rows;
    const JsonArray *list = jo_get_array(root, "classify");
    for (uint32_t i = 0; i < ja_count(list); ++i) {
        const JsonObject *category = ja_get_object(list, i);
        ClassifyCategoryRow row;
        row.name = memberText(category, "name");
        row.id = memberText(category, "id");
        const JsonArray *rules = jo_get_array(category, "rule");
        for (uint32_t j = 0; j < ja_count(rules); ++j) {
            const JsonObject *rule = ja_get_object(rules, j);
            ClassifyRuleRow r;
            const int variable = ids.indexOf(memberText(rule, "variable"));
            if (variable >= 0)
                r.variableLabel = labels.at(variable);
            r.compare = memberText(rule, "compare");
            r.value = QString::number(truncateToInt(jo_get_number(rule, "value")));
            row.rules << r;
        }
        rows << row;
    }
    return rows;
}

static JsonValue *ruleValue(const ClassifyRuleRow &row, const QStringList &ids,
                            const QStringList &labels)
{
    JsonValue *v = jv_init_object();
    JsonObject *rule = jv_object(v);
    const int variable = labels.indexOf(row.variableLabel);
    const QString id = variable >= 0 ? ids.at(variable) : QString();
    if (!rule || jo_set_string(rule, "variable", id.toUtf8().constData()) != 0
        || jo_set_string(rule, "compare", row.compare.toUtf8().constData()) != 0
        || jo_set_number(rule, "value", integerFromText(row.value)) != 0) {
        jv_free(v);
        return nullptr;
    }
    return v;
}

static JsonValue *categoryValue(const ClassifyCategoryRow &row, const QStringList &ids,
                                const QStringList &labels)
{
    JsonValue *v = jv_init_object();
    JsonObject *category = jv_object(v);
    if (!category || jo_set_string(category, "name", row.name.toUtf8().constData()) != 0
        || jo_set_string(category, "id", row.id.toUtf8().constData()) != 0) {
        jv_free(v);
        return nullptr;
    }
    JsonValue *rulesValue = jv_init_array();
    if (jo_set_value(category, "rule", rulesValue) != 0) {
        jv_free(rulesValue);
        jv_free(v);
        return nullptr;
    }
    JsonArray *rules = jv_array(rulesValue);
    for (const ClassifyRuleRow &r : row.rules) {
        JsonValue *rv = ruleValue(r, ids, labels);
        if (ja_append_value(rules, rv) != 0) {
            jv_free(rv);
            jv_free(v);
            return nullptr;
        }
    }
    return v;
}

int writeCategories(JsonObject *root, const QList<ClassifyCategoryRow> &rows)
{
    if (!root)
        return -1;
    const QStringList ids = classifyVariableIds();
    const QStringList labels = classifyVariableLabels();
    JsonValue *list = jv_init_array();
    for (const ClassifyCategoryRow &row : rows) {
        JsonValue *v = categoryValue(row, ids, labels);
        if (ja_append_value(jv_array(list), v) != 0) {
            jv_free(v);
            jv_free(list);
            return -1;
        }
    }
    // Built aside and set in one step: the member keeps its place, and a failure halfway leaves
    // the old categories in place.
    if (jo_set_value(root, "classify", list) != 0) {
        jv_free(list);
        return -1;
    }
    return 0;
}
