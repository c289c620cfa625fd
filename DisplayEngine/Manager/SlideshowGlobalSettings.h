#pragma once

#include "DisplayEngine/Core/MultiScreenTypes.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace platform {
class KeyValueStore;
}

namespace engine {

// The settings that concern every running slideshow together, kept in the program's key-value
// store under "slideshow.globalSettings.". Main thread only.
//
// Every change of a published value is stored at once, together with the other six; the
// multi-monitor tip flag is written alone and never read back, so each run of a program
// offers the tip at most once.
class SlideshowGlobalSettings final : public QObject {
    Q_OBJECT
public:
    enum class Field {
        controlScope,
        escBehavior,
        duplicateAvoidance,
        syncMode,
        phaseDelay,
        phaseDelayDivideEvenly,
        firstMonitorScreenID,
    };
    Q_ENUM(Field)

    static constexpr const char* keyPrefix = "slideshow.globalSettings.";
    static std::string key(const char* suffix) { return std::string(keyPrefix) + suffix; }
    // "duplicateAvoidance" read afresh from the store; true unless a Bool says otherwise.
    bool storedDuplicateAvoidance() const;

    // Loads from `store`, which outlives the settings, then writes the normalised values back
    // to it; every later change is written there too.
    explicit SlideshowGlobalSettings(platform::KeyValueStore& store);
    // Loads from `defaults`, then writes the normalised values to `store`.
    SlideshowGlobalSettings(const platform::KeyValueStore& defaults, platform::KeyValueStore& store);

    ControlScope controlScope() const { return m_controlScope; }
    EscBehavior escBehavior() const { return m_escBehavior; }
    bool duplicateAvoidance() const { return m_duplicateAvoidance; }
    bool hasShownMultiMonitorTip() const { return m_hasShownMultiMonitorTip; }
    SyncMode syncMode() const { return m_syncMode; }
    // Seconds; kept within the PhaseDelay bounds when loaded, taken as given by the setter.
    double phaseDelay() const { return m_phaseDelay; }
    bool phaseDelayDivideEvenly() const { return m_phaseDelayDivideEvenly; }
    // The display number of the screen whose slideshow leads every phased pass.
    std::optional<std::uint32_t> firstMonitorScreenID() const { return m_firstMonitorScreenID; }

    void setControlScope(ControlScope value);
    void setEscBehavior(EscBehavior value);
    void setDuplicateAvoidance(bool value);
    // Writes only its own key and publishes nothing.
    void setHasShownMultiMonitorTip(bool value);
    void setSyncMode(SyncMode value);
    void setPhaseDelay(double value);
    void setPhaseDelayDivideEvenly(bool value);
    void setFirstMonitorScreenID(std::optional<std::uint32_t> value);

    // Writes the seven persisted values; the first-monitor key is removed when unset.
    void save() const;
    void save(platform::KeyValueStore& store) const;
    void resetToDefaults();

signals:
    // A published value changed (its new value is in place).
    void changed(engine::SlideshowGlobalSettings::Field field);

private:
    void load(const platform::KeyValueStore& store);
    template <typename T>
    void assign(T& member, T value, Field field);

    platform::KeyValueStore& m_store;
    ControlScope m_controlScope = ControlScope::all;
    EscBehavior m_escBehavior = EscBehavior::stopAll;
    bool m_duplicateAvoidance = true;
    bool m_hasShownMultiMonitorTip = false;
    SyncMode m_syncMode = SyncMode::synchronized;
    double m_phaseDelay = PhaseDelay::defaultValue;
    bool m_phaseDelayDivideEvenly = false;
    std::optional<std::uint32_t> m_firstMonitorScreenID;
};

// Short labels and explanations shown beside the choices.
QString shortLabel(ControlScope scope);
QString explanation(SyncMode mode);
QString explanation(EscBehavior behavior);
// focusedOnly → all → mirrored → focusedOnly.
ControlScope nextScope(ControlScope scope);
// focusedOnly becomes all; any other scope becomes focusedOnly.
ControlScope toggledScope(ControlScope scope);

} // namespace engine
