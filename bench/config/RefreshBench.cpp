// The Testing page's refresh against one peekora-shell process per file, and the window's
// responsiveness while a drop of 100,000 files is walked and processed.
//   refresh_bench CLIPS_FOLDER SHELL_PROGRAM [FILES]
// The clips folder holds short clips (.mkv) associated with ReelThumb in $PEEKORA_ROOT (refresh.sh
// prepares all of it). Prints the times; the goals are in refresh.sh.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/MessageBoxes.h"
#include "pages/CTabTest.h"
#include "platform/fileapi.h"
#include "workers/FillCacheWorker.h"
#include "workers/RefreshCacheWorker.h"
#include "workers/WorkerMessages.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::vector<std::string> Clips(const std::string& folder) {
    std::vector<std::string> clips;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() == ".mkv") clips.push_back(entry.path().string());
    }
    std::sort(clips.begin(), clips.end());
    return clips;
}

// The handlers' own second-level cache, emptied so each pass makes every thumbnail anew.
void EmptySecondLevelCache() {
    fs::remove_all(peekora::MachineRoot() + "/drive_c/Peekora");
}

// A receiver that only counts the job's end.
class JobEnd : public QObject {
public:
    bool ended = false;

protected:
    bool event(QEvent* event) override {
        const auto kind = peekora::conf::WorkerMessageKindOf(event);
        if (!kind) return QObject::event(event);
        ended = ended || *kind == peekora::conf::WorkerMessageKind::RefreshCacheSucceeded ||
                *kind == peekora::conf::WorkerMessageKind::RefreshCacheStopped ||
                *kind == peekora::conf::WorkerMessageKind::RefreshCacheError;
        return true;
    }
};

double RefreshInProcess(const std::vector<std::string>& clips) {
    EmptySecondLevelCache();
    JobEnd end;
    auto job = std::make_unique<peekora::conf::RefreshJob>();
    job->owner = &end;
    for (const auto& clip : clips) job->files.push_back(peekora::FromUtf8(clip));
    job->forceUpdate = true;
    job->pauseEvery = 0;  // the system cache's rests are not the work being measured
    const auto start = Clock::now();
    std::thread worker(peekora::conf::RefreshCacheWorker, std::move(job));
    while (!end.ended) {
        QCoreApplication::sendPostedEvents(&end);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    return Seconds(start);
}

// The cache fill over the clips' folder tree as its one drive: the scan, then the refresh.
double FillInProcess(const std::string& folder) {
    EmptySecondLevelCache();
    // The desktop cache too (refresh.sh gives the run a private one), so the fill makes everything anew.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/') {
        fs::remove_all(fs::path(cache) / "thumbnails");
    }
    JobEnd end;
    auto job = std::make_unique<peekora::conf::RefreshJob>();
    job->owner = &end;
    job->folderCount = 1;
    job->pauseEvery = 0;
    const auto start = Clock::now();
    std::thread worker(peekora::conf::FillCacheWorker, std::move(job),
                       std::vector<std::wstring>{peekora::FromUtf8(folder)}, std::vector<std::wstring>{L".mkv"});
    while (!end.ended) {
        QCoreApplication::sendPostedEvents(&end);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    return Seconds(start);
}

double OneProcessPerFile(const std::vector<std::string>& clips, const std::string& shell) {
    EmptySecondLevelCache();
    const std::string out = (fs::temp_directory_path() / "peekora-refresh-bench.png").string();
    const auto start = Clock::now();
    for (const auto& clip : clips) {
        const std::string command = "'" + shell + "' thumbnail -s 256 '" + clip + "' '" + out + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "peekora-shell failed on %s\n", clip.c_str());
    }
    fs::remove(out);
    return Seconds(start);
}

// Drops a tree of 100,000 empty .mkv files on the Testing page in output mode and measures the
// longest time the event loop went without handling a 10 ms timer, for `seconds`.
void Responsiveness(double seconds) {
    const fs::path tree = fs::temp_directory_path() / "peekora-drop-bench";
    if (!fs::exists(tree / "done")) {
        fs::remove_all(tree);
        for (int folder = 0; folder < 100; ++folder) {
            const fs::path dir = tree / ("folder" + std::to_string(folder));
            fs::create_directories(dir);
            for (int file = 0; file < 1000; ++file) std::ofstream(dir / ("clip" + std::to_string(file) + ".mkv"));
        }
        std::ofstream(tree / "done");
    }
    peekora::conf::SetBoxPresenter([](const peekora::conf::BoxRequest&) { return true; });
    peekora::conf::CTabTest page(nullptr);
    page.Create(nullptr);
    page.RefreshExtensions();
    page.SelectMode(peekora::conf::CTabTest::kOutputToFile);
    if (auto* recursive = page.ItemAs<QAbstractButton>(1057); !recursive->isChecked()) recursive->click();

    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.restart() - 10);
    });
    sinceTick.start();
    ticker.start();
    const auto start = Clock::now();
    page.TargetZone()->Drop({QString::fromStdString(tree.string())});
    while (Seconds(start) < seconds && page.IsBusy()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    page.Stop();
    while (page.IsBusy()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("drop of 100,000 files: longest wait of the event loop %lld ms over %.1f s\n",
                static_cast<long long>(longest), Seconds(start));
    peekora::conf::SetBoxPresenter({});
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: refresh_bench CLIPS_FOLDER SHELL_PROGRAM [FILES]\n");
        return 2;
    }
    std::vector<std::string> clips = Clips(argv[1]);
    if (argc > 3) clips.resize(std::min<size_t>(clips.size(), std::stoul(argv[3])));
    if (clips.empty()) {
        std::fprintf(stderr, "refresh_bench: no .mkv under %s\n", argv[1]);
        return 2;
    }
    const double inProcess = RefreshInProcess(clips);
    const double perProcess = OneProcessPerFile(clips, argv[2]);
    std::printf("refresh of %zu clips: in-process workers %.2f s, one peekora-shell per file %.2f s (%.2fx)\n",
                clips.size(), inProcess, perProcess, perProcess / inProcess);
    if (argc <= 3 || clips.size() == Clips(argv[1]).size()) {
        const double fill = FillInProcess(argv[1]);
        std::printf("cache fill of the %zu clips' tree (scan and refresh): %.2f s (%.2fx against one process per file)\n",
                    clips.size(), fill, perProcess / fill);
    }
    Responsiveness(10.0);
    return 0;
}
