#pragma once

#include "DisplayEngine/Core/EngineStorage.h"
#include "Orvella/Model/AppLog.h"
#include "Orvella/Model/Branding/BrandProfile.h"
#include "Platform/Scheduler.h"
#include "Platform/StorageLocations.h"
#include "support/TestSupport.h"

#include <sstream>
#include <string>
#include <vector>

namespace model_testing {

// A storage folder of its own for each test, and the profile and engine names put back after.
class StorageFixture {
public:
    StorageFixture()
    {
        platform::StorageLocations::setCurrent(std::make_shared<platform::FixedStorageLocations>(m_root.path()));
        // Dated by whichever clock the test has put in place when it logs.
        orvella::AppLog::keepIn(storageFolder() / orvella::AppLog::fileName, std::make_shared<platform::QtScheduler>());
    }
    ~StorageFixture()
    {
        orvella::AppLog::keepIn({}, nullptr);
    }
    std::filesystem::path storageFolder() const { return m_root.path() / "data" / "Orvella"; }
    // The main program's storage folder as its start-up names it, here.
    engine::EngineStorage engineStorage() const
    {
        return {platform::FixedStorageLocations(m_root.path()), "Orvella"};
    }
    std::filesystem::path root() const { return m_root.path(); }

    // The messages of "shell.log", without their times.
    std::vector<std::string> logMessages() const
    {
        std::vector<std::string> messages;
        std::error_code error;
        if (!std::filesystem::exists(storageFolder() / orvella::AppLog::fileName, error))
            return messages;
        std::istringstream lines(testing_support::readFile(storageFolder() / orvella::AppLog::fileName));
        for (std::string line; std::getline(lines, line);)
            messages.push_back(line.size() > 21 ? line.substr(21) : line);
        return messages;
    }

private:
    testing_support::TempDir m_root;
};

} // namespace model_testing
