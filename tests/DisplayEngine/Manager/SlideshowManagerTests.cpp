#include "DisplayEngine/Core/EngineServices.h"
#include "DisplayEngine/Manager/SlideshowManager.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<engine::SlideshowViewModel> startedOn(engine::SlideshowManager& manager, int count)
{
    auto viewModel = std::make_shared<engine::SlideshowViewModel>(QUuid::createUuid());
    viewModel->setManager(&manager);
    engine::SlideshowViewModel::StartRequest request;
    for (int index = 0; index < count; ++index)
        request.images.emplace_back("/m/photo" + std::to_string(index) + ".jpg");
    request.sortMode = engine::SortMode::sequential;
    viewModel->loadAndStart(request);
    return viewModel;
}

TEST(SlideshowManager, TheSharedManagerIsMadeOnce)
{
    EXPECT_EQ(&engine::SlideshowManager::shared(), &engine::SlideshowManager::shared());
}

TEST(SlideshowManager, EachScreensTimerTickAdvancesThatScreen)
{
    testing_support::FakeTime time;
    engine::SlideshowManager manager;
    auto first = startedOn(manager, 4);
    time.advance(2);
    auto second = startedOn(manager, 4);
    time.advance(3);
    EXPECT_EQ(first->currentIndex(), 1);
    EXPECT_EQ(second->currentIndex(), 0);
    time.advance(2);
    EXPECT_EQ(second->currentIndex(), 2) << "photo 1 is on the first screen";
    EXPECT_EQ(first->imagesViewedInSession(), 1);
}

TEST(SlideshowManager, StepCommandsMoveTheSender)
{
    testing_support::FakeTime time;
    engine::SlideshowManager manager;
    auto viewModel = startedOn(manager, 3);
    manager.nextImage(*viewModel);
    EXPECT_EQ(viewModel->currentIndex(), 1);
    manager.previousImage(*viewModel);
    EXPECT_EQ(viewModel->currentIndex(), 0);
    EXPECT_EQ(viewModel->imagesViewedInSession(), 1);
}

TEST(SlideshowManager, TheRegistryAnnouncesChanges)
{
    engine::SlideshowManager manager;
    int changes = 0;
    QObject::connect(&manager, &engine::SlideshowManager::activeSlideshowsChanged, [&] { ++changes; });
    const QUuid id = QUuid::createUuid();
    manager.setActiveSlideshows({{id, engine::ManagedSlideshow{id, nullptr, nullptr, {}}}});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(manager.activeSlideshows().count(id), 1u);
}

} // namespace
