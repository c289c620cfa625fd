#pragma once

#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/Core/Tag.h"

#include <QString>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

namespace engine {

// The permanent file-name label of a slideshow screen: a dark pill in the top-left corner (the
// bottom-left one while the logo holds the top left), with the item's name and up to three
// tag chips. Plain text only: names come from other people's folders.
class SlideshowInfoLabel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumChips = 3;

    explicit SlideshowInfoLabel(QWidget* parent = nullptr);

    // The name shown for an item: a cloud item's real name when known, else its relative
    // path, after its provider unless only the file name is wanted.
    static QString infoText(const ImageItem& item, FileDisplayFormat format,
                            const std::map<std::string, std::string>& realFilenames);
    // "+2" for five tags; empty for three or fewer.
    static QString moreTagsText(std::size_t tagCount);

    void setContent(QString text, std::vector<Tag> tags, double controlOpacity, bool atBottom);
    const QString& text() const { return m_text; }
    const std::vector<Tag>& tags() const { return m_tags; }
    bool isAtBottom() const { return m_atBottom; }
    QRectF pillRect() const;
    // The pill with its margin: what the label needs where it stands alone in a row.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF pillSize() const;

    QString m_text;
    std::vector<Tag> m_tags;
    double m_controlOpacity = 0.4;
    bool m_atBottom = false;
};

} // namespace engine
