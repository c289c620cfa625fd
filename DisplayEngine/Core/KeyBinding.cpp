/*
 * Turns shortcuts into display text and JSON, and supplies the default set. The defaults start as
 * one ordered table of action and binding, from which the map keyed by action text is built.
 * Decoding keeps the raw modifier bits, and the display text reads them by name, leaving out bits
 * it does not know. Nothing here changes shared state after the table is first built.
 */
#include "DisplayEngine/Core/KeyBinding.h"

#include "DisplayEngine/Core/JsonCoding.h"

#include <QString>

namespace engine {

std::string KeyBinding::displayString() const
{
    // Named as Linux desktops name them, in the toolkit's order: command is the Control key
    // here and the stored control bit the Meta key (see KeyMapping.h).
    std::string parts;
    if (modifiers.contains(KeyModifier::control))
        parts += "Meta+";
    if (modifiers.contains(KeyModifier::command))
        parts += "Ctrl+";
    if (modifiers.contains(KeyModifier::option))
        parts += "Alt+";
    if (modifiers.contains(KeyModifier::shift))
        parts += "Shift+";

    // Goes through QString so that changing case also works for letters beyond ASCII. The lowered
    // copy is only for matching names: "f" with the command bit falls to the last branch and gives
    // "Ctrl+F".
    const QString stored = QString::fromStdString(key);
    const std::string lowered = stored.toLower().toStdString();
    if (lowered == " ")
        parts += "Space";
    else if (lowered == "\r" || lowered == "\n")
        parts += "Return";
    else if (lowered == "\t")
        parts += "Tab";
    else if (lowered == "\x7f")
        parts += "Backspace"; // the key that types it on a PC keyboard
    else if (lowered == "\x1b" || lowered == "escape")
        parts += "Escape";
    else if (lowered == "\u2192" || lowered == "\u2190" || lowered == "\u2191" || lowered == "\u2193")
        parts += lowered;
    else
        parts += stored.toUpper().toStdString();
    return parts;
}

void to_json(nlohmann::json& json, const KeyBinding& binding)
{
    json = nlohmann::json{{"key", binding.key}, {"modifiers", binding.modifiers.bits()}};
}

void from_json(const nlohmann::json& json, KeyBinding& binding)
{
    using namespace coding;
    requireObject(json, "key binding");
    // Filled apart from the target, so a decoding error thrown halfway leaves the caller's binding
    // as it was.
    KeyBinding result;
    result.key = readString(requiredMember(json, "key"), "key");
    result.modifiers = KeyModifiers::fromBits(readUnsigned(requiredMember(json, "modifiers"), "modifiers"));
    binding = std::move(result);
}

const std::vector<std::pair<SlideshowAction, KeyBinding>>& defaultKeyBindingTable()
{
    using enum SlideshowAction;
    // Two actions share "f": with command it toggles full screen, alone it cycles the image
    // filter.
    static const std::vector<std::pair<SlideshowAction, KeyBinding>> table{
        {toggleFullScreen, {"f", KeyModifier::command}},
        {startStop, {" ", {}}},
        {nextImage, {"\u2192", {}}},
        {previousImage, {"\u2190", {}}},
        {increaseInterval, {"]", KeyModifier::command}},
        {decreaseInterval, {"[", KeyModifier::command}},
        {toggleSortMode, {"r", {}}},
        {toggleCrossFade, {"t", {}}},
        {zoomIn, {"=", KeyModifier::command}},
        {zoomOut, {"-", KeyModifier::command}},
        {resetZoom, {"0", KeyModifier::command}},
        {showHelp, {"/", {}}},
        {exit, {"escape", {}}},
        {moveToTrash, {"\x7f", {}}},
        {cycleImageFilter, {"f", {}}},
    };
    return table;
}

KeyBindings defaultKeyBindings()
{
    KeyBindings bindings;
    // emplace keeps the first entry for a text, so each action must appear once in the table.
    for (const auto& [action, binding] : defaultKeyBindingTable())
        bindings.emplace(std::string(enumText(action)), binding);
    return bindings;
}

} // namespace engine
