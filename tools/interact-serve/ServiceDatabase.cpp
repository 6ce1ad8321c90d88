/*
 * Maps a database file read-only, checks it, and serves item names and monograph texts from it to
 * concurrent requests. Load does the one-time work in order: map, check, build the view, then
 * convert the item names to UTF-8. Monograph texts are converted later, on first request, under
 * one flag per monograph. The mapping belongs to the object, so it must outlive the view and is
 * released by the destructor.
 */
#include "tools/interact-serve/ServiceDatabase.h"

#include "database/Dates.h"
#include "htmlview/HtmlMarkdown.h"
#include "tools/formats/Escaping.h"
#include "protocol/Windows1252.h"
#include "tools/dbwriter/DatabaseWriter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <filesystem>

std::shared_ptr<const ServiceDatabase> ServiceDatabase::Load(const std::string& path, std::string& error)
{
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        error = "cannot open the database " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    // An empty file is refused here because mmap fails for a length of zero.
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) {
        error = "the database " + path + " is not a file with bytes in it";
        close(file);
        return nullptr;
    }
    std::shared_ptr<ServiceDatabase> database(new ServiceDatabase);
    database->size_ = static_cast<size_t>(status.st_size);
    void* mapping = mmap(nullptr, database->size_, PROT_READ, MAP_PRIVATE, file, 0);
    // The mapping stays valid after its descriptor is closed, so no descriptor is held for the
    // object's lifetime.
    close(file);
    if (mapping == MAP_FAILED) {
        error = "cannot map the database " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    // Stored before the check, so that returning null for a damaged file unmaps it through the
    // destructor. After MAP_FAILED the member is still null and nothing is unmapped.
    database->mapping_ = mapping;
    const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(mapping), database->size_);
    const std::vector<std::string> faults = CheckDatabase(bytes);
    if (!faults.empty()) {
        error = "the database " + path + " is damaged: " + faults.front();
        return nullptr;
    }
    database->view_ = DatabaseView(bytes);
    database->label_ = "interact, " + std::filesystem::path(path).filename().string() + ", updated " +
                       FormatDate(database->view_.DatabaseUpdateDay());
    database->labelJson_ = JsonQuoted(database->label_);
    const uint32_t count = database->view_.ItemCount();
    database->itemNames_.reserve(count);
    for (uint32_t item = 0; item < count; ++item) {
        const char* name = database->view_.ItemNameBytes(item);
        database->itemNames_.push_back(Windows1252ToUtf8(name ? name : ""));
    }
    // Room for every monograph's card text; a count beyond any real file's is not honoured.
    const uint32_t monographs = std::min<uint32_t>(database->view_.Header()->monographCount, 1u << 22);
    database->monographs_.resize(monographs);
    // An array rather than a vector, since a once_flag can be neither copied nor moved.
    database->monographsMade_ = std::make_unique<std::once_flag[]>(monographs);
    return database;
}

namespace {

ServiceDatabase::CardMonograph MakeCardMonograph(const DatabaseView& view, uint32_t monograph)
{
    ServiceDatabase::CardMonograph card;
    std::string detail;
    if (const char* text = view.MonographTextBytes(monograph)) {
        const std::wstring html = Windows1252ToWide(text);
        card.title = HtmlHeadingTitle(html);
        detail = HtmlToMarkdown(html);
    }
    if (card.title.empty())
        card.title = "Monograph " + std::to_string(monograph);
    card.detailJson = JsonQuoted(detail);
    return card;
}

}  // namespace

// The vector is never resized after Load, so a returned reference lasts as long as the database. A
// number past its end is converted anew on each call into a per-thread slot, and that reference
// holds only until the same thread's next such call.
const ServiceDatabase::CardMonograph& ServiceDatabase::Monograph(uint32_t monograph) const
{
    if (monograph >= monographs_.size()) {
        thread_local CardMonograph beyond;
        beyond = MakeCardMonograph(view_, monograph);
        return beyond;
    }
    std::call_once(monographsMade_[monograph],
                   [&] { monographs_[monograph] = MakeCardMonograph(view_, monograph); });
    return monographs_[monograph];
}

ServiceDatabase::~ServiceDatabase()
{
    if (mapping_)
        munmap(mapping_, size_);
}
