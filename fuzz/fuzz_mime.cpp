// Fuzz target for the MIME parser: the input is written to a message file,
// parsed, and every leaf is read line by line, then decoded as the viewer
// reads it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cbase64.h"
#include "cmime.h"
#include "bodypart.h"

namespace {

// A plain array: the removal at exit runs after the statics are gone.
char sg_szPath[4096];

const char* MessagePath() {
    if (sg_szPath[0] == '\0') {
        const char* pszTmp = std::getenv("TMPDIR");
        std::snprintf(sg_szPath, sizeof sg_szPath, "%s/fuzz_mime.XXXXXX", pszTmp && *pszTmp ? pszTmp : "/tmp");
        int fd = mkstemp(sg_szPath);
        if (fd < 0) std::abort();
        close(fd);
        std::atexit([] { std::remove(sg_szPath); });
    }
    return sg_szPath;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(MessagePath(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    CMIMEMsg msg;
    if (!msg.Parse(MessagePath())) return 0;
    char szLine[64];
    size_t nTotal = 0;
    for (CMIMEBodyPart* pPart = msg.FirstPart(); pPart; pPart = msg.NextPart()) {
        if (!pPart->Type() || !pPart->SubType() || !pPart->Encoding()) __builtin_trap();
        for (CMIMEParamTuple* p = pPart->FirstParam(); p; p = pPart->NextParam())
            if (!p->Param() || !p->Value()) __builtin_trap();
        if (!pPart->Open()) continue;
        bool bEndedInCR = false;
        for (int n = pPart->FirstLine(szLine, sizeof szLine); n >= 0; n = pPart->NextLine(szLine, sizeof szLine)) {
            if (n > static_cast<int>(sizeof szLine) - 1) __builtin_trap();
            // A CR LF is never split between two pieces.
            if (bEndedInCR && n > 0 && szLine[0] == '\n') __builtin_trap();
            bEndedInCR = n >= 2 && szLine[n - 1] == '\r';
            nTotal += static_cast<size_t>(n);
        }
        if (nTotal > size) __builtin_trap();  // the leaves never overlap
        CBase64Dec dec;
        CBodyPartReader reader(pPart, &dec);
        const char* pszText;
        int n;
        BOOL bHeader;
        while (reader.Next(&pszText, &n, &bHeader))
            if (n < 0 || n > 1002 || pszText[n] != '\0') __builtin_trap();
        pPart->Close();
    }
    return 0;
}
