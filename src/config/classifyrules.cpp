/*
 * Converts the "classify" array of a script into rows of cell text and writes edited rows back
 * over the stored values. Reading gives each row its array position as origin. Writing reads the
 * array again, uses origin to pair a row with its stored value and the text that value shows, and
 * changes only cells that differ. Rows without a usable origin are built from nothing. The new
 * array is finished before it replaces the old one, since merging still copies from the old one.
 */
#include "config/classifyrules.h"

#include "config/configrules.h"
#include "model/json.h"

#include <QByteArray>

// Paired by index with classifyVariableLabels: reading maps id to label and writing maps label to
// id, so both lists must change together. "trigger_kb" and its label, for example, both sit at
// index 6.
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
    // fromUtf8 turns a null pointer into an empty string, so a missing text gives an empty cell.
    return QString::fromUtf8(jo_get_string(obj, name));
}

QList<ClassifyCategoryRow> readCategories(const JsonObject *root)
{
    const QStringList ids = classifyVariableIds();
    const QStringList labels = classifyVariableLabels();
    QList<ClassifyCategoryRow> rows;
    const JsonArray *list = jo_get_array(root, "classify");
    // Every element yields a row, even one that is not an object, so that row i always describes
    // element i. Skipping one would shift the pairing that writeCategories relies on.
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
            // An id outside the list leaves the label empty. The merge later compares against this
            // same empty label, which is how an unknown id survives when its cell is untouched.
            if (variable >= 0)
                r.variableLabel = labels.at(variable);
            r.compare = memberText(rule, "compare");
            // The cell shows a whole number: a stored 2.7 reads as "2".
            r.value = QString::number(truncateToInt(jo_get_number(rule, "value")));
            r.origin = int(j);
            row.rules << r;
        }
        row.origin = int(i);
        rows << row;
    }
    return rows;
}

// Builds a rule from its cells alone. A label not in the list is stored as an empty id, and value
// text that is no integer, such as "12.5", is stored as 0. The caller owns the result; null means
// a step failed.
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
    // Until this succeeds the array has no owner and must be freed separately. Afterwards it
    // belongs to v, so the later failure path frees only v and the rule that was not appended.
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

namespace {

// What the rows are written over: the stored array and the rows it reads as.
struct StoredCategories
{
    // Borrowed from root, not owned: it must not be used once "classify" has been replaced. Index
    // i here and in rows means the same category.
    const JsonArray *list = nullptr;
    QList<ClassifyCategoryRow> rows;
};

bool inRange(int origin, int count)
{
    return origin >= 0 && origin < count;
}

// Sets name to text on obj when the cell's text differs from the one shown at reading.
bool setChangedString(JsonObject *obj, const char *name, const QString &text, const QString &shown)
{
    return text == shown || jo_set_string(obj, name, text.toUtf8().constData()) == 0;
}

// The rule row over the stored rule it was read from; null when memory runs out.
JsonValue *mergedRuleValue(const ClassifyRuleRow &row, const JsonValue *stored,
                           const ClassifyRuleRow &shown, const QStringList &ids,
                           const QStringList &labels)
{
    // Equality ignores origin and compares only cell text, so an unchanged rule is copied whole,
    // with keys and values the cells cannot show.
    if (row == shown)
        return jv_copy(stored);
    // A stored element that is not an object has no members to keep, so the rule is built new.
    if (!jv_object(stored))
        return ruleValue(row, ids, labels);
    JsonValue *v = jv_copy(stored);
    JsonObject *rule = jv_object(v);
    bool ok = rule != nullptr;
    if (ok && row.variableLabel != shown.variableLabel) {
        const int variable = labels.indexOf(row.variableLabel);
        const QString id = variable >= 0 ? ids.at(variable) : QString();
        ok = jo_set_string(rule, "variable", id.toUtf8().constData()) == 0;
    }
    ok = ok && setChangedString(rule, "compare", row.compare, shown.compare);
    // Compared as text, not as numbers: with 2.7 stored and "2" shown, editing only the operator
    // keeps 2.7, while typing "3" stores 3.
    if (ok && row.value != shown.value)
        ok = jo_set_number(rule, "value", integerFromText(row.value)) == 0;
    if (!ok) {
        jv_free(v);
        return nullptr;
    }
    return v;
}

// The category row over the stored category it was read from; null when memory runs out.
JsonValue *mergedCategoryValue(const ClassifyCategoryRow &row, const JsonValue *stored,
                               const ClassifyCategoryRow &shown, const QStringList &ids,
                               const QStringList &labels)
{
    // True only when the same rules stand in the same order with the same text. Equal counts are
    // not enough: deleting the first of two rules and adding one still gives two, but the survivor
    // with origin 1 now stands at position 0.
    bool rulesAsRead = row.rules.size() == shown.rules.size();
    for (int j = 0; rulesAsRead && j < row.rules.size(); ++j)
        rulesAsRead = row.rules.at(j).origin == j && row.rules.at(j) == shown.rules.at(j);
    if (rulesAsRead && row.name == shown.name && row.id == shown.id)
        return jv_copy(stored);
    if (!jv_object(stored))
        return categoryValue(row, ids, labels);
    JsonValue *v = jv_copy(stored);
    JsonObject *category = jv_object(v);
    bool ok = category != nullptr && setChangedString(category, "name", row.name, shown.name)
              && setChangedString(category, "id", row.id, shown.id);
    if (ok && !rulesAsRead) {
        // Read from the copy v, whose "rule" array stays intact until the new one replaces it
        // below. Rules are copied out of it, so they may be reordered or dropped freely.
        const JsonArray *storedRules = jo_get_array(category, "rule");
        JsonValue *rulesValue = jv_init_array();
        for (const ClassifyRuleRow &r : row.rules) {
            // The range check sends origin -1 to ruleValue and guards the at() call, which
            // requires a valid index.
            JsonValue *rv = inRange(r.origin, shown.rules.size())
                                ? mergedRuleValue(r, ja_value_at(storedRules, uint32_t(r.origin)),
                                                  shown.rules.at(r.origin), ids, labels)
                                : ruleValue(r, ids, labels);
            if (ja_append_value(jv_array(rulesValue), rv) != 0) {
                jv_free(rv);
                ok = false;
                break;
            }
        }
        // Either the loop stopped early or the set failed; in both cases the new array is still
        // unattached and is freed here, while v is freed below.
        if (!ok || jo_set_value(category, "rule", rulesValue) != 0) {
            jv_free(rulesValue);
            ok = false;
        }
    }
    if (!ok) {
        jv_free(v);
        return nullptr;
    }
    return v;
}

} // namespace

int writeCategories(JsonObject *root, const QList<ClassifyCategoryRow> &rows)
{
    if (!root)
        return -1;
    const QStringList ids = classifyVariableIds();
    const QStringList labels = classifyVariableLabels();
    // Taken afresh from root, so origins must refer to the array as it stands now. If "classify"
    // changed between reading the rows and this call, they would pair with the wrong elements.
    StoredCategories stored{jo_get_array(root, "classify"), readCategories(root)};
    JsonValue *list = jv_init_array();
    for (const ClassifyCategoryRow &row : rows) {
        JsonValue *v =
            inRange(row.origin, stored.rows.size())
                ? mergedCategoryValue(row, ja_value_at(stored.list, uint32_t(row.origin)),
                                      stored.rows.at(row.origin), ids, labels)
                : categoryValue(row, ids, labels);
        // A null v from either builder is not checked earlier; this failure branch is where it is
        // dealt with. Freeing the list also releases the categories already appended.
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
