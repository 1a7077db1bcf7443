#include "lint/scriptreplace.h"

#include "lint/scriptrules.h"
#include "model/argumentfields.h"
#include "model/flowdoc.h"
#include "model/json.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace {

// The prompt lists a node may carry; their entries are texts to speak or voice file names.
const char *const kNodePromptLists[] = {
    "playbacks",   "replaybacks",     "thirdplaybacks",   "fourplaybacks",
    "kbplaybacks", "returnplaybacks", "timeoutplaybacks", "mismatchplaybacks",
};
// Free texts of a node.
const char *const kNodeTexts[] = {"description", "potential_text", "largemodel_prompt"};
// The hot words of a play node's recogniser are the one argument field that holds the script's
// own words (a product or company name); the other fields are settings.
constexpr int kHotWordField = 9;

// The pattern and replacement of the options, applied to one text at a time.
class Replacer
{
public:
    explicit Replacer(const ScriptReplaceOptions &options)
    {
        if (options.pattern.empty()) {
            m_error = "查找内容为空";
            return;
        }
        // A literal takes no character classes, so it does without UCP; caseless matching under
        // UTF still folds every letter, not just the Latin ones.
        uint32_t flags = PCRE2_UTF | (options.regex ? PCRE2_UCP : PCRE2_LITERAL);
        if (!options.caseSensitive)
            flags |= PCRE2_CASELESS;
        int code = 0;
        PCRE2_SIZE offset = 0;
        m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(options.pattern.data()),
                               options.pattern.size(), flags, &code, &offset, nullptr);
        if (m_code == nullptr) {
            m_error = "正则表达式无效：" + message(code);
            return;
        }
        // A plain replacement is taken as it stands; substitution reads '$' as the start of a
        // group reference, so it is doubled.
        if (options.regex) {
            m_replacement = options.replacement;
        } else {
            for (char c : options.replacement) {
                if (c == '$')
                    m_replacement += '$';
                m_replacement += c;
            }
        }
        m_data = pcre2_match_data_create_from_pattern(m_code, nullptr);
        m_context = pcre2_match_context_create(nullptr);
        if (m_data == nullptr || m_context == nullptr) {
            m_error = "内存不足";
            return;
        }
        // As the checks do: a pattern that backtracks without end gives up instead of hanging.
        pcre2_set_match_limit(m_context, 1000000);
        pcre2_set_depth_limit(m_context, 10000);
    }
    ~Replacer()
    {
        pcre2_match_data_free(m_data);
        pcre2_match_context_free(m_context);
        pcre2_code_free(m_code);
    }
    Replacer(const Replacer &) = delete;
    Replacer &operator=(const Replacer &) = delete;

    const std::string &error() const { return m_error; }

    // Whether text changes; *out gets the new text. A text that is no UTF-8, or that reaches
    // the step limit, stays as it is. A replacement the pattern cannot fill (a group it does not
    // have) sets error().
    bool apply(const std::string &text, std::string *out)
    {
        if (!m_error.empty())
            return false;
        const uint32_t options = PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH;
        std::string buffer(text.size() + m_replacement.size() + 16, '\0');
        for (int attempt = 0; attempt < 2; ++attempt) {
            PCRE2_SIZE size = buffer.size();
            const int rc = pcre2_substitute(
                m_code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, options, m_data,
                m_context, reinterpret_cast<PCRE2_SPTR>(m_replacement.data()), m_replacement.size(),
                reinterpret_cast<PCRE2_UCHAR *>(&buffer[0]), &size);
            if (rc == PCRE2_ERROR_NOMEMORY) {
                buffer.assign(size, '\0');
                continue;
            }
            if (rc < 0) {
                if (isSubstitutionError(rc))
                    m_error = "替换内容无效：" + message(rc);
                return false;
            }
            if (rc == 0)
                return false;
            buffer.resize(size);
            if (buffer == text)
                return false;
            *out = std::move(buffer);
            return true;
        }
        return false;
    }

private:
    static std::string message(int code)
    {
        PCRE2_UCHAR buf[256];
        if (pcre2_get_error_message(code, buf, sizeof buf) < 0)
            return "?";
        return reinterpret_cast<const char *>(buf);
    }
    // The errors of the replacement text itself, as opposed to a subject that cannot be matched.
    static bool isSubstitutionError(int rc)
    {
        return rc == PCRE2_ERROR_NOSUBSTRING || rc == PCRE2_ERROR_BADREPLACEMENT
               || rc == PCRE2_ERROR_BADREPESCAPE || rc == PCRE2_ERROR_REPMISSINGBRACE
               || rc == PCRE2_ERROR_BADSUBSTITUTION || rc == PCRE2_ERROR_UNSET;
    }

    pcre2_code *m_code = nullptr;
    pcre2_match_data *m_data = nullptr;
    pcre2_match_context *m_context = nullptr;
    std::string m_replacement;
    std::string m_error;
};

// What the entries of a list are, for the scope they belong to.
enum class ListKind {
    Texts,     // every entry is a text
    Keywords,  // texts, apart from synonym group references
    Condition, // texts, apart from synonym group references and "ANY"
    Prompts,   // texts or voice file names
};

class Finder
{
public:
    Finder(Replacer &replacer, unsigned scopes, std::vector<ReplaceMatch> *out)
        : m_replacer(replacer), m_scopes(scopes), m_out(out)
    {
    }

    // Where the values found next belong.
    void element(LintPlace place, std::string id, std::string target, DocPath path)
    {
        m_place = place;
        m_id = std::move(id);
        m_target = std::move(target);
        m_path = std::move(path);
    }

    void text(const JsonObject *obj, const char *member, unsigned scope,
              const char *field = nullptr)
    {
        if ((m_scopes & scope) == 0)
            return;
        if (const char *s = jo_get_string(obj, member))
            offer(member, field ? field : member, ReplaceMatch::Whole, -1, scope, s);
    }

    // A list as the editor writes it (an array of strings) or as a hand-written file may hold it
    // (a single string); entries of other kinds are no text and stay.
    void list(const JsonObject *obj, const char *member, ListKind kind, unsigned textScope,
              const char *field = nullptr)
    {
        const JsonValue *v = jo_get_value(obj, member);
        const std::string name = field ? field : member;
        if (const char *s = jv_string(v)) {
            if (const unsigned scope = entryScope(s, kind, textScope))
                offer(member, name, ReplaceMatch::Whole, -1, scope, s);
            return;
        }
        const JsonArray *items = jv_array(v);
        for (uint32_t i = 0; i < ja_count(items); ++i) {
            const char *s = jv_string(ja_value_at(items, i));
            if (s == nullptr)
                continue;
            if (const unsigned scope = entryScope(s, kind, textScope))
                offer(member, name + "[" + std::to_string(i) + "]", ReplaceMatch::Item, int(i),
                      scope, s);
        }
    }

    void argumentField(const JsonObject *node, int index, int fieldCount, unsigned scope)
    {
        if ((m_scopes & scope) == 0)
            return;
        const char *arg = jo_get_string(node, "argument");
        if (arg == nullptr)
            return;
        const std::vector<std::string> fields =
            splitArgumentFields(arg, std::strlen(arg), fieldCount);
        if (index < int(fields.size()))
            offer("argument", "argument[" + std::to_string(index) + "]", ReplaceMatch::Argument,
                  index, scope, fields[size_t(index)]);
    }

private:
    unsigned entryScope(const std::string &entry, ListKind kind, unsigned textScope) const
    {
        std::string group;
        if (kind != ListKind::Texts && kind != ListKind::Prompts && synonymReference(entry, &group))
            return 0;
        if (kind == ListKind::Condition && isAnyCondition(entry))
            return 0;
        const unsigned scope =
            kind == ListKind::Prompts && isVoiceFileEntry(entry) ? ReplaceInFiles : textScope;
        return (m_scopes & scope) != 0 ? scope : 0;
    }

    void offer(const char *member, std::string field, ReplaceMatch::Form form, int index,
               unsigned scope, const std::string &before)
    {
        std::string after;
        if (!m_replacer.apply(before, &after))
            return;
        ReplaceMatch m;
        m.place = m_place;
        m.id = m_id;
        m.target = m_target;
        m.field = std::move(field);
        m.path = m_path;
        m.member = member;
        m.form = form;
        m.index = index;
        m.scope = scope;
        m.before = before;
        m.after = std::move(after);
        m_out->push_back(std::move(m));
    }

    Replacer &m_replacer;
    unsigned m_scopes;
    std::vector<ReplaceMatch> *m_out; // not owned
    LintPlace m_place = LintPlace::Node;
    std::string m_id;
    std::string m_target;
    DocPath m_path;
};

void findInFlow(const JsonObject *flow, Finder &f)
{
    for (uint32_t i = 0; i < jo_count(flow); ++i) {
        const std::string id = jo_name_at(flow, i);
        const JsonObject *node = jv_object(jo_value_at(flow, i));
        if (node == nullptr)
            continue;
        f.element(LintPlace::Node, id, {}, {"flow", id});
        for (const char *member : kNodeTexts)
            f.text(node, member, ReplaceInFlow);
        f.list(node, "playbacks_text", ListKind::Texts, ReplaceInFlow);
        for (const char *member : kNodePromptLists)
            f.list(node, member, ListKind::Prompts, ReplaceInFlow);
        const NodeKind kind = nodeKindOf(jo_get_string(node, "action"));
        if (kind == NodeKind::Play)
            f.argumentField(node, kHotWordField, argumentFieldCountOf(kind), ReplaceInFlow);

        const JsonObject *links = nodeLinks(node);
        for (uint32_t k = 0; k < jo_count(links); ++k) {
            const std::string target = jo_name_at(links, k);
            const JsonObject *link = jv_object(jo_value_at(links, k));
            f.element(LintPlace::Link, id, target, {"flow", id, "subflow", target});
            f.text(link, "description", ReplaceInFlow);
            f.element(LintPlace::Link, id, target, {"flow", id, "subflow", target, "condition"});
            f.list(jo_get_object(link, "condition"), "text", ListKind::Condition, ReplaceInFlow,
                   "condition.text");
        }
    }
}

void findInKnowledgeBase(const JsonObject *root, Finder &f)
{
    const JsonObject *kb = jo_get_object(root, "kb");
    for (uint32_t i = 0; i < jo_count(kb); ++i) {
        const std::string id = jo_name_at(kb, i);
        const JsonObject *cls = jv_object(jo_value_at(kb, i));
        f.element(LintPlace::KbClass, id, {}, {"kb", id});
        f.text(cls, "name", ReplaceInKb);
        f.text(cls, "description", ReplaceInKb);
    }
    const JsonObject *prompts = jo_get_object(root, "prompt");
    for (uint32_t i = 0; i < jo_count(prompts); ++i) {
        const std::string id = jo_name_at(prompts, i);
        const JsonObject *p = jv_object(jo_value_at(prompts, i));
        f.element(LintPlace::KbPrompt, id, {}, {"prompt", id});
        f.text(p, "name", ReplaceInKb);
        // Older files spell the member "keyworks"; the editor reads that one when there is no
        // "keywords", and so does the replace.
        const char *keywords =
            jo_has(p, "keywords") || !jo_has(p, "keyworks") ? "keywords" : "keyworks";
        f.list(p, keywords, ListKind::Keywords, ReplaceInKb);
        f.list(p, "playbacks_text", ListKind::Texts, ReplaceInKb);
        f.list(p, "playbacks", ListKind::Prompts, ReplaceInKb);
    }
}

void findInSynonyms(const JsonObject *root, Finder &f)
{
    const JsonObject *groups = jo_get_object(root, "synonym");
    for (uint32_t i = 0; i < jo_count(groups); ++i) {
        const std::string name = jo_name_at(groups, i);
        f.element(LintPlace::Synonym, name, {}, {"synonym"});
        f.list(groups, name.c_str(), ListKind::Texts, ReplaceInSynonyms, "words");
    }
}

const JsonObject *objectAt(const JsonObject *root, const DocPath &path)
{
    const JsonObject *obj = root;
    for (const std::string &name : path)
        obj = jo_get_object(obj, name.c_str());
    return obj;
}

// The new value of one member, built aside from its present value and the matches on it; null
// when none of them still fits.
JsonValue *rewritten(const JsonObject *holder, const std::string &member,
                     const std::vector<const ReplaceMatch *> &matches)
{
    const JsonValue *now = jo_get_value(holder, member.c_str());
    const ReplaceMatch &first = *matches.front();
    switch (first.form) {
    case ReplaceMatch::Whole: {
        const char *s = jv_string(now);
        return s != nullptr && first.before == s ? jv_init_string(first.after.c_str()) : nullptr;
    }
    case ReplaceMatch::Item: {
        const JsonArray *items = jv_array(now);
        if (items == nullptr)
            return nullptr;
        std::map<uint32_t, const std::string *> changes;
        for (const ReplaceMatch *m : matches) {
            const char *s = jv_string(ja_value_at(items, uint32_t(m->index)));
            if (m->form == ReplaceMatch::Item && s != nullptr && m->before == s)
                changes[uint32_t(m->index)] = &m->after;
        }
        if (changes.empty())
            return nullptr;
        JsonValue *out = jv_init_array();
        for (uint32_t i = 0; out != nullptr && i < ja_count(items); ++i) {
            const auto it = changes.find(i);
            JsonValue *item = it != changes.end() ? jv_init_string(it->second->c_str())
                                                  : jv_copy(ja_value_at(items, i));
            if (ja_append_value(jv_array(out), item) != 0) {
                jv_free(item);
                jv_free(out);
                out = nullptr;
            }
        }
        return out;
    }
    case ReplaceMatch::Argument: {
        const char *arg = jv_string(now);
        const int count = argumentFieldCountOf(nodeKindOf(jo_get_string(holder, "action")));
        if (arg == nullptr || count == 0)
            return nullptr;
        std::vector<std::string> fields = splitArgumentFields(arg, std::strlen(arg), count);
        bool any = false;
        for (const ReplaceMatch *m : matches) {
            if (m->form != ReplaceMatch::Argument || m->index < 0 || m->index >= count
                || m->index >= int(fields.size()) || fields[size_t(m->index)] != m->before)
                continue;
            fields[size_t(m->index)] = m->after;
            any = true;
        }
        return any ? jv_init_string(composeArgumentFields(fields).c_str()) : nullptr;
    }
    }
    return nullptr;
}

} // namespace

bool parseReplaceScopes(const std::string &text, unsigned *scopes)
{
    unsigned out = 0;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string name = text.substr(start, comma - start);
        if (name == "flow")
            out |= ReplaceInFlow;
        else if (name == "kb")
            out |= ReplaceInKb;
        else if (name == "synonym")
            out |= ReplaceInSynonyms;
        else if (name == "files")
            out |= ReplaceInFiles;
        else if (name == "all")
            out |= ReplaceInFlow | ReplaceInKb | ReplaceInSynonyms | ReplaceInFiles;
        else
            return false;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    *scopes = out;
    return true;
}

std::string replaceElementText(const ReplaceMatch &m)
{
    LintFinding f;
    f.place = m.place;
    f.id = m.id;
    f.target = m.target;
    return lintPlaceText(f);
}

std::string replaceMatchLine(const ReplaceMatch &m)
{
    return replaceElementText(m) + " " + m.field + ": " + m.before + " -> " + m.after;
}

std::vector<ReplaceMatch> findReplacements(const JsonObject *root,
                                           const ScriptReplaceOptions &options, std::string *error)
{
    std::vector<ReplaceMatch> out;
    Replacer replacer(options);
    std::string why = replacer.error();
    if (why.empty() && root == nullptr)
        why = "不是流程文档";
    if (why.empty()) {
        Finder f(replacer, options.scopes, &out);
        findInFlow(flowSection(root), f);
        findInKnowledgeBase(root, f);
        findInSynonyms(root, f);
        why = replacer.error();
    }
    if (!why.empty())
        out.clear();
    if (error != nullptr)
        *error = why;
    return out;
}

void JsonValueFree::operator()(JsonValue *v) const
{
    jv_free(v);
}

std::vector<ReplaceWrite> replacementWrites(const JsonObject *root,
                                            const std::vector<ReplaceMatch> &matches)
{
    // Matches on one member go into one write, in the order the members first come; a replace
    // across a large knowledge base has as many members as matches, so they are looked up by key.
    std::vector<std::pair<const ReplaceMatch *, std::vector<const ReplaceMatch *>>> members;
    std::map<std::pair<DocPath, std::string>, size_t> index;
    for (const ReplaceMatch &m : matches) {
        const auto [it, added] = index.emplace(std::make_pair(m.path, m.member), members.size());
        if (added)
            members.push_back({&m, {&m}});
        else
            members[it->second].second.push_back(&m);
    }
    std::vector<ReplaceWrite> out;
    for (const auto &[first, group] : members) {
        const JsonObject *holder = objectAt(root, first->path);
        if (holder == nullptr)
            continue;
        if (JsonValue *v = rewritten(holder, first->member, group))
            out.push_back({first->path, first->member, JsonValueHolder(v)});
    }
    return out;
}
