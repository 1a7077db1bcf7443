#pragma once
// The Chinese words for the things of a script that the people who read a comparison or a merge
// see: the editor's compare list and the merge report. The diff's own text keeps its English
// words, which tools and version control read.

#include "diff/scriptfacts.h"

#include <string>

namespace diffwords {

// How the thing is named: "节点 F3", "连线 F1 -> F2", "知识库分类 C1", "知识库问题 P1",
// "意图分类 …", "全局配置", "大模型配置", "意向规则", "同义词组", "设置 <key>" for another
// top-level section, "文档" for the document's own members.
std::string entityTitle(scriptfacts::Section section, const std::string &key,
                        const std::string &source, const std::string &target);

} // namespace diffwords
