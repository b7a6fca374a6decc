/*
 * Matches a request against the kPaths table, where each entry is a prefix, an optional one-digit
 * number and a suffix with a single method, and turns the result into a Route or an error status.
 * GET routes return as soon as they match; POST routes then go through the token, size and JSON
 * body checks in that order, each failure giving its own status.
 */
#include "tools/quorvex-bridge/routes.h"

#include <nlohmann/json.hpp>

#include "tools/quorvex-bridge/json_text.h"

namespace quorvex::bridge {

namespace {

constexpr int kCameras = 6;
constexpr int kRelays = 4;
constexpr int kMinLevel = 1;  // live pictures: 360 x 288 ...
constexpr int kMaxLevel = 5;  // ... 23 x 18

struct PathRule {
    const char* prefix;  // up to the number, or the whole path when there is none
    const char* suffix;  // after the number
    int highest;         // numbers 1..highest; 0: no number in the path
    const char* method;
    RouteKind kind;
};

// Per path one method; the table is also what 405 answers list.
constexpr PathRule kPaths[] = {
    {"/", "", 0, "GET", RouteKind::kPage},
    {"/status", "", 0, "GET", RouteKind::kStatus},
    {"/metrics", "", 0, "GET", RouteKind::kMetrics},
    {"/events", "", 0, "GET", RouteKind::kEvents},
    {"/cameras/", "/stream.mjpg", kCameras, "GET", RouteKind::kStream},
    {"/cameras/", "/snapshot.jpg", kCameras, "GET", RouteKind::kSnapshotPicture},
    {"/cameras/", "/snapshot", kCameras, "POST", RouteKind::kCaptureSnapshot},
    {"/cameras/", "/scale", kCameras, "POST", RouteKind::kSetScale},
    {"/relays/", "", kRelays, "POST", RouteKind::kSetRelay},
};

Route Error(int status, std::string message) {
    Route r;
    r.status = status;
    r.error = std::move(message);
    return r;
}

// One decimal digit 1..highest and nothing else: no signs, zeros, spaces or long numbers.
bool SmallNumber(std::string_view text, int highest, int* out) {
    // Only '1' to '0' + highest passes: with highest 6, "6" gives 6 while "7", "06" or "+1" fail.
    if (text.size() != 1 || text[0] < '1' || text[0] > '0' + highest) return false;
    *out = text[0] - '0';
    return true;
}

// Whether the path is one of rule's; *number gets its number. *out_of_range tells that the path
// has the rule's shape with a bad number (for "no such camera" rather than "no such path").
bool Matches(const PathRule& rule, std::string_view path, int* number, bool* out_of_range) {
    const std::string_view prefix = rule.prefix, suffix = rule.suffix;
    if (rule.highest == 0) return path == prefix;
    // The number needs at least one character between prefix and suffix, so "/relays/" alone is no
    // path.
    if (path.size() <= prefix.size() + suffix.size()) return false;
    if (path.substr(0, prefix.size()) != prefix || path.substr(path.size() - suffix.size()) != suffix) return false;
    const std::string_view middle = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    // A slash in the middle, as in "/cameras/1/x/stream.mjpg", means another shape: "no such
    // path", not "no such camera".
    if (middle.find('/') != std::string_view::npos) return false;
    // E.g. "/cameras/12/stream.mjpg" fits the shape but its number does not, so out_of_range is
    // set for the camera 404.
    if (SmallNumber(middle, rule.highest, number)) return true;
    *out_of_range = true;
    return false;
}

bool TokenEquals(std::string_view given, std::string_view token) {
    if (token.empty()) return false;
    // Time independent of where they differ.
    unsigned diff = unsigned(given.size() ^ token.size());
    // The length difference is folded into diff and the loop covers the whole given text, so any
    // length difference or any mismatching byte leaves diff nonzero.
    for (size_t i = 0; i < given.size(); ++i) diff |= unsigned(uint8_t(given[i]) ^ uint8_t(token[i % token.size()]));
    return diff == 0;
}

bool Authorized(std::string_view header, std::string_view token) {
    constexpr std::string_view kScheme = "Bearer ";
    // "Bearer " with nothing after it is refused before any comparison.
    if (header.size() <= kScheme.size() || header.substr(0, kScheme.size()) != kScheme) return false;
    return TokenEquals(header.substr(kScheme.size()), token);
}

// The body's one member `key` of the type wanted; false for anything else.
bool BodyMember(std::string_view body, const char* key, nlohmann::json* value) {
    // Parsing without exceptions marks bad JSON as discarded; an object with extra members, e.g.
    // {"on":true,"x":1}, is refused too.
    const nlohmann::json doc = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || doc.size() != 1 || !doc.contains(key)) return false;
    *value = doc.at(key);
    return true;
}

}  // namespace

std::string ErrorJson(const std::string& message) { return JsonText(nlohmann::json{{"error", message}}); }

Route ResolveRoute(const RouteRequest& request, std::string_view token) {
    const PathRule* rule = nullptr;
    const PathRule* wrong_method = nullptr;
    int number = 0;
    bool out_of_range = false;
    // The first entry matching both path and method wins; a path match with another method is
    // remembered for the 405 answer and its Allow value.
    for (const PathRule& candidate : kPaths) {
        int n = 0;
        if (!Matches(candidate, request.path, &n, &out_of_range)) continue;
        if (request.method == candidate.method) {
            rule = &candidate;
            number = n;
            break;
        }
        wrong_method = &candidate;
    }
    if (rule == nullptr) {
        if (wrong_method != nullptr) {
            Route r = Error(405, std::string("method not allowed; this path takes ") + wrong_method->method);
            r.allow = wrong_method->method;
            return r;
        }
        // This is reached only when no entry fits the path; "/relays/" has 8 characters, which
        // picks the relay message.
        if (out_of_range)
            return Error(404, request.path.substr(0, 8) == "/relays/" ? "no such relay (relays are 1 to 4)"
                                                                       : "no such camera (cameras are 1 to 6)");
        return Error(404, "no such path");
    }

    Route r;
    r.kind = rule->kind;
    if (rule->kind == RouteKind::kSetRelay) {
        r.relay = number;
    } else {
        r.camera = number;
    }
    // GET routes need no token and no body.
    if (std::string_view(rule->method) != "POST") return r;

    if (token.empty()) return Error(403, "control requests are disabled: the bridge has no token file");
    if (!Authorized(request.authorization, token)) return Error(401, "missing or wrong bearer token");
    if (request.body_too_large || request.body.size() > kMaxBodyBytes)
        return Error(413, "request body larger than " + std::to_string(kMaxBodyBytes) + " bytes");
    nlohmann::json value;
    // kCaptureSnapshot takes no body fields, so after these checks it falls to default with only
    // its camera set.
    switch (rule->kind) {
        case RouteKind::kSetRelay:
            if (!BodyMember(request.body, "on", &value) || !value.is_boolean())
                return Error(400, "body must be {\"on\":true} or {\"on\":false}");
            r.on = value.get<bool>();
            break;
        case RouteKind::kSetScale:
            if (!BodyMember(request.body, "level", &value) || !value.is_number_integer() ||
                value.get<int64_t>() < kMinLevel || value.get<int64_t>() > kMaxLevel)
                return Error(400, "body must be {\"level\":L} with L from 1 to 5");
            r.level = int(value.get<int64_t>());
            break;
        default: break;
    }
    return r;
}

}  // namespace quorvex::bridge
