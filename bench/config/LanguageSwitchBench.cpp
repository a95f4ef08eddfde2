// A language switch in the configuration tool: the satellite is loaded and every page of the main
// window is destroyed and created again from the new language's templates, as when the user picks
// another language in the list (the stored choice is not written).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>

#include "app/CPeekoraConfDlg.h"

namespace {

void BM_LanguageSwitch(benchmark::State& state) {
    const char* names[] = {"Français", "Deutsch"};
    peekora::conf::ProgramLocation location;
    location.programName = QStringLiteral("PeekoraConf");
    location.satelliteFolder = QStringLiteral(PEEKORA_CONF_DIR);
    location.libraryFolder = QStringLiteral(PEEKORA_CONF_DIR);  // all pages, as in a build folder
    peekora::conf::CPeekoraConfDlg window(location);
    window.Create(nullptr);
    window.show();
    QApplication::processEvents();
    size_t next = 0;
    for (auto _ : state) {
        if (!window.SelectLanguage(QString::fromUtf8(names[next++ % 2]), false)) {
            state.SkipWithError("no satellite");
            break;
        }
        QApplication::processEvents();  // the new pages are laid out and painted
    }
}
BENCHMARK(BM_LanguageSwitch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // A private machine root, so the run neither reads nor writes the user's registry.
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "peekora-config-bench";
    std::filesystem::create_directories(root);
    setenv("PEEKORA_ROOT", root.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(root);
    return 0;
}
