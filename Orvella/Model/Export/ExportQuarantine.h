#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace orvella {

// What became of one item. Linux keeps no quarantine mark; what can stop the copied player
// from starting is a program file that lost its execute bits on the way.
struct QuarantineRemoval {
    enum class Kind {
        removed,      // the item needed fixing and was fixed
        absent,       // nothing to fix
        refused,      // the fix failed with `error`
        notKept,      // the file system keeps no modes (FAT, exFAT): nothing can be fixed there
    };
    Kind kind = Kind::absent;
    int error = 0;
    bool operator==(const QuarantineRemoval&) const = default;
};

struct QuarantineClearing {
    std::int64_t items = 0;    // the root and everything inside it
    std::int64_t fixed = 0;
    std::int64_t refused = 0;
    std::int64_t notKept = 0;
    int firstError = 0;
};

// Run on a finished bundle that carries the player, so the player starts from the stick.
namespace Quarantine {
using Path = std::filesystem::path;

// The remover is called once for the root and once for everything inside it (hidden items
// included, links not followed); a refusal does not stop the others. Logs what it did.
QuarantineClearing clearRecursively(const Path& root, const std::function<QuarantineRemoval(const Path&)>& remover);

// Gives a program file (an ELF file or a "#!" script; links are left alone) the execute bits
// that match its read bits.
QuarantineRemoval restoreExecuteBits(const Path& path);

// Whether an item of a bundle belongs to the player copied into it: under "player/" or the
// player's entry at the top level.
bool isPlayerItem(const Path& bundle, const Path& item, const std::string& entryName);

// The live step: execute bits restored on the player's programs, nothing else touched.
QuarantineClearing clearBundle(const Path& bundle, const std::string& entryName);
} // namespace Quarantine

} // namespace orvella
