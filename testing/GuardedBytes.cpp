/*
 * Allocates whole readable pages followed by an inaccessible one and copies the input to the very
 * end of the readable part, through the Windows or the POSIX calls.
 */
#include "testing/GuardedBytes.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

size_t PageSize()
{
#ifdef _WIN32
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return system.dwPageSize;
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// Reserves size bytes readable and writable, then one inaccessible page.
void* ReserveWithGuard(size_t size, size_t page)
{
#ifdef _WIN32
    void* reservation = VirtualAlloc(nullptr, size + page, MEM_RESERVE, PAGE_NOACCESS);
    if (reservation)
        VirtualAlloc(reservation, size, MEM_COMMIT, PAGE_READWRITE);
    return reservation;
#else
    void* reservation = mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reservation == MAP_FAILED)
        return nullptr;
    mprotect(static_cast<uint8_t*>(reservation) + size, page, PROT_NONE);
    return reservation;
#endif
}

}  // namespace

GuardedBytes::GuardedBytes(std::span<const uint8_t> bytes)
{
    const size_t page = PageSize();
    // Rounds up to whole pages and adds one, so that empty input also gets a readable page. With
    // 4096-byte pages, 5000 bytes give 8192 + 4096 = 12288, and the copy starts at offset 7288.
    committed_ = (bytes.size() + page - 1) / page * page + page;
    reservation_ = ReserveWithGuard(committed_, page);
    // When the reservation fails, Bytes() stays empty.
    if (!reservation_)
        return;
    uint8_t* end = static_cast<uint8_t*>(reservation_) + committed_;
    if (!bytes.empty())
        std::memcpy(end - bytes.size(), bytes.data(), bytes.size());
    bytes_ = {end - bytes.size(), bytes.size()};
}

GuardedBytes::~GuardedBytes()
{
    if (!reservation_)
        return;
#ifdef _WIN32
    VirtualFree(reservation_, 0, MEM_RELEASE);
#else
    // munmap needs the full length, guard page included, while MEM_RELEASE takes 0 and frees the
    // whole reservation.
    munmap(reservation_, committed_ + PageSize());
#endif
}
