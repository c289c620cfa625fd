#pragma once

#include <filesystem>

namespace desktop_testing {

// A stick as a family brings it: a bundle of three photos with the player, exported in the
// home's "Stick" folder. Answers the bundle's folder, which holds the player's "Tavrel" folder.
std::filesystem::path writeAStickWithAShow(const std::filesystem::path& home);
// How many folders of a player's run lie in the runtime folder.
long playerRunFoldersIn(const std::filesystem::path& runtime);

} // namespace desktop_testing
