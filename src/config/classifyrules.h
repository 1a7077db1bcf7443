#pragma once
// The intent categories of a script ("classify": an array of {"name", "id", "rule"}) as the rows
// the classification page shows, and back. Rows hold the texts of the cells: a rule's variable as
// its label, its value as a decimal integer.

#include <QList>
#include <QString>
#include <QStringList>

struct JsonObject;

struct ClassifyRuleRow
{
    QString variableLabel;
    QString compare;
    QString value;
    // The rule's position in its category's stored "rule" array, -1 for a rule not read from it.
    int origin = -1;
    bool operator==(const ClassifyRuleRow &o) const
    {
        return variableLabel == o.variableLabel && compare == o.compare && value == o.value;
    }
};

struct ClassifyCategoryRow
{
    QString name;
    QString id;
    QList<ClassifyRuleRow> rules;
    // The category's position in the stored "classify" array, -1 for one not read from it.
    int origin = -1;
    bool operator==(const ClassifyCategoryRow &o) const
    {
        return name == o.name && id == o.id && rules == o.rules;
    }
};

// The nine variable identifiers as stored, and their labels, in the same order.
QStringList classifyVariableIds();
QStringList classifyVariableLabels();
// The four comparison operators in their order.
QStringList classifyOperators();

// The rows of the root array "classify", each with its origin; empty when it is absent or not an
// array.
QList<ClassifyCategoryRow> readCategories(const JsonObject *root);
// Makes the member "classify" of root (an object built aside, config/configstage.h) an array of
// the rows, in the member's place (or appended when absent). A row with an origin starts from
// the stored value it was read from (root's "classify" as it is before the call) and changes
// only the cells whose text differs from what that value reads as: its other keys stay, and so
// do a variable the labels do not know and a value that is not a whole number, when their cells
// were left alone. A row read from it unchanged is stored as it was. Returns 0, or -1 when root is
// null or memory runs out (root is then as it was).
int writeCategories(JsonObject *root, const QList<ClassifyCategoryRow> &rows);
