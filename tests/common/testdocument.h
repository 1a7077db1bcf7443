/*
 * Parses a JSON text and hands its root object to setCurrentDocumentRoot, so code that works on
 * the current document finds this tree. The path accessors start at the root's "flow" member,
 * while root(), lock() and compact() work on the whole tree.
 */
#pragma once
// An in-memory flow document registered as the current document for the lifetime of the object.

#include "base/documentaccess.h"
#include "model/json.h"

#include <QByteArray>
#include <QString>

class TestDocument
{
public:
    explicit TestDocument(const char *json = "{}") : m_value(jv_parse(json))
    {
        setCurrentDocumentRoot(jv_object(m_value));
    }
    ~TestDocument()
    {
        // Deregister before freeing, so the current document does not point at a freed tree.
        setCurrentDocumentRoot(nullptr);
        jv_free(m_value);
    }
    TestDocument(const TestDocument &) = delete;
    TestDocument &operator=(const TestDocument &) = delete;

    JsonObject *root() const { return jv_object(m_value); }
    JsonObject *flow() const { return jo_get_object(root(), "flow"); }
    bool has(const char *path) const { return jo_path_has(flow(), path) == 1; }
    QString string(const char *path) const
    {
        return QString::fromUtf8(jo_path_get_string(flow(), path));
    }
    double number(const char *path) const { return jo_path_get_number(flow(), path); }
    void lock() { jo_set_boolean(root(), "lock", 1); }
    QByteArray compact() const
    {
        char *t = jv_serialize(m_value);
        QByteArray out(t);
        jv_free_text(t);
        return out;
    }

private:
    JsonValue *m_value = nullptr;
};
