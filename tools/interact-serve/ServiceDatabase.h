// A database file as the health records' service holds it: mapped read-only
// with a mapping of its own, checked before use, and shared by the requests
// that run while it is the service's. A new file replaces it whole; requests
// in flight keep the one they started with.
#pragma once

#include "database/DatabaseView.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ServiceDatabase {
public:
    // The file mapped and checked; null, with the reason in error, when it
    // cannot be opened or mapped, or when the check finds a fault.
    static std::shared_ptr<const ServiceDatabase> Load(const std::string& path, std::string& error);
    ~ServiceDatabase();
    ServiceDatabase(const ServiceDatabase&) = delete;
    ServiceDatabase& operator=(const ServiceDatabase&) = delete;

    const DatabaseView& View() const { return view_; }
    // What a card names as its source: the file's name and the database's update date.
    const std::string& Label() const { return label_; }
    const std::string& LabelJson() const { return labelJson_; }  // as a JSON string
    // The item's name in UTF-8.
    const std::string& ItemName(uint32_t item) const { return itemNames_[item]; }

    // A monograph as a card shows it: its title (its first heading, else
    // "Monograph N") and its text in Markdown as a JSON string. Made once,
    // when first asked for, by whichever request asks first.
    struct CardMonograph {
        std::string title;
        std::string detailJson;
    };
    const CardMonograph& Monograph(uint32_t monograph) const;

private:
    ServiceDatabase() = default;

    void* mapping_ = nullptr;
    size_t size_ = 0;
    DatabaseView view_;
    std::string label_;
    std::string labelJson_;
    std::vector<std::string> itemNames_;
    mutable std::vector<CardMonograph> monographs_;
    mutable std::unique_ptr<std::once_flag[]> monographsMade_;
};

// The database the service answers from, swapped whole by a reload.
class CurrentDatabase {
public:
    explicit CurrentDatabase(std::shared_ptr<const ServiceDatabase> database) : database_(std::move(database)) {}

    std::shared_ptr<const ServiceDatabase> Get() const
    {
        std::lock_guard lock(mutex_);
        return database_;
    }
    void Set(std::shared_ptr<const ServiceDatabase> database)
    {
        std::lock_guard lock(mutex_);
        database_ = std::move(database);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const ServiceDatabase> database_;
};
