// Uuencode and uudecode: line-driven state machines that ask the user for
// the file through the open-file and save-file dialogs.
#pragma once
#include <windows.h>
#include <commdlg.h>

// The name after the last directory separator of either kind, in place;
// "." and ".." leave nothing. A name from a message may offer a file name,
// never a place.
void BareFileName(char* pszName);

// Finds a uuencoded block among text lines and writes the decoded file
// where the user says.
class CUUDEC {
public:
    enum STATE { AWAIT_BEGIN = 0, DECODING = 1, AWAIT_END = 2, DONE = 3 };

    explicit CUUDEC(HWND hwnd);
    virtual ~CUUDEC();

    // One text line without its line end. 0: call again with the next line;
    // 1: a file error or malformed data; 2: finished; 3: cancelled.
    int DecodeLine(const char* pszLine);
    void Reset();

private:
    int AwaitBegin(const char* pszLine);
    int Decode(const char* pszLine);
    int AwaitEnd(const char* pszLine);
    void CloseFile();

    STATE m_state;
    HFILE m_hfile;
    int m_iMode;
    char m_szFullName[MAX_PATH];
    char m_szFileName[255];
    unsigned char m_uchDecode[64];
    OPENFILENAME m_ofn;
};

// Turns a file the user picks into uuencoded text lines.
class CUUENC {
public:
    enum STATE { BEGIN = 0, ENCODING = 1, END = 2, DONE = 3 };

    explicit CUUENC(HWND hwnd);
    virtual ~CUUENC();

    // Fills pszLine (nLength bytes) with the next line, without line end.
    // 0: a line; 2: the last line ("end"), and every call after it;
    // 1: a file error; 3: cancelled; 4: pszLine too small.
    int EncodeLine(char* pszLine, int nLength);
    void Reset();

private:
    int Begin(char* pszLine, int nLength);
    int Encode(char* pszLine, int nLength);
    int End(char* pszLine, int nLength);
    void CloseFile();

    STATE m_state;
    HFILE m_hfile;
    char m_szFullName[MAX_PATH];
    char m_szFileName[255];
    unsigned char m_uchBuffer[45];
    OPENFILENAME m_ofn;
};
