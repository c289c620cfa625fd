/*
 * Keeps the settings shared by all slideshows in memory and mirrors them to a key-value store.
 * Construction loads each value, replaces what is missing or unreadable with a default, and writes
 * the result back, so the store then holds usable values. After that nearly every setter goes
 * through one helper that changes the member, emits the signal and saves the whole set; the
 * multi-monitor tip flag takes its own path. The free functions at the end supply display texts
 * and the steps from one scope to another.
 */
#include "DisplayEngine/Manager/SlideshowGlobalSettings.h"

#include "Platform/KeyValueStore.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {

// Missing text and text that names no enumerator both give the fallback, which the save after
// loading then writes over the unknown text.
template <typename E>
E enumValue(const platform::KeyValueStore& store, const char* suffix, E fallback)
{
    const auto text = store.stringValue(SlideshowGlobalSettings::key(suffix));
    if (!text)
        return fallback;
    return fromEnumText<E>(*text).value_or(fallback);
}

// A display number is any whole number from 0 to 2^32 - 1; anything else names no screen.
std::optional<std::uint32_t> displayNumber(const std::optional<nlohmann::json>& value)
{
    if (!value || !value->is_number())
        return std::nullopt;
    // Tested before the signed case, because the JSON library also counts unsigned numbers as
    // integers, and one of 2^63 or more would not fit the signed type. 4294967295 passes,
    // 4294967296 gives nothing.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        return number <= std::numeric_limits<std::uint32_t>::max() ? std::optional(static_cast<std::uint32_t>(number))
                                                                     : std::nullopt;
    }
    if (value->is_number_integer()) {
        const auto number = value->get<std::int64_t>();
        return number >= 0 && number <= std::numeric_limits<std::uint32_t>::max()
            ? std::optional(static_cast<std::uint32_t>(number))
            : std::nullopt;
    }
    // 7.0 gives 7, 7.5 gives nothing. The range test must precede the cast, which is undefined for
    // a double the target type cannot hold.
    const double number = value->get<double>();
    if (!std::isfinite(number) || number < 0 || number > std::numeric_limits<std::uint32_t>::max() ||
        std::trunc(number) != number)
        return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

} // namespace

// Asks the store on each call, not the member. As a change is signalled before it is saved, a slot
// called directly by that signal still gets the previous value here.
bool SlideshowGlobalSettings::storedDuplicateAvoidance() const
{
    return m_store.boolValue(key("duplicateAvoidance")).value_or(true);
}

SlideshowGlobalSettings::SlideshowGlobalSettings(platform::KeyValueStore& store) : m_store(store)
{
    load(m_store);
    save();
}

SlideshowGlobalSettings::SlideshowGlobalSettings(const platform::KeyValueStore& defaults,
                                                 platform::KeyValueStore& store)
    : m_store(store)
{
    // Reads from one store and writes to the other: what the target held under the saved keys is
    // replaced, and its first-monitor key is removed if the defaults have none.
    load(defaults);
    save();
}

void SlideshowGlobalSettings::load(const platform::KeyValueStore& store)
{
    m_controlScope = enumValue(store, "controlScope", ControlScope::all);
    m_escBehavior = enumValue(store, "escBehavior", EscBehavior::stopAll);
    m_duplicateAvoidance = store.boolValue(key("duplicateAvoidance")).value_or(true);
    m_hasShownMultiMonitorTip = false; // deliberately not read back
    m_syncMode = enumValue(store, "syncMode", SyncMode::synchronized);
    const auto delay = store.doubleValue(key("phaseDelay"));
    // NaN is sorted out first because clamp would return it unchanged; an infinite delay ends at
    // the nearer limit.
    m_phaseDelay = delay && !std::isnan(*delay) ? std::clamp(*delay, PhaseDelay::minimum, PhaseDelay::maximum)
                                                : PhaseDelay::defaultValue;
    m_phaseDelayDivideEvenly = store.boolValue(key("phaseDelayDivideEvenly")).value_or(false);
    m_firstMonitorScreenID = displayNumber(store.value(key("firstMonitorScreenID")));
}

void SlideshowGlobalSettings::save() const { save(m_store); }

void SlideshowGlobalSettings::save(platform::KeyValueStore& store) const
{
    store.setValue(key("controlScope"), std::string(enumText(m_controlScope)));
    store.setValue(key("escBehavior"), std::string(enumText(m_escBehavior)));
    store.setValue(key("duplicateAvoidance"), m_duplicateAvoidance);
    store.setValue(key("syncMode"), std::string(enumText(m_syncMode)));
    store.setValue(key("phaseDelay"), m_phaseDelay);
    store.setValue(key("phaseDelayDivideEvenly"), m_phaseDelayDivideEvenly);
    // A missing key stands for no choice. Leaving the old number in place would bring that screen
    // back on the next load.
    if (m_firstMonitorScreenID)
        store.setValue(key("firstMonitorScreenID"), *m_firstMonitorScreenID);
    else
        store.removeValue(key("firstMonitorScreenID"));
}

template <typename T>
void SlideshowGlobalSettings::assign(T& member, T value, Field field)
{
    // There is no test for an equal value, so setting the same one again still signals and saves.
    // The member changes first, so slots read the new value from it.
    member = std::move(value);
    emit changed(field);
    save();
}

void SlideshowGlobalSettings::setControlScope(ControlScope value) { assign(m_controlScope, value, Field::controlScope); }
void SlideshowGlobalSettings::setEscBehavior(EscBehavior value) { assign(m_escBehavior, value, Field::escBehavior); }
void SlideshowGlobalSettings::setDuplicateAvoidance(bool value) { assign(m_duplicateAvoidance, value, Field::duplicateAvoidance); }
void SlideshowGlobalSettings::setSyncMode(SyncMode value) { assign(m_syncMode, value, Field::syncMode); }
void SlideshowGlobalSettings::setPhaseDelay(double value) { assign(m_phaseDelay, value, Field::phaseDelay); }

void SlideshowGlobalSettings::setPhaseDelayDivideEvenly(bool value)
{
    assign(m_phaseDelayDivideEvenly, value, Field::phaseDelayDivideEvenly);
}

void SlideshowGlobalSettings::setFirstMonitorScreenID(std::optional<std::uint32_t> value)
{
    assign(m_firstMonitorScreenID, value, Field::firstMonitorScreenID);
}

void SlideshowGlobalSettings::setHasShownMultiMonitorTip(bool value)
{
    // Emits no signal and writes just this key, which the general save leaves out.
    m_hasShownMultiMonitorTip = value;
    m_store.setValue(key("hasShownMultiMonitorTip"), value);
}

void SlideshowGlobalSettings::resetToDefaults()
{
    // These match the fallbacks used when loading, so keep the two in step. Each of the seven
    // signalling setters saves and emits by itself, so a listener to an early signal sees later
    // settings not yet reset.
    setControlScope(ControlScope::all);
    setEscBehavior(EscBehavior::stopAll);
    setDuplicateAvoidance(true);
    setHasShownMultiMonitorTip(false);
    setSyncMode(SyncMode::synchronized);
    setPhaseDelay(PhaseDelay::defaultValue);
    setPhaseDelayDivideEvenly(false);
    setFirstMonitorScreenID(std::nullopt);
}

QString shortLabel(ControlScope scope)
{
    switch (scope) {
    case ControlScope::focusedOnly:
        return QStringLiteral("Independent");
    case ControlScope::all:
        return QStringLiteral("Linked");
    case ControlScope::mirrored:
        return QStringLiteral("Mirror");
    }
    return {};
}

QString explanation(SyncMode mode)
{
    switch (mode) {
    case SyncMode::synchronized:
        return QStringLiteral("All displays change at the same instant.");
    case SyncMode::phased:
        return QStringLiteral("Displays change in sequence with a delay between each.");
    }
    return {};
}

QString explanation(EscBehavior behavior)
{
    switch (behavior) {
    case EscBehavior::stopFocused:
        return QStringLiteral("Stops only the focused slideshow window");
    case EscBehavior::stopAll:
        return QStringLiteral("Stops all running slideshows at once");
    case EscBehavior::exitFullscreenFirst:
        return QStringLiteral("First exits fullscreen, second ESC stops the slideshow");
    }
    return {};
}

ControlScope nextScope(ControlScope scope)
{
    switch (scope) {
    case ControlScope::focusedOnly:
        return ControlScope::all;
    case ControlScope::all:
        return ControlScope::mirrored;
    case ControlScope::mirrored:
        return ControlScope::focusedOnly;
    }
    return ControlScope::all;
}

ControlScope toggledScope(ControlScope scope)
{
    // Mirrored also goes to focusedOnly, so toggling twice from mirrored ends at all, not back at
    // mirrored.
    return scope == ControlScope::focusedOnly ? ControlScope::all : ControlScope::focusedOnly;
}

} // namespace engine
