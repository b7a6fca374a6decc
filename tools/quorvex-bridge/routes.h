#pragma once
// Request routing: method, path (as the HTTP library gives it, percent-decoded, without the
// query), the Authorization header and the body into what to do, or the error to answer.
// Pure: no I/O, no state; this is what the fuzz target drives.
//
// Order of the checks: unknown path or number out of range 404, wrong method 405, POST without
// the right bearer token 401 (403 when the bridge has no token), body over kMaxBodyBytes 413,
// body not the expected JSON 400.
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvex::bridge {

constexpr size_t kMaxBodyBytes = 4096;

enum class RouteKind {
    kError,
    kPage,             // GET /
    kStatus,           // GET /status
    kMetrics,          // GET /metrics
    kEvents,           // GET /events
    kStream,           // GET /cameras/N/stream.mjpg
    kSnapshotPicture,  // GET /cameras/N/snapshot.jpg
    kSetRelay,         // POST /relays/R {"on":bool}
    kCaptureSnapshot,  // POST /cameras/N/snapshot
    kSetScale,         // POST /cameras/N/scale {"level":L}
};

struct RouteRequest {
    std::string_view method;
    std::string_view path;
    std::string_view authorization;  // the header's value, empty when absent
    std::string_view body;
    bool body_too_large = false;     // the server stopped reading it past kMaxBodyBytes
};

struct Route {
    RouteKind kind = RouteKind::kError;
    int camera = 0;  // 1..6
    int relay = 0;   // 1..4
    bool on = false;
    int level = 0;   // 1..5
    int status = 200;
    std::string error;        // for kError: the message of {"error": ...}
    const char* allow = "";   // for 405: the methods the path takes
};

// token: the bridge's bearer token, empty when it has none (every POST refused).
Route ResolveRoute(const RouteRequest& request, std::string_view token);

// {"error":"<message>"}
std::string ErrorJson(const std::string& message);

}  // namespace quorvex::bridge
