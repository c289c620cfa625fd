#pragma once

#include "Orvella/Model/Branding/BrandProfile.h"
#include "Orvella/Model/Branding/CustomerBranding.h"

#include <QImage>
#include <QWidget>

#include <optional>

class QLabel;

namespace orvella {

// The waiting screen: the funeral home's logo and name when its branding has content and may
// show here, else the product name, with the shell's holding line underneath. Every text is
// shown as plain text.
class HoldingView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 18;
    static constexpr int sideMargin = 60;
    static constexpr QSize ruleSize{56, 2};
    static constexpr QSize logoBox{520, 120};

    HoldingView(BrandProfile brand, CustomerBranding branding, std::optional<QImage> logo, QWidget* parent = nullptr);

    static std::string displayName(const BrandProfile& brand, const CustomerBranding& branding);
    static std::optional<QImage> shownLogo(const CustomerBranding& branding, const std::optional<QImage>& logo);

    const QLabel& nameLabel() const { return *m_name; }
    const QLabel& holdingLineLabel() const { return *m_holdingLine; }
    // Nothing when no logo is shown.
    const QLabel* logoLabel() const { return m_logo; }

private:
    QLabel* m_name = nullptr;
    QLabel* m_holdingLine = nullptr;
    QLabel* m_logo = nullptr;
};

} // namespace orvella
