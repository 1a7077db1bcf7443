/*
 * Translates between document values at dotted paths and the texts, integers and flags that
 * widgets hold. Read rules fetch a value and pass it through a shared conversion; write rules
 * convert first and then set the path, returning the setter's status. The conversions keep no
 * state and are also used for the category rules. The voice list is handled as a whole array
 * instead of a single value.
 */
#include "config/configrules.h"

#include "model/json.h"

#include <QByteArray>
#include <climits>
#include <cmath>

QString readTextRule(const JsonObject *root, const char *path)
{
    return QString::fromUtf8(jo_path_get_string(root, path));
}

int readIntRule(const JsonObject *root, const char *path)
{
    return truncateToInt(jo_path_get_number(root, path));
}

QString readNumberTextRule(const JsonObject *root, const char *path)
{
    return generalNumberText(jo_path_get_number(root, path));
}

bool readBooleanRule(const JsonObject *root, const char *path)
{
    // Only an exact 1 counts as true; any other result of the getter shows as unchecked.
    return jo_path_get_boolean(root, path) == 1;
}

double readDoubleTextRule(const JsonObject *root, const char *path)
{
    bool ok = false;
    const double x = readTextRule(root, path).toDouble(&ok);
    // A successful parse can still yield infinity or NaN, which are replaced by 0 too.
    return ok && std::isfinite(x) ? x : 0.0;
}

int truncateToInt(double x)
{
    // NaN compares false with both limits below and would otherwise reach the cast.
    if (std::isnan(x))
        return 0;
    // Converting a double outside the int range is undefined; clamp first.
    if (x >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (x <= static_cast<double>(INT_MIN))
        return INT_MIN;
    // Truncation drops the fraction on either side of zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int>(std::trunc(x));
}

QString generalNumberText(double x)
{
    // Six digits can round and switch to an exponent: 1234567 becomes "1.23457e+06".
    return QString::number(x, 'g', 6);
}

int integerFromText(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

int writeTextRule(JsonObject *root, const char *path, const QString &text)
{
    return jo_path_set_string(root, path, text.toUtf8().constData());
}

int writeIntRule(JsonObject *root, const char *path, int value)
{
    return jo_path_set_number(root, path, value);
}

int writeTextToIntRule(JsonObject *root, const char *path, const QString &text)
{
    return writeIntRule(root, path, integerFromText(text));
}

int writeBooleanRule(JsonObject *root, const char *path, bool checked)
{
    return jo_path_set_boolean(root, path, checked ? 1 : 0);
}

bool fieldNeedsWrite(const JsonObject *root, const char *path, bool edited)
{
    // Asks whether the path exists, not what kind of value it holds, so a value of the wrong kind
    // stays until the user edits the field.
    return edited || jo_path_has(root, path) != 1;
}

static const char kVoiceListPath[] = "global.voicelist";

QStringList readVoiceList(const JsonObject *root)
{
    QStringList voices;
    const JsonArray *list = jo_path_get_array(root, kVoiceListPath);
    for (uint32_t i = 0; i < ja_count(list); ++i)
        voices << QString::fromUtf8(ja_get_string(list, i));
    return voices;
}

int writeVoiceList(JsonObject *root, const QStringList &voices)
{
    JsonValue *list = jv_init_array();
    for (const QString &voice : voices) {
        // The empty test comes first, so an empty text is skipped and is no failure: "a", "", "b"
        // stores two items.
        if (!voice.isEmpty() && ja_append_string(jv_array(list), voice.toUtf8().constData()) != 0) {
            jv_free(list);
            return -1;
        }
    }
    // Set in one step: an array already there is replaced in its place, as is a value of another
    // kind, and an absent one is created.
    if (jo_path_set_value(root, kVoiceListPath, list) != 0) {
        jv_free(list);
        return -1;
    }
    return 0;
}
