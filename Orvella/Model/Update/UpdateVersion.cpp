/*
 * Turns release texts into comparable numbers and decides whether a found release was already
 * dismissed. Parsing strips the decoration around the numbers, then reads the dotted pieces in
 * order; the dismissal check parses both texts the same way, so "v2.1" and "2.1.0" count as equal.
 */
#include "Orvella/Model/Update/UpdateVersion.h"

#include <charconv>
#include <vector>

namespace orvella {

std::optional<UpdateVersion> UpdateVersion::parse(const std::string& text)
{
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return std::nullopt;
    std::string value = text.substr(start, text.find_last_not_of(" \t") - start + 1);
    if (value.front() == 'v' || value.front() == 'V')
        value.erase(0, 1);
    // Both suffixes go before the split: "2.1.0-beta+57" becomes "2.1.0-beta", then "2.1.0".
    // Cutting at the hyphen also means no piece can be read as a negative number.
    value = value.substr(0, value.find('+'));
    value = value.substr(0, value.find('-'));

    std::vector<std::int64_t> numbers;
    std::size_t pieceStart = 0;
    // The last piece ends at the text's end, which puts pieceStart one past the size and stops the
    // loop.
    while (pieceStart <= value.size()) {
        const std::size_t dot = std::min(value.find('.', pieceStart), value.size());
        const std::string_view piece(value.data() + pieceStart, dot - pieceStart);
        pieceStart = dot + 1;
        if (piece.empty())
            continue;
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
        // Dropping a number too large to hold would shift the ones after it into its place.
        if (error == std::errc::result_out_of_range)
            return std::nullopt;
        if (error == std::errc() && end == piece.data() + piece.size())
            numbers.push_back(number);
    }
    if (numbers.empty() || numbers.size() > 4)
        return std::nullopt;
    // Pads short versions with zeros, so "2.1" gives 2, 1, 0, and leaves a fourth number in place
    // unread.
    numbers.resize(std::max<std::size_t>(numbers.size(), 3), 0);
    return UpdateVersion{numbers[0], numbers[1], numbers[2]};
}

bool UpdateVersion::isDismissed(const std::string& found,
                                const std::function<std::optional<std::string>()>& dismissedVersionProvider)
{
    const std::optional<std::string> dismissed = dismissedVersionProvider ? dismissedVersionProvider() : std::nullopt;
    if (!dismissed)
        return false;
    const auto dismissedVersion = parse(*dismissed);
    const auto foundVersion = parse(found);
    // A dismissed 2.2.0 hides 2.1.0 and 2.2.0, but 2.3.0 is shown.
    return dismissedVersion && foundVersion && *dismissedVersion >= *foundVersion;
}

} // namespace orvella
