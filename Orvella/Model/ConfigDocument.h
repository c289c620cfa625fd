#pragma once

#include "Orvella/Model/ConfigStore.h"

namespace orvella {

// The user's configuration as the control window's models edit it, and the file it goes to:
// the library, the wall session and the main model all change this one copy, so none saves
// over another's choice. Main thread only.
class ConfigDocument {
public:
    explicit ConfigDocument(ConfigStoring& store) : m_store(store), m_config(store.load()) {}

    const ShellConfig& config() const { return m_config; }
    ShellConfig& edit() { return m_config; }
    void save()
    {
        // The update row records a dismissed version straight into the file; never write over it.
        m_config.dismissedUpdateVersion = m_store.load().dismissedUpdateVersion;
        m_store.save(m_config);
    }

private:
    ConfigStoring& m_store;
    ShellConfig m_config;
};

} // namespace orvella
