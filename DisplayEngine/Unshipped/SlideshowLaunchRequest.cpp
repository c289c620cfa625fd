/*
 * Reads a launch link into a request. The scheme and target decide whether it is a launch link at
 * all; after that nothing is refused, and the query's layout, mode and monitor are matched against
 * lists of accepted spellings. Layout is read before mode because it supplies the mode's default.
 */
#include "DisplayEngine/Unshipped/SlideshowLaunchRequest.h"

#include <QUrlQuery>

#include <algorithm>
#include <initializer_list>

namespace engine {

namespace {

// The value of the first item named `key` (names compared in lower case), with blanks and
// tabs trimmed from both ends and lower-cased; nothing when that first item has no value.
std::optional<QString> queryValue(const QList<std::pair<QString, QString>>& items, const QString& key)
{
    // Only the item's name is lowered, so the key must be passed in lower case. A first item
    // without a value hides later ones: "layout=&layout=flow" gives nothing.
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const auto& item) { return item.first.toLower() == key; });
    if (found == items.end() || found->second.isEmpty())
        return std::nullopt;
    QString value = found->second;
    qsizetype start = 0;
    qsizetype end = value.size();
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && isBlank(value[start]))
        ++start;
    while (end > start && isBlank(value[end - 1]))
        --end;
    // A value of blanks alone ends up as an empty string, which matches no spelling.
    return value.mid(start, end - start).toLower();
}

bool isOneOf(const std::optional<QString>& value, std::initializer_list<const char*> spellings)
{
    return value && std::any_of(spellings.begin(), spellings.end(),
                                [&](const char* spelling) { return *value == QLatin1String(spelling); });
}

} // namespace

std::optional<SlideshowLaunchRequest> SlideshowLaunchRequest::fromUrl(const QUrl& url)
{
    if (url.scheme().toLower() != QLatin1String("mistle"))
        return std::nullopt;
    // The target may stand as the host or, without one, as the first non-empty piece of the path:
    // "/startslideshow/x" gives "startslideshow".
    QString target = url.host();
    if (target.isEmpty()) {
        const QStringList pieces = url.path().split(u'/', Qt::SkipEmptyParts);
        if (pieces.isEmpty())
            return std::nullopt;
        target = pieces.front();
    }
    if (target.toLower() != QLatin1String("startslideshow"))
        return std::nullopt;

    // Decoded before trimming, so a "%20" around a value is dropped like a typed blank.
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    SlideshowLaunchRequest request;

    const auto layout = queryValue(items, QStringLiteral("layout"));
    if (isOneOf(layout, {"collage", "varied", "masonry"}))
        request.layout = CollageLayout::collage;
    else if (isOneOf(layout, {"flow", "columns"}))
        request.layout = CollageLayout::flow;
    else if (isOneOf(layout, {"scatter", "scattered", "photos"}))
        request.layout = CollageLayout::scatter;

    // A recognised mode wins over the layout: "mode=standard&layout=flow" stays standard yet keeps
    // the flow layout, while "layout=flow" alone means collage.
    const auto mode = queryValue(items, QStringLiteral("mode"));
    if (isOneOf(mode, {"collage", "wall"}))
        request.mode = Mode::collage;
    else if (isOneOf(mode, {"standard", "classic", "normal"}))
        request.mode = Mode::standard;
    else
        request.mode = request.layout ? Mode::collage : Mode::standard;

    const auto monitor = queryValue(items, QStringLiteral("monitor"));
    request.monitor = isOneOf(monitor, {"all", "every", "everything"}) ? MonitorTarget::all : MonitorTarget::current;
    return request;
}

} // namespace engine
