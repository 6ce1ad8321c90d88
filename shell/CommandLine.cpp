#include "shell/CommandLine.h"

#include "protocol/Protocol.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

namespace {

constexpr char kEightBitMarker[] = "IDMM";
constexpr size_t kEightBitTermLimit = 39;

// The 8-bit term behind the marker, up to its first zero byte; the UTF-16
// buffer's terminator ends it at the latest.
StartRequest EightBitTerm(const char* bytes)
{
    size_t length = 0;
    while (length < kEightBitTermLimit && bytes[length])
        ++length;
    StartRequest request{StartKind::Search, {}};
    if (length == 0)
        return request;
    const int wide = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), nullptr, 0);
    if (wide <= 0)
        return {StartKind::Plain, {}};  // a term that cannot be converted counts as none
    request.term.resize(static_cast<size_t>(wide));
    MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), request.term.data(), wide);
    return request;
}

}  // namespace

StartRequest ReadCommandLine(const wchar_t* commandLine)
{
    if (!commandLine || !*commandLine)
        return {};
    const char* bytes = reinterpret_cast<const char*>(commandLine);
    // Two UTF-16 units hold the marker's four bytes; the first being non-zero,
    // the second is within the buffer.
    if (commandLine[1] != 0 && std::memcmp(bytes, kEightBitMarker, 4) == 0)
        return EightBitTerm(bytes + 4);
    if (std::wcscmp(commandLine, kHiddenSwitch) == 0)
        return {StartKind::Hidden, {}};
    if (std::wcscmp(commandLine, kQuitSwitch) == 0)
        return {StartKind::Quit, {}};
    return {StartKind::Search, commandLine};
}
