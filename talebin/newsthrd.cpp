// Threads of a group's articles.
#include "newsthrd.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "newssumm.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "Re:", "RE :", "Re[2]:" and "Re^2:" at the start of s, with the blanks
// after it; 0 when there is none.
size_t ReplyPrefix(std::string_view s) {
    if (s.size() < 3 || Lower(s[0]) != 'r' || Lower(s[1]) != 'e') return 0;
    size_t i = 2;
    if (s[i] == '[' || s[i] == '^') {
        size_t j = i + 1;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        if (j == i + 1) return 0;
        if (s[i] == '[') {
            if (j >= s.size() || s[j] != ']') return 0;
            ++j;
        }
        i = j;
    }
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i >= s.size() || s[i] != ':') return 0;
    ++i;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return i;
}

// The message ids of a References field, well-formed ones only
// ("<left@right>" without blanks); anything else in it is skipped.
void ReferencedIds(const char* pszReferences, std::vector<std::string_view>* pIds) {
    pIds->clear();
    if (!pszReferences) return;
    std::string_view s(pszReferences);
    size_t i = 0;
    while ((i = s.find('<', i)) != std::string_view::npos) {
        size_t j = i + 1;
        bool bAt = false;
        for (; j < s.size() && s[j] != '>' && s[j] != '<' && !IsBlank(s[j]); ++j)
            if (s[j] == '@') bAt = true;
        if (j < s.size() && s[j] == '>' && bAt && j > i + 2) pIds->push_back(s.substr(i, j - i + 1));
        i = j;
    }
}

struct NODE {
    int iParent = -1;
    std::vector<int> children;
    long lNewest = 0;  // of the subtree
};

// A parent chain that comes back to where it began (References that point
// at each other) is cut where it was found.
void BreakCycles(std::vector<NODE>& nodes) {
    std::vector<char> state(nodes.size(), 0);  // 0 new, 1 on the walk, 2 done
    std::vector<int> walk;
    for (size_t i = 0; i < nodes.size(); ++i) {
        int cur = static_cast<int>(i);
        walk.clear();
        while (cur >= 0 && state[static_cast<size_t>(cur)] == 0) {
            state[static_cast<size_t>(cur)] = 1;
            walk.push_back(cur);
            cur = nodes[static_cast<size_t>(cur)].iParent;
        }
        if (cur >= 0 && state[static_cast<size_t>(cur)] == 1) nodes[static_cast<size_t>(cur)].iParent = -1;
        for (int w : walk) state[static_cast<size_t>(w)] = 2;
    }
}

}  // namespace

std::string ThreadSubject(const char* pszSubject, bool* pbReply) {
    std::string_view s(pszSubject ? pszSubject : "");
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    *pbReply = false;
    while (size_t n = ReplyPrefix(s)) {
        s.remove_prefix(n);
        *pbReply = true;
    }
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    std::string out;
    out.reserve(s.size());
    for (char c : s) out += Lower(c);
    return out;
}

std::vector<THREADLINE> BuildThreads(const std::vector<SUMMARYINFO*>& articles) {
    const size_t n = articles.size();
    std::vector<NODE> nodes(n);
    std::unordered_map<std::string_view, int> byId;
    byId.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (const char* pszId = articles[i]->pszMessageID; pszId && *pszId) byId.emplace(pszId, static_cast<int>(i));

    // The parent: the last of the References that is here (and not the
    // article itself).
    std::vector<std::string_view> ids;
    std::vector<bool> bReply(n, false);
    for (size_t i = 0; i < n; ++i) {
        ReferencedIds(articles[i]->pszReferences, &ids);
        bReply[i] = !ids.empty();
        for (size_t r = ids.size(); r-- > 0;) {
            auto it = byId.find(ids[r]);
            if (it != byId.end() && it->second != static_cast<int>(i)) {
                nodes[i].iParent = it->second;
                break;
            }
        }
    }
    BreakCycles(nodes);

    // An answer whose parents are all missing joins the first thread of its
    // subject: a thread begun by an article that answers nothing if there
    // is one, else the first such answer. Two articles that answer nothing
    // begin two threads, whatever their subjects.
    std::vector<std::string> subjects(n);
    std::unordered_map<std::string, int> rootOf;
    for (size_t i = 0; i < n; ++i) {
        if (nodes[i].iParent >= 0) continue;
        bool bRe = false;
        subjects[i] = ThreadSubject(articles[i]->pszSubject, &bRe);
        bReply[i] = bReply[i] || bRe;
        if (!bReply[i] && !subjects[i].empty()) rootOf.emplace(subjects[i], static_cast<int>(i));
    }
    for (size_t i = 0; i < n; ++i) {
        if (nodes[i].iParent >= 0 || !bReply[i] || subjects[i].empty()) continue;
        auto [it, bNew] = rootOf.emplace(subjects[i], static_cast<int>(i));
        if (!bNew && it->second != static_cast<int>(i)) nodes[i].iParent = it->second;
    }

    // Children in the order of their numbers; the newest of each subtree,
    // children before parents.
    for (size_t i = 0; i < n; ++i) {
        nodes[i].lNewest = articles[i]->lArticleNum;
        if (nodes[i].iParent >= 0) nodes[static_cast<size_t>(nodes[i].iParent)].children.push_back(static_cast<int>(i));
    }
    auto byNumber = [&](int a, int b) {
        return articles[static_cast<size_t>(a)]->lArticleNum < articles[static_cast<size_t>(b)]->lArticleNum;
    };
    std::vector<int> roots, order;
    order.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        std::sort(nodes[i].children.begin(), nodes[i].children.end(), byNumber);
        if (nodes[i].iParent < 0) roots.push_back(static_cast<int>(i));
    }
    // Parents come before children in a walk from the roots; its reverse
    // gives every child's newest before its parent's.
    std::vector<int> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        int cur = stack.back();
        stack.pop_back();
        order.push_back(cur);
        const std::vector<int>& c = nodes[static_cast<size_t>(cur)].children;
        stack.insert(stack.end(), c.rbegin(), c.rend());
    }
    for (size_t k = order.size(); k-- > 0;) {
        const NODE& node = nodes[static_cast<size_t>(order[k])];
        if (node.iParent >= 0) {
            long& lNewest = nodes[static_cast<size_t>(node.iParent)].lNewest;
            lNewest = std::max(lNewest, node.lNewest);
        }
    }
    std::stable_sort(roots.begin(), roots.end(), [&](int a, int b) {
        return nodes[static_cast<size_t>(a)].lNewest < nodes[static_cast<size_t>(b)].lNewest;
    });

    std::vector<THREADLINE> lines;
    lines.reserve(n);
    std::vector<std::pair<int, int>> walk;  // node, depth
    for (size_t t = 0; t < roots.size(); ++t) {
        walk.assign(1, {roots[t], 0});
        while (!walk.empty()) {
            auto [cur, iDepth] = walk.back();
            walk.pop_back();
            lines.push_back({articles[static_cast<size_t>(cur)], iDepth, static_cast<int>(t)});
            const std::vector<int>& c = nodes[static_cast<size_t>(cur)].children;
            for (size_t k = c.size(); k-- > 0;) walk.push_back({c[k], iDepth + 1});
        }
    }
    return lines;
}

std::vector<THREADLINE> ServerOrder(const std::vector<THREADLINE>& threaded) {
    std::vector<THREADLINE> lines = threaded;
    for (THREADLINE& line : lines) line.iDepth = 0;
    std::stable_sort(lines.begin(), lines.end(),
                     [](const THREADLINE& a, const THREADLINE& b) { return a.psi->lArticleNum < b.psi->lArticleNum; });
    return lines;
}
