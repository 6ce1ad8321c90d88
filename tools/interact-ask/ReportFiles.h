// The report's files: the database file read whole (its path beside the
// results: DatabaseBeside in protocol/ResultsFile.h), the page written whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes, std::string& error);
// Writes text to a file anew; a failed write leaves no file behind.
bool WriteWholeFile(const std::wstring& path, std::string_view text, std::string& error);
