#pragma once
// One snapshot of the bridge's state, and the two texts made from it: the JSON of GET /status
// and the Prometheus text of GET /metrics. Both come from the same snapshot, so they agree.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvex::bridge {

enum class LinkState { kConnecting, kUp, kDown };
const char* LinkStateName(LinkState state);  // "connecting", "up", "down"

struct CameraStatus {
    bool present = false;
    std::string standard;  // "PAL", "NTSC", empty when unknown
    int width = 0;
    int height = 0;
    int scale = 1;
    double fps = 0;
    uint64_t pictures = 0;
    uint64_t dropped = 0;
    uint64_t skipped = 0;
};

struct SnapshotMemory {
    int count = 0;
    int capacity = 0;
};

struct BridgeStatus {
    int version = 0;  // 0 when not known
    std::string version_text;
    LinkState link = LinkState::kConnecting;
    std::string device;
    int speed = 0;
    uint64_t reconnects = 0;
    std::array<CameraStatus, 6> cameras{};
    std::array<bool, 4> relays{};
    std::array<bool, 8> sensors{};  // alarm
    std::optional<SnapshotMemory> snapshot_memory;
    uint64_t bytes_received = 0;
    int stream_clients = 0;
    int event_clients = 0;
};

std::string StatusJson(const BridgeStatus& status);
std::string MetricsText(const BridgeStatus& status);

}  // namespace quorvex::bridge
