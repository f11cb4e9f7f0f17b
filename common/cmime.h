// The MIME message parser: a stored message file as a tree of body parts,
// each a byte range of the file plus what its headers say.
#pragma once
#include "cfilemap.h"
#include "clist.h"
#include "windows.h"

// One Content-Type parameter: its name as written and its value with quotes
// and escapes removed.
class CMIMEParamTuple {
public:
    CMIMEParamTuple();
    CMIMEParamTuple(LPCSTR pszParam, LPCSTR pszValue);
    CMIMEParamTuple(const CMIMEParamTuple& tuple);
    ~CMIMEParamTuple();
    CMIMEParamTuple& operator=(const CMIMEParamTuple& tuple);

    void Param(LPCSTR pszParam);
    void Value(LPCSTR pszValue);
    char* Param() const { return m_pszParam; }
    char* Value() const { return m_pszValue; }

private:
    char* m_pszParam;
    char* m_pszValue;
};

// The parameters of one Content-Type header, in the order written; the list
// owns copies of the tuples it is given.
class CMIMEParamList : public CList {
public:
    CMIMEParamList() {}
    int Compare(void* pvThing1, void* pvThing2) override;
    void DeleteData(void* pvThing) override;
    ~CMIMEParamList() override;

    void Add(CMIMEParamTuple* pTuple);
    void Insert(CMIMEParamTuple* pTuple);
    CMIMEParamTuple* First() { return static_cast<CMIMEParamTuple*>(CList::First()); }
    CMIMEParamTuple* Next() { return static_cast<CMIMEParamTuple*>(CList::Next()); }
};

class CMIMEBodyPart {
public:
    CMIMEBodyPart(CMIMEBodyPart* pParent, LPCSTR pszFilename, LONG lStart, LONG lEnd);
    ~CMIMEBodyPart();
    CMIMEBodyPart(const CMIMEBodyPart&) = delete;
    CMIMEBodyPart& operator=(const CMIMEBodyPart&) = delete;

    BOOL Open();
    int Close();
    BOOL Parse();

    char* Type() const { return m_pszType; }
    char* SubType() const { return m_pszSubType; }
    char* Encoding() const { return m_pszEncoding; }
    CMIMEParamTuple* FirstParam() { return m_pParamList->First(); }
    CMIMEParamTuple* NextParam() { return m_pParamList->Next(); }

    // A line of the part with its CR LF (the last one may have none), cut
    // into pieces of at most nLen - 1 bytes (one less where a piece would
    // end between a CR and its LF); the length, or -1 past the part's end.
    int FirstLine(char* pszLine, int nLen);
    int NextLine(char* pszLine, int nLen);

    // The part's window on its file: a save or a display of a large part
    // reads it in blocks this size, not a kilobyte at a time. (A 16-bit
    // read counts its bytes in 16 bits, and 0xffff stands for a failure.)
    enum { WINDOW_SIZE = sizeof(UINT) == 2 ? 0x8000 : 0x10000 };

    CMIMEBodyPart* Parent() const { return m_pParent; }
    CMIMEBodyPart* FirstChild() const { return m_pFirstChild; }
    CMIMEBodyPart* Sibling() const { return m_pSibling; }

private:
    BOOL ParseHeaders();
    char* GetNextHeader();
    BOOL HeaderCompare(LPCSTR pszHeader, LPCSTR pszHeaderName);
    BOOL ParseMIMEVersion(LPCSTR pszHeader);
    BOOL ParseContentType(LPCSTR pszHeader);
    BOOL ParseContentTransferEncoding(LPCSTR pszHeader);
    BOOL ParseMultipart();
    BOOL ShowAsText();
    LONG FindCRLF(LONG lLimit);
    LONG StringSearch(LPCSTR pszString);
    int Depth() const;
    void SetString(char*& pszField, LPCSTR pszValue);

    char* m_pszFilename;
    CFileMap m_filemap;
    char* m_pszType;
    char* m_pszSubType;
    CMIMEParamList* m_pParamList;
    char* m_pszEncoding;
    LONG m_lStart;
    LONG m_lEnd;
    LONG m_lCurrent;
    CMIMEBodyPart* m_pParent;
    CMIMEBodyPart* m_pFirstChild;
    CMIMEBodyPart* m_pSibling;
};

class CMIMEMsg {
public:
    CMIMEMsg();
    ~CMIMEMsg();
    CMIMEMsg(const CMIMEMsg&) = delete;
    CMIMEMsg& operator=(const CMIMEMsg&) = delete;

    BOOL Parse(LPCSTR pszFilename);
    // The leaves of the tree in document order.
    CMIMEBodyPart* FirstPart();
    CMIMEBodyPart* NextPart();
    CMIMEBodyPart* CurrentPart() const { return m_pCurrentPart; }

private:
    CMIMEBodyPart* m_pBodyParts;
    CMIMEBodyPart* m_pCurrentPart;
};
