// Arbitrary bytes into the simulated unit's receive path. Byte 0 chooses the unit: bit 0 video
// mode from the start, bit 1 encoded pictures instead of synthetic frames, bit 2 an old unit.
// The rest comes in pieces: a control byte (low 6 bits: piece length - 1; high 2 bits: time
// that passes before it, in steps of 400 ms) and the piece. After every piece the unit's output
// is taken. The unit must neither crash nor break its own bounds.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tools/quorvex-sim/scene_frame_source.h"
#include "tools/quorvex-sim/sim_options.h"
#include "tools/quorvex-sim/sim_unit.h"

namespace {

using namespace quorvex::sim;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void CheckState(const UnitState& s) {
    Check(s.relays <= 0x0F);
    Check(s.memory.Count() <= kMaxSnapshots);
    Check(s.memory.FreePointer() <= kMemoryUnits);
    Check(s.memory.Count() == 0 || s.memory.EndPointer(s.memory.Count() - 1) == s.memory.FreePointer());
    Check(s.microcode.size() == kMicrocodeBytes);
    for (const CameraState& c : s.cameras) Check(c.picture.scale_level >= 1 && c.picture.scale_level <= 5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    std::vector<const char*> argv{"quorvex-sim", "--clock", "2025-03-09 14:05:30", "--sensor-period", "700",
                                  "--frame-bytes", "64:512", "--audio", "0.2", "--unit-commands", "0.2"};
    if (!(mode & 2)) argv.push_back("--synthetic");
    if (mode & 4) argv.insert(argv.end(), {"--version", "3141"});
    SimOptions options;
    std::string error;
    if (!ParseSimOptions(int(argv.size()), argv.data(), &options, &error)) __builtin_trap();
    SimUnit unit(options, MakeFrameSource(options), nullptr, nullptr);

    auto now = SimUnit::Clock::time_point{} + std::chrono::hours(1);
    std::vector<uint8_t> out(4096);  // a few frames per piece: enough to interleave answers
    auto take = [&] {
        const size_t n = unit.TakeOutput(out.data(), out.size(), now);
        Check(n <= out.size());
    };
    if (mode & 1) {
        const uint8_t start[] = {0x02, 0x4B, 0x03, 0x00, 0x17, 0x04, 0x01, 0x03, 0x6F, 0x00};
        unit.Receive(start, sizeof start, now);
        take();
    }
    size_t at = 1;
    while (at < size) {
        const uint8_t control = data[at++];
        const size_t length = std::min<size_t>(size_t(control & 0x3F) + 1, size - at);
        now += std::chrono::milliseconds(400 * (control >> 6));
        unit.Tick(now);
        unit.Receive(data + at, length, now);
        at += length;
        take();
        CheckState(unit.State());
    }
    return 0;
}
