#pragma once
// Finding nodes and links of the flow by what they say: a node by its id, description, prompt
// texts, playback file names and its other texts; a link by its id ("source-target"), description
// and condition texts. Beyond the flow, the knowledge base's classes (id, name, description) and
// prompts (id, name, keywords, texts and files), and the synonym groups (name and words). The
// match is by substring, ignoring the case of Latin letters.

#include "lint/lint.h"

#include <QByteArray>
#include <QString>
#include <QVector>

struct JsonObject;

struct FlowMatch
{
    QByteArray node;   // the node, or the link's source node
    QByteArray target; // the link's target node; empty for a node
    bool operator==(const FlowMatch &o) const { return node == o.node && target == o.target; }
};

// A knowledge-base class or prompt (place KbClass or KbPrompt) or a synonym group (Synonym).
struct ScriptMatch
{
    LintPlace place = LintPlace::KbClass;
    QByteArray id; // the class or prompt id, the group name
    bool operator==(const ScriptMatch &o) const { return place == o.place && id == o.id; }
};

// The classes, then the prompts, then the synonym groups of root that match needle, each in the
// document's order. An empty needle matches nothing.
QVector<ScriptMatch> findOutsideFlow(const JsonObject *root, const QString &needle);

// The nodes and then the links of flow that match needle, each in the document's order: a node
// comes before every link to or from it, so that its own id finds it first. Members the editor does
// not look at for text ("action", "argument", "position") are left out. An empty needle matches
// nothing.
QVector<FlowMatch> findInFlow(const JsonObject *flow, const QString &needle);
