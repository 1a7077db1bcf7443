/*
 * Turns a descriptor's candidates into entries for two kinds of editor. descriptorCandidates gets
 * the raw texts, from a stored list or by calling a stored function, and splitChoiceEntry or
 * splitMenuEntry then cuts them up. The two treat bars differently, so the same text can give
 * different results. Nothing is kept between calls.
 */
#include "base/propertydescriptor.h"

#include <cstring>

QVariant candidateProviderVariant(CandidateProvider p)
{
    // Converting a function pointer to void* is conditionally supported; every compiler this
    // project targets supports it, and the untyped pointer is what readers look for.
    return QVariant::fromValue(reinterpret_cast<void *>(p));
}

CandidateProvider candidateProvider(const QVariant &v)
{
    // An invalid variant has no type name, hence the null test before strcmp.
    const char *name = v.typeName();
    if (name == nullptr || std::strcmp(name, "void*") != 0)
        return nullptr;
    return reinterpret_cast<CandidateProvider>(v.value<void *>());
}

QStringList descriptorCandidates(const QVariantMap &d)
{
    const QVariant v = d.value(descriptor::kCandidate);
    const char *name = v.typeName();
    if (name != nullptr && std::strcmp(name, "void*") == 0) {
        CandidateProvider p = candidateProvider(v);
        return p != nullptr ? p() : QStringList();
    }
    // QVariant would turn a plain string into a list of one, so other types are stopped here.
    if (!isListValue(v))
        return QStringList();
    return v.toStringList();
}

ChoiceEntry splitChoiceEntry(const QString &entry)
{
    ChoiceEntry e;
    const int bar = entry.indexOf(QLatin1Char('|'));
    if (bar < 0) {
        e.value = entry;
        e.label = entry;
        return e;
    }
    // "a|b|c" gives the value "a" and the label "b|c".
    e.value = entry.left(bar);
    e.label = entry.mid(bar + 1);
    e.hasBar = true;
    return e;
}

QList<ChoiceEntry> splitChoiceEntries(const QStringList &entries)
{
    QList<ChoiceEntry> out;
    out.reserve(entries.size());
    for (const QString &entry : entries)
        out.append(splitChoiceEntry(entry));
    return out;
}

int matchChoiceValue(const QList<ChoiceEntry> &entries, const QString &value)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).value == value)
            return i;
    }
    return -1;
}

bool splitMenuEntry(const QString &entry, MenuEntry *out)
{
    // "|x" leaves the one part "x", shown and inserted alike, where splitChoiceEntry gives an
    // empty value and the label "x".
    const QStringList parts = entry.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || out == nullptr)
        return false;
    // "a|b|c" shows "b" and inserts "a"; a third part is dropped.
    if (parts.size() >= 2) {
        out->shown = parts.at(1);
        out->inserted = parts.at(0);
    } else {
        out->shown = parts.at(0);
        out->inserted = parts.at(0);
    }
    return true;
}

QList<MenuEntry> menuEntries(const QStringList &candidates)
{
    QList<MenuEntry> out;
    for (const QString &c : candidates) {
        MenuEntry e;
        if (splitMenuEntry(c, &e))
            out.append(e);
    }
    return out;
}

bool isListValue(const QVariant &v)
{
    return v.userType() == QMetaType::QStringList || v.userType() == QMetaType::QVariantList;
}

QString displayText(const QVariant &v)
{
    // QVariant's own toString would not join the items.
    if (isListValue(v))
        return v.toStringList().join(QLatin1Char('|'));
    return v.toString();
}
