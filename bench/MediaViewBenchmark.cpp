// Times a slideshow item view from the request to a picture ready to paint, for a
// 24-megapixel JPEG on 1920x1080 and 3840x2160 layers and for a HEIC, beside vipsthumbnail
// producing the same size in the same run; then shows photos in a row and reports the
// resident memory along the way (it should stay flat).
//
//   MediaViewBenchmark [photos-in-a-row]   (default 500)

#include "DisplayEngine/Manager/SlideshowManager.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "DisplayEngine/MediaViews/SlideshowRegularImageView.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "Platform/KeyValueStore.h"
#include "BenchmarkSupport.h"
#include "support/ProcessMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace engine;
namespace fs = std::filesystem;

namespace {

using bench_support::writePhoto;

constexpr int runs = 5;

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}


class Bench {
public:
    Bench()
    {
        m_viewModel.setUseTransientSettings(true);
        m_host.setAutoFillBackground(true);
    }

    // Milliseconds from creating and showing the view to its decoded picture.
    double showOnce(const fs::path& photo, QSize layer)
    {
        m_host.resize(layer);
        QElapsedTimer timer;
        timer.start();
        ImageItem item(photo);
        auto* view = new SlideshowRegularImageView(item, m_viewModel, m_gestures, 1.0, nullptr, &m_host);
        view->setGeometry(m_host.rect());
        m_host.show();
        view->show();
        while (view->cachedImage().isNull())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        delete view;
        return elapsed;
    }

    void photosInARow(const std::vector<fs::path>& photos, int count)
    {
        m_host.resize(1920, 1080);
        auto* view = new SlideshowRegularImageView(ImageItem(photos.front()), m_viewModel, m_gestures, 1.0, nullptr, &m_host);
        view->setGeometry(m_host.rect());
        m_host.show();
        view->show();
        for (int index = 0; index < count; ++index) {
            const qint64 previous = view->cachedImage().cacheKey();
            view->setImageItem(ImageItem(photos[std::size_t(index) % photos.size()]));
            while (view->cachedImage().cacheKey() == previous)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if ((index + 1) % 100 == 0 || index + 1 == count)
                std::printf("  after %4d photos: resident %6ld KiB, peak %6ld KiB\n", index + 1, bench::residentKilobytes(),
                            bench::peakKilobytes());
        }
        delete view;
    }

private:
    SlideshowViewModel m_viewModel{QUuid::createUuid()};
    std::shared_ptr<SlideshowGestureState> m_gestures = std::make_shared<SlideshowGestureState>();
    QWidget m_host;
};

void compare(Bench& bench, const QString& label, const fs::path& photo, QSize layer)
{
    std::vector<double> ours;
    std::vector<double> peer;
    const QString output = QString::fromStdString((photo.parent_path() / "peer.jpg").string());
    for (int attempt = 0; attempt < runs; ++attempt) {
        ours.push_back(bench.showOnce(photo, layer));
        QElapsedTimer timer;
        timer.start();
        if (!run("vipsthumbnail", {QString::fromStdString(photo.string()), "--size",
                                   QStringLiteral("%1x%2").arg(layer.width()).arg(layer.height()), "-o", output})) {
            std::printf("%s: vipsthumbnail failed\n", qPrintable(label));
            return;
        }
        peer.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double ourMedian = median(ours);
    const double peerMedian = median(peer);
    std::printf("%-28s ours %8.1f ms   vipsthumbnail %8.1f ms   ratio %.2f\n", qPrintable(label), ourMedian, peerMedian,
                ourMedian / peerMedian);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    platform::KeyValueStore::setStandard(std::make_shared<platform::InMemoryKeyValueStore>());
    const int inARow = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;

    QTemporaryDir folder;
    const fs::path root = folder.path().toStdString();
    std::printf("Generating 24-megapixel photos...\n");
    std::vector<fs::path> photos;
    for (int index = 0; index < 4; ++index) {
        photos.push_back(root / ("photo" + std::to_string(index) + ".jpg"));
        writePhoto(QString::fromStdString(photos.back().string()), QSize(6000, 4000), index + 1);
    }
    const fs::path heic = root / "photo.heic";
    const bool haveHeic = run("heif-enc", {"-q", "80", QString::fromStdString(photos.front().string()), "-o",
                                           QString::fromStdString(heic.string())});

    Bench bench;
    compare(bench, "JPEG 24 MP on 1920x1080", photos.front(), QSize(1920, 1080));
    compare(bench, "JPEG 24 MP on 3840x2160", photos.front(), QSize(3840, 2160));
    if (haveHeic)
        compare(bench, "HEIC 24 MP on 1920x1080", heic, QSize(1920, 1080));
    else
        std::printf("HEIC: heif-enc is not available, skipped\n");

    std::printf("Showing %d photos in a row on a 1920x1080 layer:\n", inARow);
    bench.photosInARow(photos, inARow);
    MediaTasks::waitForIdle();
    return 0;
}
