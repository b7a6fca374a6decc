// Request routing: every path, method, token and body case as one table row.
#include "tools/quorvex-bridge/routes.h"
#include "tools/quorvex-bridge/status.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorvex::bridge {
namespace {

// The token ResolveRoute is given; kAuth is the one header value that matches it, as the 401 rows
// show by changing single characters.
constexpr std::string_view kToken = "tok-123";
constexpr const char* kAuth = "Bearer tok-123";

// One request with its expected outcome; error rows stop after status, so kind stays kError, which
// every refused request must also report.
struct Case {
    const char* method;
    std::string path;
    const char* authorization;
    std::string body;
    int status;
    RouteKind kind = RouteKind::kError;
    int number = 0;  // camera or relay
    int value = 0;   // relay on (1/0) or scale level
};

// Cameras 1 to 6 and relays 1 to 4 resolve; leading zeros, signs, spaces and overflowing numbers
// give 404. The method is checked before the token (POST /status with a token is 405), the path
// before the token (relay 5 with a token is 404), and the token before the body (a good body
// without a token is 401). The NUL row keeps its nine bytes because its string is built with an
// explicit length, and the last row is valid JSON made too large by padding alone.
const Case kCases[] = {
    // The reading side.
    {"GET", "/", "", "", 200, RouteKind::kPage},
    {"GET", "/status", "", "", 200, RouteKind::kStatus},
    {"GET", "/metrics", "", "", 200, RouteKind::kMetrics},
    {"GET", "/events", "", "", 200, RouteKind::kEvents},
    {"GET", "/cameras/1/stream.mjpg", "", "", 200, RouteKind::kStream, 1},
    {"GET", "/cameras/6/snapshot.jpg", "", "", 200, RouteKind::kSnapshotPicture, 6},
    // Cameras and relays out of range, numbers in odd spellings.
    {"GET", "/cameras/0/stream.mjpg", "", "", 404},
    {"GET", "/cameras/7/stream.mjpg", "", "", 404},
    {"GET", "/cameras/-1/stream.mjpg", "", "", 404},
    {"GET", "/cameras/99999999999999/stream.mjpg", "", "", 404},
    {"GET", "/cameras/01/stream.mjpg", "", "", 404},
    {"GET", "/cameras/+1/stream.mjpg", "", "", 404},
    {"GET", "/cameras/1 /stream.mjpg", "", "", 404},
    {"GET", "/cameras//stream.mjpg", "", "", 404},
    {"GET", "/cameras/stream.mjpg", "", "", 404},
    {"POST", "/relays/5", kAuth, "{\"on\":true}", 404},
    {"POST", "/relays/0", kAuth, "{\"on\":true}", 404},
    // Path tricks: nothing is normalised, so none of them reaches a route.
    {"GET", "/cameras/1/../status", "", "", 404},
    {"GET", "/cameras/1/../../status", "", "", 404},
    {"GET", "/cameras/../cameras/1/stream.mjpg", "", "", 404},
    {"GET", "/cameras/1/stream.mjpg/", "", "", 404},
    {"GET", "//status", "", "", 404},
    {"GET", "/status/", "", "", 404},
    {"GET", "/STATUS", "", "", 404},
    {"GET", std::string("/status\0x", 9), "", "", 404},
    {"GET", "", "", "", 404},
    {"GET", "status", "", "", 404},
    // Wrong methods.
    {"POST", "/status", kAuth, "", 405},
    {"DELETE", "/cameras/1/stream.mjpg", "", "", 405},
    {"GET", "/relays/1", "", "", 405},
    {"GET", "/cameras/2/scale", "", "", 405},
    {"HEAD", "/", "", "", 405},
    // Control requests and their token.
    {"POST", "/relays/1", kAuth, "{\"on\":true}", 200, RouteKind::kSetRelay, 1, 1},
    {"POST", "/relays/4", kAuth, "{\"on\":false}", 200, RouteKind::kSetRelay, 4, 0},
    {"POST", "/cameras/3/snapshot", kAuth, "", 200, RouteKind::kCaptureSnapshot, 3},
    {"POST", "/cameras/2/scale", kAuth, "{\"level\":3}", 200, RouteKind::kSetScale, 2, 3},
    {"POST", "/cameras/2/scale", kAuth, " { \"level\" : 5 } ", 200, RouteKind::kSetScale, 2, 5},
    {"POST", "/relays/1", "", "{\"on\":true}", 401},
    {"POST", "/relays/1", "Bearer tok-12", "{\"on\":true}", 401},
    {"POST", "/relays/1", "Bearer tok-1234", "{\"on\":true}", 401},
    {"POST", "/relays/1", "bearer tok-123", "{\"on\":true}", 401},
    {"POST", "/relays/1", "Basic tok-123", "{\"on\":true}", 401},
    {"POST", "/relays/1", "Bearer ", "{\"on\":true}", 401},
    {"POST", "/cameras/1/snapshot", "Bearer TOK-123", "", 401},
    // Bodies.
    {"POST", "/relays/1", kAuth, "", 400},
    {"POST", "/relays/1", kAuth, "{\"on\":1}", 400},
    {"POST", "/relays/1", kAuth, "{\"on\":\"true\"}", 400},
    {"POST", "/relays/1", kAuth, "{\"on\":true,\"x\":1}", 400},
    {"POST", "/relays/1", kAuth, "[true]", 400},
    {"POST", "/relays/1", kAuth, "{\"on\":tru", 400},
    {"POST", "/cameras/1/scale", kAuth, "{\"level\":0}", 400},
    {"POST", "/cameras/1/scale", kAuth, "{\"level\":6}", 400},
    {"POST", "/cameras/1/scale", kAuth, "{\"level\":2.5}", 400},
    {"POST", "/cameras/1/scale", kAuth, "{\"level\":-1}", 400},
    {"POST", "/cameras/1/scale", kAuth, "{\"level\":99999999999999999999999}", 400},
    {"POST", "/relays/1", kAuth, "{\"on\":true}" + std::string(kMaxBodyBytes, ' '), 413},
};

// Each row must give the listed status and kind; refused rows must also carry a message, and
// accepted rows are checked for the numbers their kind fills.
TEST(Routes, TableOfRequests) {
    for (const Case& c : kCases) {
        // The body is cut to 40 characters so that the 413 row's padding does not flood the
        // failure output.
        SCOPED_TRACE(std::string(c.method) + " " + c.path + " [" + c.body.substr(0, 40) + "]");
        RouteRequest request;
        request.method = c.method;
        request.path = c.path;
        request.authorization = c.authorization;
        request.body = c.body;
        const Route r = ResolveRoute(request, kToken);
        EXPECT_EQ(r.status, c.status) << r.error;
        EXPECT_EQ(r.kind, c.kind);
        if (c.status != 200) {
            EXPECT_FALSE(r.error.empty());
            continue;
        }
        switch (c.kind) {
            case RouteKind::kSetRelay:
                EXPECT_EQ(r.relay, c.number);
                // A value of 1 means on, 0 off.
                EXPECT_EQ(r.on, c.value == 1);
                break;
            case RouteKind::kSetScale:
                EXPECT_EQ(r.camera, c.number);
                EXPECT_EQ(r.level, c.value);
                break;
            // Every other accepted kind is compared on camera, and rows such as /status leave
            // number at 0, so those routes must report camera 0.
            default: EXPECT_EQ(r.camera, c.number);
        }
    }
}

// With an empty configured token every POST is 403 whatever header it brings, including the one
// that matches kToken elsewhere, while reads still answer 200.
TEST(Routes, WithoutTokenEveryPostIsForbiddenEvenWithAHeader) {
    for (const char* auth : {"", "Bearer ", "Bearer tok-123"}) {
        // The aggregate order is method, path, authorization, body; a fifth member appears in the
        // size test.
        RouteRequest request{"POST", "/relays/1", auth, "{\"on\":true}"};
        EXPECT_EQ(ResolveRoute(request, "").status, 403) << auth;
    }
    RouteRequest get{"GET", "/status", "", ""};
    EXPECT_EQ(ResolveRoute(get, "").status, 200);
}

TEST(Routes, WrongMethodNamesTheRightOne) {
    RouteRequest request{"GET", "/relays/2", "", ""};
    const Route r = ResolveRoute(request, kToken);
    EXPECT_EQ(r.status, 405);
    // allow names the one method the relay path accepts.
    EXPECT_STREQ(r.allow, "POST");
}

TEST(Routes, BodyCutOffByTheServerIsTooLarge) {
    // The fifth member marks a body the server cut off, so even this small valid body is refused
    // as 413.
    RouteRequest request{"POST", "/cameras/1/scale", kAuth, "{\"level\":1}", true};
    EXPECT_EQ(ResolveRoute(request, kToken).status, 413);
    // Token before size: a stranger learns nothing from the size check.
    request.authorization = "";
    EXPECT_EQ(ResolveRoute(request, kToken).status, 401);
}

TEST(Routes, ErrorJsonEscapesTheMessage) {
    // The output must parse as JSON and give back the quotes and the newline unchanged.
    const auto doc = nlohmann::json::parse(ErrorJson("a \"quoted\"\nline"));
    EXPECT_EQ(doc, (nlohmann::json{{"error", "a \"quoted\"\nline"}}));
}

TEST(Routes, JsonTextsSurviveBytesThatAreNotUtf8) {
    // The byte 0xFF is not valid UTF-8 and comes back as the replacement character U+FFFD, encoded
    // EF BF BD.
    EXPECT_EQ(nlohmann::json::parse(ErrorJson("bad \xff byte"))["error"], "bad \xEF\xBF\xBD byte");
    BridgeStatus status;
    status.device = "/dev/tty\xc3";
    status.version_text = "MC\xff\xff";
    // Parsing without exceptions turns invalid text into a discarded value, so the assertion below
    // checks that StatusJson wrote valid JSON despite the stray bytes in both fields.
    const auto doc = nlohmann::json::parse(StatusJson(status), nullptr, false);
    ASSERT_FALSE(doc.is_discarded());
    EXPECT_EQ(doc["link"]["device"], "/dev/tty\xEF\xBF\xBD");
}

}  // namespace
}  // namespace quorvex::bridge
