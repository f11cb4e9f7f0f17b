// The call tracer: entry, exit and detail lines of traced operations on
// the debug output channel. Compiled into the 32-bit build only; a
// program turns it on by ORing the line flags into TraceSettings().m_uFlags.
#pragma once

#if !defined(WIN16)
#include <windows.h>

#include <string>

struct CTraceSettings {
    enum { TRACE_ENTRY = 0x04, TRACE_EXIT = 0x08, TRACE_DETAIL = 0x10 };
    unsigned int m_uFlags = 3;  // no line kind enabled until a program asks
    int m_iLevel = 0;
};

// One per process, created on first use.
inline CTraceSettings& TraceSettings() {
    static CTraceSettings s;
    return s;
}

class CTraceScope {
public:
    CTraceScope(const char* pszName, const char* pszFile, int iLine)
        : m_pszName(pszName), m_pszFile(pszFile), m_iLine(iLine) {
        CTraceSettings& ts = TraceSettings();
        if (ts.m_uFlags & CTraceSettings::TRACE_ENTRY) Write("Entering ");
        ++ts.m_iLevel;
    }
    ~CTraceScope() {
        CTraceSettings& ts = TraceSettings();
        --ts.m_iLevel;
        if (ts.m_uFlags & CTraceSettings::TRACE_EXIT) Write("Exiting ");
    }
    CTraceScope(const CTraceScope&) = delete;
    CTraceScope& operator=(const CTraceScope&) = delete;

    // A detail line at the current level, naming where it was written.
    static void Detail(const std::string& strText, const char* pszFile, int iLine) {
        if (!(TraceSettings().m_uFlags & CTraceSettings::TRACE_DETAIL)) return;
        std::string strLine = Indent() + strText + "\n : " + pszFile + "(" + std::to_string(iLine) + ")\n";
        OutputDebugString(strLine.c_str());
    }

    // A detail line that needs no place: the text says where it is from.
    static void Line(const std::string& strText) {
        if (TraceSettings().m_uFlags & CTraceSettings::TRACE_DETAIL) OutputDebugString((Indent() + strText + "\n").c_str());
    }

private:
    static std::string Indent() { return std::string(2 * static_cast<size_t>(TraceSettings().m_iLevel), ' '); }
    void Write(const char* pszWhat) const {
        std::string strLine = Indent() + pszWhat + m_pszName + " : " + m_pszFile + "(" + std::to_string(m_iLine) + ")\n";
        OutputDebugString(strLine.c_str());
    }

    const char* m_pszName;
    const char* m_pszFile;
    int m_iLine;
};

#define TRACE_CONCAT2(a, b) a##b
#define TRACE_CONCAT(a, b) TRACE_CONCAT2(a, b)
#define TRACE_SCOPE(name) CTraceScope TRACE_CONCAT(traceScope_, __LINE__)(name, __FILE__, __LINE__)
#define TRACE_DETAIL(text) CTraceScope::Detail(text, __FILE__, __LINE__)

#else

#define TRACE_SCOPE(name) ((void)0)
#define TRACE_DETAIL(text) ((void)0)

#endif
