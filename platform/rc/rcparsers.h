// The resource-type parsers behind the table of rcparse.h, and what they share.
#pragma once
#include <string>

#include "rcparse.h"

namespace rc {

bool ParseMenu(Lexer& lx, Output& out, const std::string& name, long id, std::string* error);
bool ParseDialog(Lexer& lx, Output& out, const std::string& name, long id, std::string* error);
bool ParseDialogEx(Lexer& lx, Output& out, const std::string& name, long id, std::string* error);
bool ParseAccelerators(Lexer& lx, Output& out, const std::string& name, long id, std::string* error);
bool ParseIcon(Lexer& lx, Output& out, const std::string& name, long id, std::string* error);
bool ParseManifest(Lexer& lx, Output& out, const std::string& name, long id, std::string* error);

// Adds one resource of the given type with these bytes to the output.
void Emit(Output& out, int type, const std::string& stem, const std::string& name, long id, const std::string& bytes);
// "file:line: what" for the token.
std::string Where(const Token& t, const std::string& what);
// A style: terms joined by |, each optionally preceded by NOT (which clears
// its bits from what came before); starts from the defaults.
bool ParseStyle(Lexer& lx, long defaults, long* style, std::string* error);
// Skips options such as DISCARDABLE, MOVEABLE, PRELOAD before a block or values.
void SkipMemoryOptions(Lexer& lx);
bool ExpectBegin(Lexer& lx, std::string* error);
bool AtBlockEnd(Lexer& lx);  // consumes END or }
bool ExpectComma(Lexer& lx, std::string* error);
bool ExpectString(Lexer& lx, std::string* text, std::string* error);

}  // namespace rc
