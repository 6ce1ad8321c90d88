// Windows-1252, the code page of the database file's texts, to and from
// UTF-16 (the program) and UTF-8 (the tools' sources and tables). No Win32:
// the conversion is the same on every system, whatever its own code page.
//
// Every byte has a character: the five bytes that the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters
// of the same numbers, U+0081 and so on, both ways, as Windows' own
// conversion has them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What becomes of a character that Windows-1252 cannot hold.
enum class Unmappable {
    Fail,     // strict: the conversion fails (so does a NUL, which would end the text)
    BestFit,  // lenient: its look-alike where Windows' conversion has one (U+0100 'A' with macron as 'A'), else '?'
};

// One byte's character: what a caller converting into a buffer of its own uses.
wchar_t Windows1252Character(uint8_t byte);
std::wstring Windows1252ToWide(std::string_view bytes);
std::string Windows1252ToUtf8(std::string_view bytes);

// False, with out incomplete, only when strict and a character cannot be held.
// Each UTF-16 unit is one character: a surrogate pair gives two bytes "??" when lenient.
bool WideToWindows1252(std::wstring_view text, Unmappable unmappable, std::string& out);
// The same from UTF-8. False with the reason in error when the text is not
// UTF-8, or (strict) at the first character that cannot be held, which error names.
bool Utf8ToWindows1252(std::string_view text, Unmappable unmappable, std::string& out, std::string& error);
