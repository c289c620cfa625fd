/*
 * Turns byte sizes and item counts into display text: sizes use a formatter that ignores the
 * locale, while counts follow the user's locale.
 */
#include "Orvella/Model/CountText.h"

#include <QLocale>

#include <charconv>

namespace orvella {

namespace {

// std::to_chars never takes the process's locale, so the point stays a point under LANG=de_DE.
std::string fixed(double value, int decimals)
{
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    std::string number(text, written.ptr);
    // Only a text with a point is trimmed: "1.50" becomes "1.5" and "2.00" becomes "2", while a
    // whole "120" keeps its zero.
    if (number.find('.') != std::string::npos) {
        while (!number.empty() && number.back() == '0')
            number.pop_back();
        if (!number.empty() && number.back() == '.')
            number.pop_back();
    }
    return number;
}

} // namespace

std::string ByteCountText::format(std::int64_t bytes)
{
    // A negative size is shown as "0 B".
    const std::int64_t value = bytes < 0 ? 0 : bytes;
    if (value <= 1023)
        return std::to_string(value) + " B";
    const double kb = double(value) / 1024;
    if (kb < 1024)
        return fixed(kb, 0) + " KB";
    // 5242880 bytes give 5.0 here, shown as "5 MB".
    const double mb = kb / 1024;
    if (mb < 1024)
        return fixed(mb, 1) + " MB";
    return fixed(mb / 1024, 2) + " GB";
}

std::string CountText::format(std::int64_t count)
{
    const QString text = QLocale().toString(qlonglong(count));
    return text.isEmpty() ? std::to_string(count) : text.toStdString();
}

} // namespace orvella
