/*
 * Renders one BridgeStatus in two forms: StatusJson builds a nlohmann::json document of the unit,
 * link, cameras, relays, sensors and snapshot memory, and MetricsText writes Prometheus text lines
 * from the same fields.
 */
#include "tools/quorvex-bridge/status.h"

#include <nlohmann/json.hpp>

#include "tools/quorvex-bridge/json_text.h"

namespace quorvex::bridge {

using nlohmann::json;

const char* LinkStateName(LinkState state) {
    // kConnecting falls out of the switch to the final return, so every path returns a name.
    switch (state) {
        case LinkState::kUp: return "up";
        case LinkState::kDown: return "down";
        case LinkState::kConnecting: break;
    }
    return "connecting";
}

std::string StatusJson(const BridgeStatus& s) {
    json cameras = json::array();
    for (size_t i = 0; i < s.cameras.size(); ++i) {
        const CameraStatus& c = s.cameras[i];
        // Cameras, relays and sensors are numbered from 1 in the output, matching the URLs built
        // here.
        const std::string number = std::to_string(i + 1);
        // fps is rounded to one decimal: 12.34 * 10 + 0.5 = 123.9, truncated to 123, gives 12.3;
        // an empty standard becomes null.
        cameras.push_back({{"number", i + 1},
                           {"present", c.present},
                           {"standard", c.standard.empty() ? json(nullptr) : json(c.standard)},
                           {"width", c.width},
                           {"height", c.height},
                           {"scale", c.scale},
                           {"fps", double(int64_t(c.fps * 10 + 0.5)) / 10},
                           {"pictures", c.pictures},
                           {"dropped", c.dropped},
                           {"stream", "/cameras/" + number + "/stream.mjpg"},
                           {"snapshot", "/cameras/" + number + "/snapshot.jpg"}});
    }
    json relays = json::array();
    for (size_t i = 0; i < s.relays.size(); ++i) relays.push_back({{"number", i + 1}, {"on", s.relays[i]}});
    json sensors = json::array();
    for (size_t i = 0; i < s.sensors.size(); ++i) sensors.push_back({{"number", i + 1}, {"alarm", s.sensors[i]}});
    // A version of 0 and a missing snapshot_memory are written as null rather than as numbers.
    json out = {
        {"unit", {{"version", s.version == 0 ? json(nullptr) : json(s.version)}, {"version_text", s.version_text}}},
        {"link",
         {{"state", LinkStateName(s.link)}, {"device", s.device}, {"speed", s.speed}, {"reconnects", s.reconnects}}},
        {"cameras", cameras},
        {"relays", relays},
        {"sensors", sensors},
        {"snapshot_memory", s.snapshot_memory
                                ? json{{"count", s.snapshot_memory->count}, {"capacity", s.snapshot_memory->capacity}}
                                : json(nullptr)},
    };
    return JsonText(out);
}

namespace {

// Each metric starts with its # HELP and # TYPE lines, as the Prometheus text format asks.
void Metric(std::string* out, const char* name, const char* type, const char* help) {
    *out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

// field is a pointer to member, so one function writes any of the per-camera counters: one line
// per camera, labelled camera="1" to "6".
void PerCamera(std::string* out, const BridgeStatus& s, const char* name, const char* help,
               uint64_t CameraStatus::*field) {
    Metric(out, name, "counter", help);
    for (size_t i = 0; i < s.cameras.size(); ++i)
        *out += std::string(name) + "{camera=\"" + std::to_string(i + 1) + "\"} " +
                std::to_string(s.cameras[i].*field) + "\n";
}

}  // namespace

std::string MetricsText(const BridgeStatus& s) {
    std::string out;
    PerCamera(&out, s, "quorvex_pictures_decoded_total", "Live pictures decoded per camera.", &CameraStatus::pictures);
    PerCamera(&out, s, "quorvex_pictures_dropped_total", "Live pictures received but not decoded per camera.",
              &CameraStatus::dropped);
    PerCamera(&out, s, "quorvex_stream_pictures_skipped_total",
              "Pictures MJPEG clients skipped because they were still sending an earlier one.", &CameraStatus::skipped);
    Metric(&out, "quorvex_bytes_received_total", "counter", "Compressed video bytes received from the unit.");
    out += "quorvex_bytes_received_total " + std::to_string(s.bytes_received) + "\n";
    Metric(&out, "quorvex_link_up", "gauge", "1 while the link to the unit is up.");
    // The link gauge is 1 only in kUp; connecting and down both give 0.
    out += std::string("quorvex_link_up ") + (s.link == LinkState::kUp ? "1" : "0") + "\n";
    Metric(&out, "quorvex_reconnects_total", "counter", "Times the link came up again after it was lost.");
    out += "quorvex_reconnects_total " + std::to_string(s.reconnects) + "\n";
    Metric(&out, "quorvex_http_clients", "gauge", "HTTP clients connected, by kind.");
    // The client counts are gauges with a kind label, one line each for stream and events.
    out += "quorvex_http_clients{kind=\"stream\"} " + std::to_string(s.stream_clients) + "\n";
    out += "quorvex_http_clients{kind=\"events\"} " + std::to_string(s.event_clients) + "\n";
    return out;
}

}  // namespace quorvex::bridge
