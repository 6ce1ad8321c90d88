// The report's files: the database file mapped (its path beside the results:
// DatabaseBeside in protocol/ResultsFile.h), the page written whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class MappedFile;

// Maps the database file; false, with the reason, when it cannot.
bool MapDatabaseFile(const std::wstring& path, MappedFile& file, std::string& error);
// Writes text to a file anew; a failed write leaves no file behind.
bool WriteWholeFile(const std::wstring& path, std::string_view text, std::string& error);
