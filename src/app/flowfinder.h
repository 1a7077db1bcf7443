#pragma once
// Finding nodes and links of the flow by what they say: a node by its id, description, prompt
// texts, playback file names and its other texts; a link by its id ("source-target"), description
// and condition texts. The match is by substring, ignoring the case of Latin letters.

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

// The nodes and then the links of flow that match needle, each in the document's order: a node
// comes before every link to or from it, so that its own id finds it first. Members the editor does
// not look at for text ("action", "argument", "position") are left out. An empty needle matches
// nothing.
QVector<FlowMatch> findInFlow(const JsonObject *flow, const QString &needle);
