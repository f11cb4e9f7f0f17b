// The owner side of CPOP3 and CSMTP for tests: counts the completion
// notices and keeps the last result.
#pragma once
#include "cpop3.h"
#include "csmtp.h"

struct Pop3Owner : CPOP3Callback {
    int iCalls = 0;
    CPOP3::RESULT result = CPOP3::RESULT_ABORT;
    void SMTPCallback(int, CPOP3::RESULT r) override {
        ++iCalls;
        result = r;
    }
};

struct SmtpOwner : CSMTPCallback {
    int iCalls = 0;
    CSMTP::RESULT result = CSMTP::RESULT_ABORT;
    void SMTPCallback(int, CSMTP::RESULT r) override {
        ++iCalls;
        result = r;
    }
};
