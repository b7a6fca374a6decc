// Time to paint a whole skin (every button strip, bar and icon) at 100 % and 200 %: the viewer
// does it once at start-up and again when the operator switches skins, both before a window
// can show. Run on the offscreen platform: QT_QPA_PLATFORM=offscreen skin_art_bench
#include <benchmark/benchmark.h>

#include <QApplication>

#include "viewer/widgets/skin_art.h"

namespace {

using namespace quorvex::viewer;

void BM_BuildSkin(benchmark::State& state) {
    const int skin = static_cast<int>(state.range(0));
    const qreal dpr = static_cast<qreal>(state.range(1));
    for (auto _ : state) {
        auto art = SkinArt::Build(skin, skin == 1 ? kSkin1Palette : kSkin2Palette, dpr);
        benchmark::DoNotOptimize(art.get());
    }
}
BENCHMARK(BM_BuildSkin)->ArgNames({"skin", "dpr"})->ArgsProduct({{1, 2}, {1, 2}})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
