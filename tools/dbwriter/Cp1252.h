// UTF-8 to and from Windows-1252, the code page in which the database texts are written.
#pragma once

#include <string>

// False, with the offending character in error, when text holds a character
// that Windows-1252 cannot hold (or a NUL, which would end the text).
bool Utf8ToCp1252(const std::string& text, std::string& out, std::string& error);
std::string Cp1252ToUtf8(const std::string& text);
