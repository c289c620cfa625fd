#pragma once

#include "support/ProcessSlots.h"
#include "DisplayEngine/Core/HostShell.h"
#include "DisplayEngine/Core/UndecodableMedia.h"

#include <memory>

namespace testing_support {

// The undecodable list the views and view models of a test program share, kept until the process
// ends as a program's is. A program's asks the host it started with; this one asks the host the
// running test has installed, as each test installs its own.
inline engine::UndecodableMedia& processUndecodable()
{
    struct InstalledHost final : engine::HostShell {
        bool isKioskMode() const override { return testing_support::ProcessSlots::hostShell()->isKioskMode(); }
    };
    static auto* media = new engine::UndecodableMedia(std::make_shared<InstalledHost>());
    return *media;
}

} // namespace testing_support
