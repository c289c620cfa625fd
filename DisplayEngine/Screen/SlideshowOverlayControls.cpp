#include "DisplayEngine/Screen/SlideshowOverlayControls.h"

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Core/EngineServices.h"
#include "DisplayEngine/Core/ImageFilter.h"
#include "DisplayEngine/Core/SlideshowControlSizing.h"
#include "DisplayEngine/Core/SlideshowNotifications.h"
#include "DisplayEngine/Playback/TransitionVocabulary.h"
#include "DisplayEngine/Screen/SlideshowViewRouting.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "Platform/NotificationCenter.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace engine {

namespace note = slideshow_notification;
using Command = SlideshowViewRouting::Command;

namespace {
QString sortCaption(SortMode mode)
{
    switch (mode) {
    case SortMode::random: return QStringLiteral("Random");
    case SortMode::sequential: return QStringLiteral("Sequential");
    case SortMode::creationDate: return QStringLiteral("By Date");
    case SortMode::modifiedDate: return QStringLiteral("By Modified");
    }
    return {};
}

QString scalingCaption(ImageScalingMode mode)
{
    switch (mode) {
    case ImageScalingMode::fitToScreen: return QStringLiteral("Fit");
    case ImageScalingMode::fillScreen: return QStringLiteral("Fill");
    case ImageScalingMode::actualSize: return QStringLiteral("Actual");
    }
    return {};
}

QString scopeCaption(ControlScope scope)
{
    switch (scope) {
    case ControlScope::focusedOnly: return QStringLiteral("Independent");
    case ControlScope::all: return QStringLiteral("Linked");
    case ControlScope::mirrored: return QStringLiteral("Mirror");
    }
    return {};
}

QLabel* caption(const QString& text, int points, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font = label->font();
    font.setPointSize(points);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,180);"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}
} // namespace

SlideshowOverlayControls::SlideshowOverlayControls(SlideshowViewModel& viewModel, SlideshowViewRouting* routing,
                                                   double minimumZoomLevel, std::function<void()> onCloseSlideshow,
                                                   std::function<void()> onShowHelp, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_routing(routing)
    , m_minimumZoomLevel(minimumZoomLevel)
    , m_onCloseSlideshow(std::move(onCloseSlideshow))
    , m_onShowHelp(std::move(onShowHelp))
{
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&m_viewModel, &SlideshowViewModel::changed, this, [this](SlideshowViewModel::Field field) {
        if (field != SlideshowViewModel::Field::transitionProgress && field != SlideshowViewModel::Field::kenBurnsProgress)
            rebuild();
    });
    if (m_routing)
        connect(m_routing, &SlideshowViewRouting::changed, this, &SlideshowOverlayControls::rebuild);
    rebuild();
}

QToolButton* SlideshowOverlayControls::button(const QString& name) const
{
    for (auto* candidate : findChildren<QToolButton*>()) {
        if (candidate->objectName() == name)
            return candidate;
    }
    return nullptr;
}

void SlideshowOverlayControls::reveal() { m_viewModel.revealControls(); }

bool SlideshowOverlayControls::eventFilter(QObject* watched, QEvent* event)
{
    // The pointer resting on a control keeps the controls up.
    if (event->type() == QEvent::Enter && m_viewModel.showControls())
        m_viewModel.restartControlHideTimer();
    return QWidget::eventFilter(watched, event);
}

void SlideshowOverlayControls::addDivider(QHBoxLayout* row)
{
    const SlideshowControlSizing sizing{m_viewModel.settings().controlSize};
    auto* line = new QFrame(m_bar);
    line->setFixedSize(1, static_cast<int>(sizing.buttonSize()));
    line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,77);"));
    row->addWidget(line);
}

QToolButton* SlideshowOverlayControls::addButton(QHBoxLayout* row, const QString& name, const QString& text,
                                                 bool disabled, std::function<void()> action, const QString& captionText)
{
    const SlideshowControlSizing sizing{m_viewModel.settings().controlSize};
    auto* control = new QToolButton(m_bar);
    control->setObjectName(name);
    control->setToolTip(name);
    control->setText(text);
    control->setAutoRaise(true);
    control->setEnabled(!disabled);
    QFont font = control->font();
    font.setPointSizeF(sizing.iconSize() * 0.75);
    control->setFont(font);
    control->setStyleSheet(disabled ? QStringLiteral("color: rgba(255,255,255,77);") : QStringLiteral("color: white;"));
    control->installEventFilter(this);
    connect(control, &QToolButton::clicked, this, [this, action = std::move(action)] {
        action();
        reveal();
    });
    if (captionText.isEmpty()) {
        row->addWidget(control);
    } else {
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        column->addWidget(control, 0, Qt::AlignCenter);
        column->addWidget(caption(captionText, static_cast<int>(sizing.captionSize()), m_bar));
        row->addLayout(column);
    }
    return control;
}

void SlideshowOverlayControls::rebuild()
{
    delete m_topRow;
    delete m_bar;
    delete layout();
    auto& model = m_viewModel;
    const auto& settings = model.settings();
    const SlideshowControlSizing sizing{settings.controlSize};
    const bool standard = model.displayMode() == SlideshowDisplayMode::standard;
    const int alpha = static_cast<int>(std::clamp(settings.controlOpacity * 0.8, 0.0, 1.0) * 255);
    const QString panel = QStringLiteral("background: rgba(0,0,0,%1); border-radius: %2px; color: white;");

    auto* outer = new QVBoxLayout(this);
    m_topRow = new QWidget(this);
    auto* top = new QHBoxLayout(m_topRow);
    top->addStretch();
    if (settings.showProgress && standard) {
        auto* position = caption(model.positionText(), 14, m_topRow);
        position->setStyleSheet(panel.arg(alpha).arg(8));
        top->addWidget(position);
    }
    if (standard && model.zoomLevel() != 1.0) {
        QString text = QStringLiteral("%1%").arg(static_cast<int>(model.zoomLevel() * 100));
        if (model.zoomLevel() > 1.0)
            text += QStringLiteral("  \u2022 Drag to pan");
        auto* zoom = caption(text, 14, m_topRow);
        zoom->setStyleSheet(panel.arg(alpha).arg(8));
        top->addWidget(zoom);
    }
    auto* close = new QToolButton(m_topRow);
    close->setObjectName(QStringLiteral("Close"));
    close->setText(QStringLiteral("\u2715"));
    close->setStyleSheet(panel.arg(alpha).arg(8));
    close->installEventFilter(this);
    connect(close, &QToolButton::clicked, this, [this] { m_onCloseSlideshow(); });
    top->addWidget(close);
    outer->addWidget(m_topRow);
    outer->addStretch();

    m_bar = new QWidget(this);
    m_bar->setAttribute(Qt::WA_StyledBackground);
    m_bar->setStyleSheet(panel.arg(alpha).arg(sizing.cornerRadius()));
    auto* row = new QHBoxLayout(m_bar);
    row->setSpacing(static_cast<int>(sizing.itemSpacing()));
    row->setContentsMargins(static_cast<int>(sizing.horizontalPadding()), static_cast<int>(sizing.verticalPadding()),
                            static_cast<int>(sizing.horizontalPadding()), static_cast<int>(sizing.verticalPadding()));
    const auto send = [this](Command command) {
        return [this, command] {
            if (m_routing)
                m_routing->route(command, m_viewModel);
        };
    };

    if (m_routing && m_routing->activeSlideshowCount() >= 2) {
        const ControlScope current = m_routing->controlScope();
        for (const auto& [scope, name, glyph] : {std::tuple{ControlScope::focusedOnly, "Independent", "1"},
                                                  std::tuple{ControlScope::all, "Sync", "\u21BB"},
                                                  std::tuple{ControlScope::mirrored, "Mirror", "\u29C9"}}) {
            auto* control = addButton(row, QString::fromUtf8(name), QString::fromUtf8(glyph), false, [this, scope] {
                if (m_routing && m_routing->controlScope() != scope)
                    m_routing->setControlScope(scope, m_viewModel.id());
            });
            control->setCheckable(true);
            control->setChecked(scope == current);
        }
        row->addWidget(caption(scopeCaption(current), static_cast<int>(sizing.captionSize()), m_bar));
        addDivider(row);
    }
    if (standard)
        addButton(row, QStringLiteral("Previous"), QStringLiteral("\u25C0"), false, send(Command::previousImage));
    addButton(row, QStringLiteral("PlayPause"), model.isPaused() ? QStringLiteral("\u25B6") : QStringLiteral("\u23F8"),
              false, send(Command::togglePlayPause));
    if (standard) {
        addButton(row, QStringLiteral("Next"), QStringLiteral("\u25B6\u25B6"), false, send(Command::nextImage));
        addDivider(row);
        addButton(row, QStringLiteral("IntervalDown"), QStringLiteral("\u2212"), model.slideDuration() <= 1,
                  send(Command::decreaseInterval));
        row->addWidget(caption(QStringLiteral("%1s").arg(static_cast<int>(model.slideDuration())),
                               static_cast<int>(sizing.textSize()), m_bar));
        addButton(row, QStringLiteral("IntervalUp"), QStringLiteral("+"), model.slideDuration() >= 60,
                  send(Command::increaseInterval));
        addDivider(row);
        addButton(row, QStringLiteral("Order"), QStringLiteral("\u21C5"), false, send(Command::toggleSortMode),
                  sortCaption(model.sortMode()));
        addDivider(row);
        addButton(row, QStringLiteral("Scaling"), QStringLiteral("\u2922"), false, send(Command::cycleImageScaling),
                  scalingCaption(settings.imageScaling));
        addDivider(row);
        auto* transition = addButton(row, QStringLiteral("Transition"), QStringLiteral("\u2728"), false, [] {},
                                     QString::fromUtf8(displayName(settings.transitionStyle)));
        auto* menu = new QMenu(transition);
        for (const TransitionStyle style : allCases<TransitionStyle>()) {
            QAction* item = menu->addAction(QString::fromUtf8(displayName(style)));
            item->setCheckable(true);
            item->setChecked(style == settings.transitionStyle);
            connect(item, &QAction::triggered, this, [this, style] {
                if (m_routing)
                    m_routing->setTransitionStyle(style, m_viewModel);
                EngineServices::analytics()->trackProperties({{"action", "set_transition_style"},
                                                              {"style", std::string(rawValue(style))},
                                                              {"surface", "slideshow_overlay"}});
                reveal();
            });
        }
        transition->setMenu(menu);
        transition->setPopupMode(QToolButton::InstantPopup);
        addDivider(row);
        addButton(row, QStringLiteral("ZoomOut"), QStringLiteral("\u2212"), model.zoomLevel() <= m_minimumZoomLevel,
                  send(Command::zoomOut));
        row->addWidget(caption(QStringLiteral("%1%").arg(static_cast<int>(model.zoomLevel() * 100)),
                               static_cast<int>(sizing.textSize()), m_bar));
        addButton(row, QStringLiteral("ZoomIn"), QStringLiteral("+"), model.zoomLevel() >= 5.0, send(Command::zoomIn));
        addButton(row, QStringLiteral("ResetZoom"), QStringLiteral("1\u00D7"), model.zoomLevel() == 1.0,
                  send(Command::resetZoom));
        addDivider(row);
    }
    addButton(row, QStringLiteral("FullScreen"), QStringLiteral("\u26F6"), false, send(Command::toggleFullScreen));
    const ImageItem* current = model.currentItem();
    if (standard && current && current->mediaType == MediaType::video) {
        addDivider(row);
        addButton(row, QStringLiteral("Open"), QStringLiteral("\u25B7"), false, [this] {
            if (!m_viewModel.currentItem())
                return;
            auto info = note::addressedTo(m_viewModel.id());
            info[note::surfaceKey] = "slideshow_button";
            // The view pauses what plays and opens the player.
            platform::NotificationCenter::shared().post(note::openInExternalPlayer, info);
        }, QStringLiteral("Open"));
    }
    if (!standard && model.collageLayout() == CollageLayout::flow) {
        auto& store = CollageSlideshowSettingsStore::shared();
        addDivider(row);
        const int columns = model.collageFlowColumns();
        addButton(row, QStringLiteral("FewerColumns"), QStringLiteral("\u2212"), columns == 1 || columns == 2, [&store] {
            store.setFlowColumnAdjustment(std::clamp(store.flowColumnAdjustment() - 1, -6, 6));
        });
        row->addWidget(caption(columns > 0 ? QString::number(columns) : QStringLiteral("\u2014"),
                               static_cast<int>(sizing.textSize()), m_bar));
        addButton(row, QStringLiteral("MoreColumns"), QStringLiteral("+"), columns >= 8, [&store] {
            store.setFlowColumnAdjustment(std::clamp(store.flowColumnAdjustment() + 1, -6, 6));
        });
        addButton(row, QStringLiteral("Cycle"), QStringLiteral("\u27F3"), false,
                  [&store] { store.setFlowAutoCycleTiles(!store.flowAutoCycleTiles()); }, QStringLiteral("Cycle"));
    }
    addDivider(row);
    const ImageFilter filter = storedImageFilter();
    auto* filterButton = addButton(row, QStringLiteral("Filter"), QStringLiteral("\u25D0"), false, [] {},
                                   QString::fromUtf8(title(filter)));
    auto* filterMenu = new QMenu(filterButton);
    for (const ImageFilter candidate : allCases<ImageFilter>()) {
        QAction* item = filterMenu->addAction(QString::fromUtf8(title(candidate)));
        item->setCheckable(true);
        item->setChecked(candidate == filter);
        connect(item, &QAction::triggered, this, [this, candidate] {
            storeImageFilter(candidate);
            if (m_routing)
                m_routing->setImageFilter(candidate);
            EngineServices::analytics()->trackProperties({{"action", "set_image_filter"},
                                                          {"filter", std::string(rawValue(candidate))},
                                                          {"surface", "slideshow_overlay"}});
            reveal();
        });
    }
    filterButton->setMenu(filterMenu);
    filterButton->setPopupMode(QToolButton::InstantPopup);
    addDivider(row);
    auto* layoutButton = addButton(row, QStringLiteral("Layout"), QStringLiteral("\u25A6"), false, [] {},
                                   standard ? QStringLiteral("Standard")
                                   : model.collageLayout() == CollageLayout::flow  ? QStringLiteral("Flow")
                                   : model.collageLayout() == CollageLayout::scatter ? QStringLiteral("Scatter")
                                                                                     : QStringLiteral("Varied"));
    auto* layoutMenu = new QMenu(layoutButton);
    const auto addLayout = [&](const QString& text, bool collage, CollageLayout layoutChoice) {
        QAction* item = layoutMenu->addAction(text);
        item->setCheckable(true);
        item->setChecked(collage ? (!standard && model.collageLayout() == layoutChoice) : standard);
        connect(item, &QAction::triggered, this, [this, collage, layoutChoice] {
            if (m_routing)
                m_routing->setDisplayMode(collage, collage ? layoutChoice : m_viewModel.collageLayout(), m_viewModel);
            reveal();
        });
    };
    addLayout(QStringLiteral("Standard"), false, CollageLayout::flow);
    layoutMenu->addSeparator();
    addLayout(QStringLiteral("Collage: Flow"), true, CollageLayout::flow);
    addLayout(QStringLiteral("Collage: Scatter"), true, CollageLayout::scatter);
    layoutButton->setMenu(layoutMenu);
    layoutButton->setPopupMode(QToolButton::InstantPopup);
    addDivider(row);
    addButton(row, QStringLiteral("Help"), QStringLiteral("\u2699"), false, [this] { m_onShowHelp(); });
    if (model.isFolderSubselection() && (!model.originalMainSelection().empty() || !model.originalMainFolder().empty())) {
        addDivider(row);
        addButton(row, QStringLiteral("Return"), QStringLiteral("\u21A9"), false, send(Command::returnToSelection),
                  QStringLiteral("Return"));
    }
    if (standard && model.canReturnToCollage()) {
        addDivider(row);
        addButton(row, QStringLiteral("Collage"), QStringLiteral("\u25A6"), false, send(Command::toggleCollageMode),
                  QStringLiteral("Collage"));
    }
    outer->addWidget(m_bar, 0, Qt::AlignHCenter);
    outer->addSpacing(static_cast<int>(sizing.barInset()));
}

} // namespace engine
