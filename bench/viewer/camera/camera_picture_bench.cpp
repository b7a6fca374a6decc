// GUI-thread cost of one live picture shown in a camera window at 360 x 288: the hand-over
// collects the picture a decoder thread offers, the window copies it with the crops into its
// own image and paints it into the backing store (offscreen platform). Only the GUI thread's
// part is timed; the decoder thread waits in the hand-over meanwhile. The copy alone is
// measured beside it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

#include "viewer/shell/camera/camera_view.h"
#include "viewer/shell/events/picture_hand_over.h"
#include "viewer/widgets/skin_palette.h"

namespace {

using namespace quorvex::viewer;
using Clock = std::chrono::steady_clock;

CCurentSet LevelOneSet() {
    CCurentSet set;
    for (auto& level : set.SCALE_LEVEL) level = 1;
    return set;
}

std::vector<uint8_t> Picture(const PictureGeometry& g) {
    std::vector<uint8_t> bits(g.Bytes());
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
    return bits;
}

void BM_DisplayedPicture(benchmark::State& state) {
    CCurentSet set = LevelOneSet();
    ViewerState viewer_state;
    QWidget parent;
    parent.resize(420, 380);
    auto* view = new CameraView(0, set, viewer_state, &parent);
    view->SetArt(SkinArt::Build(1, kSkin1Palette, 1.0));
    view->SetImageRect(QRect(20, 40, 360, 288));
    parent.show();
    QApplication::processEvents();

    const PictureGeometry g = GeometryFor(set, kPal, 1);
    const std::vector<uint8_t> bits = Picture(g);
    PictureHandOver hand_over(g.Bytes());
    std::binary_semaphore asked(0);
    std::atomic<bool> running{true};
    std::thread decoder([&] {
        const PictureTicket ticket{0, bits.data(), 1, kPal, g.width, g.height};
        while (running.load()) hand_over.Deliver(ticket, std::chrono::milliseconds(1000), [&] { asked.release(); });
    });

    for (auto _ : state) {
        asked.acquire();
        const auto start = Clock::now();
        if (hand_over.Collect()) view->ShowHeldPicture(hand_over.Latest());
        view->repaint(view->LocalImageRect());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    running.store(false);
    // Let a last offer through so the decoder thread sees the stop.
    if (asked.try_acquire_for(std::chrono::seconds(2))) hand_over.Collect();
    decoder.join();
    state.counters["lost"] = static_cast<double>(hand_over.GivenUp());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DisplayedPicture)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_CroppedCopy(benchmark::State& state) {
    const CCurentSet set = LevelOneSet();
    const PictureGeometry g = GeometryFor(set, kPal, 1);
    const std::vector<uint8_t> bits = Picture(g);
    std::vector<uint32_t> out(360 * 288);
    CroppedPictureCopier copier;
    copier.Prepare(g, 360, 288);
    for (auto _ : state) {
        copier.Copy(bits.data(), bits.size(), out.data(), 360);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CroppedCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
