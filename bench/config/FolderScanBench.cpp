// The format pages' folder scan over a tree of 100,000 files (100 folders of 1,000 files with 40
// different extensions): the walk alone, and a page's whole scan from Browse's start to its report
// with the progress shown every 500 entries. Goal: 2 s for the page's scan.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "dialogs/MessageBoxes.h"
#include "pages/CTabVideoFormat.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Tree() {
    static const fs::path tree = [] {
        const fs::path top = fs::temp_directory_path() / "peekora-scan-bench";
        if (!fs::exists(top / "done")) {
            fs::remove_all(top);
            for (int folder = 0; folder < 100; ++folder) {
                const fs::path dir = top / ("folder" + std::to_string(folder));
                fs::create_directories(dir);
                for (int file = 0; file < 1000; ++file)
                    std::ofstream(dir / ("file" + std::to_string(file) + ".x" + std::to_string(file % 40)));
            }
            std::ofstream(top / "done");
        }
        return top;
    }();
    return tree;
}

void BM_FolderWalk(benchmark::State& state) {
    const QString folder = QString::fromStdString(Tree().string());
    const auto skip = peekora::conf::KnownExtensions();
    std::atomic<bool> stop = false;
    for (auto _ : state) {
        const auto found = peekora::conf::ScanFolderTree(folder, true, skip, stop, nullptr);
        if (found.size() != 40) state.SkipWithError("unexpected extensions");
    }
}
BENCHMARK(BM_FolderWalk)->Unit(benchmark::kMillisecond);

void BM_PageScan(benchmark::State& state) {
    const QString folder = QString::fromStdString(Tree().string());
    peekora::conf::SetBoxPresenter([](const peekora::conf::BoxRequest&) { return true; });
    for (auto _ : state) {
        peekora::conf::CTabVideoFormat page;
        page.Create(nullptr);
        page.ItemAs<QAbstractButton>(1012)->setChecked(true);
        page.StartScan(folder);
        while (page.Scanning()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    peekora::conf::SetBoxPresenter({});
}
BENCHMARK(BM_PageScan)->Unit(benchmark::kMillisecond);

}  // namespace
