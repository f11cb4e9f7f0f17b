// Answering a stored message: Reply, Reply to All, Forward and Forward as
// Attachment open an editor already filled in from the message file.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "mailedit.h"

enum ANSWER { ANSWER_REPLY, ANSWER_REPLYALL, ANSWER_FORWARD, ANSWER_FORWARDATTACHED };

// The answer a Mail menu command asks for; FALSE for any other command.
BOOL AnswerOfCommand(UINT uCommand, ANSWER* panswer);

// What the editor starts with for an answer to the message file pszPath:
// To, Cc and Subject, the threading headers, the text with the caret's
// place, and for a forward the attachment (a part of the message, or the
// message whole, written into the draft's folder of files, which names
// the draft). *pvLeftOut gets the names of the attachments that a Forward
// could not take. FALSE when the message cannot be read.
BOOL MakeAnswer(LPCSTR pszPath, ANSWER answer, EDITORPRESET* ppreset, std::vector<std::string>* pvLeftOut);

// Opens the editor of an answer to the message file in the messages
// directory; a message that cannot be read is reported in a box owned by
// hwndOwner. The editor's window, or null.
HWND AnswerStoredMessage(HWND hwndOwner, UINT uCommand, LPCSTR pszFileName);
