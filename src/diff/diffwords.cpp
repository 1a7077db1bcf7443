/*
 * Builds the Chinese title of a script's thing from its section and key, or from source and target
 * for a link.
 */
#include "diff/diffwords.h"

namespace diffwords {

using scriptfacts::Section;

std::string entityTitle(Section section, const std::string &key, const std::string &source,
                        const std::string &target)
{
    switch (section) {
    case Section::Node:
        return "节点 " + key;
    case Section::Link:
        return "连线 " + source + " -> " + target;
    case Section::KbClass:
        return "知识库分类 " + key;
    case Section::Prompt:
        return "知识库问题 " + key;
    case Section::Category:
        return "意图分类 " + key;
    case Section::Settings:
        // Settings leave the switch to be named by key below, where an empty key stands for the
        // document itself and an unlisted one is shown as it is.
        break;
    }
    if (key.empty())
        return "文档";
    if (key == "global")
        return "全局配置";
    if (key == "largemodel")
        return "大模型配置";
    if (key == "intentionrule")
        return "意向规则";
    if (key == "synonym")
        return "同义词组";
    return "设置 " + key;
}

} // namespace diffwords
