/*
 * Converts between Qt strings and the model's UTF-8 std::string fields, leaving the splitting,
 * quoting and escaping to splitArgumentFields and composeArgumentFields.
 */
#include "diagram/argumentstring.h"

#include "model/argumentfields.h"

QStringList splitArguments(const QString &arguments, int maxFields)
{
    // Kept in a variable so the pointer passed below stays valid; its size counts bytes, so "é"
    // gives 2.
    const QByteArray bytes = arguments.toUtf8();
    QStringList out;
    for (const std::string &f :
         splitArgumentFields(bytes.constData(), static_cast<std::size_t>(bytes.size()), maxFields))
        out.append(QString::fromUtf8(f.data(), static_cast<int>(f.size())));
    return out;
}

QString composeArguments(const QStringList &values)
{
    std::vector<std::string> fields;
    fields.reserve(static_cast<std::size_t>(values.size()));
    for (const QString &v : values)
        fields.push_back(v.toStdString());
    return QString::fromStdString(composeArgumentFields(fields));
}
