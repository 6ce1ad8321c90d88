#include "testing/GuardedBytes.h"

#include <windows.h>

#include <cstring>

GuardedBytes::GuardedBytes(std::span<const uint8_t> bytes)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    const size_t committed = (bytes.size() + page - 1) / page * page + page;
    reservation_ = VirtualAlloc(nullptr, committed + page, MEM_RESERVE, PAGE_NOACCESS);
    VirtualAlloc(reservation_, committed, MEM_COMMIT, PAGE_READWRITE);
    uint8_t* end = static_cast<uint8_t*>(reservation_) + committed;
    if (!bytes.empty())
        std::memcpy(end - bytes.size(), bytes.data(), bytes.size());
    bytes_ = {end - bytes.size(), bytes.size()};
}

GuardedBytes::~GuardedBytes()
{
    VirtualFree(reservation_, 0, MEM_RELEASE);
}
