#pragma once

#include "Platform/KeyValueStore.h"

#include <optional>
#include <string>

namespace testing_support {

// The preferences the running test has put in place, asked afresh at each read and write: for
// the objects a test program shares, as each test puts its own in place. Main thread only.
class InstalledPreferences final : public platform::KeyValueStore {
public:
    std::optional<nlohmann::json> value(const std::string& key) const override
    {
        return platform::KeyValueStore::standard().value(key);
    }
    void setValue(const std::string& key, nlohmann::json value) override
    {
        platform::KeyValueStore::standard().setValue(key, std::move(value));
    }
    void removeValue(const std::string& key) override { platform::KeyValueStore::standard().removeValue(key); }
};

} // namespace testing_support
