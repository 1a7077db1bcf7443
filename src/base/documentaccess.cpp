#include "base/documentaccess.h"

namespace {
JsonObject *g_root = nullptr; // not owned
double g_scale = 1.0;
} // namespace

JsonObject *currentDocumentRoot()
{
    return g_root;
}

void setCurrentDocumentRoot(JsonObject *root)
{
    g_root = root;
}

double currentDisplayScale()
{
    return g_scale;
}

void setCurrentDisplayScale(double scale)
{
    g_scale = scale > 0 ? scale : 1.0;
}
