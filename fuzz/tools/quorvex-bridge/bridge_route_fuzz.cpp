// Arbitrary requests into the bridge's routing: byte 0 chooses whether the bridge has a token
// (bit 0) and whether the server cut the body off (bit 1); the rest is method, path,
// Authorization header and body separated by newlines. The answer must be one of the known
// statuses, name only cameras 1..6, relays 1..4 and levels 1..5, and carry a message exactly
// when it is an error. The path is also read as a listen address.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/quorvex-bridge/options.h"
#include "tools/quorvex-bridge/routes.h"

namespace {

using namespace quorvex::bridge;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

std::string_view Piece(std::string_view* rest) {
    const size_t end = rest->find('\n');
    const std::string_view piece = rest->substr(0, end);
    *rest = end == std::string_view::npos ? std::string_view() : rest->substr(end + 1);
    return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    RouteRequest request;
    request.method = Piece(&rest);
    request.path = Piece(&rest);
    request.authorization = Piece(&rest);
    request.body = rest;
    request.body_too_large = (data[0] & 2) != 0;
    const std::string_view token = (data[0] & 1) ? "tok-123" : "";

    const Route r = ResolveRoute(request, token);
    switch (r.status) {
        case 200: Check(r.kind != RouteKind::kError && r.error.empty()); break;
        case 400: case 401: case 403: case 404: case 405: case 413:
            Check(r.kind == RouteKind::kError && !r.error.empty());
            Check(nlohmann::json::parse(ErrorJson(r.error), nullptr, false)["error"] == r.error);
            break;
        default: Check(false);
    }
    Check(r.status != 405 || std::string_view(r.allow).size() > 0);
    const bool post = r.kind == RouteKind::kSetRelay || r.kind == RouteKind::kSetScale ||
                      r.kind == RouteKind::kCaptureSnapshot;
    if (post) Check(!token.empty() && request.authorization == "Bearer tok-123" && !request.body_too_large);
    if (r.kind == RouteKind::kSetRelay) Check(r.relay >= 1 && r.relay <= 4);
    if (r.kind == RouteKind::kSetScale) Check(r.level >= 1 && r.level <= 5);
    if (r.kind == RouteKind::kStream || r.kind == RouteKind::kSnapshotPicture || r.kind == RouteKind::kSetScale ||
        r.kind == RouteKind::kCaptureSnapshot)
        Check(r.camera >= 1 && r.camera <= 6);

    std::string host;
    int port = -1;
    if (ParseListenAddress(std::string(request.path), &host, &port)) Check(port >= 0 && port <= 65535 && !host.empty());
    return 0;
}
