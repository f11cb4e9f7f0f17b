// Stand-in for the class library's string list (see csocket.h).
#pragma once
#include <cstring>
#include <string>
#include <vector>

class CStringList {
public:
    void Add(const char* psz) { m_items.push_back(psz); }
    char* First() { m_i = 0; return Next(); }
    char* Next() { return m_i < m_items.size() ? m_items[m_i++].data() : nullptr; }
    std::vector<std::string> m_items;
    size_t m_i = 0;
};
