/*
 * Keeps process-wide registrations: the open script's owner, the display scale and a callback
 * naming the script folder. Both document setters end in the same pointer, so the later call wins.
 */
#include "base/documentaccess.h"

#include "base/scriptdocument.h"
#include "model/json.h"

namespace {
ScriptDocument *g_document = nullptr; // not owned
double g_scale = 1.0;
std::function<QString()> g_scriptFolder;

// The owner of a tree registered bare.
ScriptDocument &borrowingOwner()
{
    static ScriptDocument owner;
    return owner;
}
} // namespace

ScriptDocument *currentDocument()
{
    return g_document;
}

void setCurrentDocument(ScriptDocument *document)
{
    g_document = document;
}

JsonObject *currentDocumentRoot()
{
    return g_document ? g_document->root() : nullptr;
}

void setCurrentDocumentRoot(JsonObject *root)
{
    if (!root) {
        g_document = nullptr;
        // Null also drops an owner registered through setCurrentDocument, and the borrowing owner
        // lets go of its tree.
        borrowingOwner().reset(nullptr, false, true);
        return;
    }
    borrowingOwner().reset(jo_wrapping_value(root), false, true);
    g_document = &borrowingOwner();
}

double currentDisplayScale()
{
    return g_scale;
}

void setCurrentDisplayScale(double scale)
{
    // 1.5 is kept; 0, negatives and NaN become 1.0.
    g_scale = scale > 0 ? scale : 1.0;
}

QString currentScriptFolder()
{
    return g_scriptFolder ? g_scriptFolder() : QString();
}

void setScriptFolderSource(std::function<QString()> source)
{
    g_scriptFolder = std::move(source);
}
