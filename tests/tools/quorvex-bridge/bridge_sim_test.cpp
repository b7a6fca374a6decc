// quorvex-bridge end to end against quorvex-sim on a pseudo-terminal; its HTTP answers read
// by clients we did not write where one exists (ffmpeg for the MJPEG streams, djpeg for
// pictures).
#include <map>

#include "control/link/unit_errors.h"
#include "tests/tools/quorvex-bridge/bridge_process.h"

namespace quorvex::bridge::test {
namespace {

using nlohmann::json;

// Written to the token file by WriteToken and sent by Bearer by default. RelaySwitchNeedsTheToken
// changes only its last character to get a token the bridge must reject.
constexpr const char* kToken = "s3cret-token";
// Cam1 PAL, Cam2 NTSC, Cam3 nothing connected, Cam4 to Cam6 absent.
const std::vector<std::string> kCameras = {"--cameras", "0,1:ntsc,2:none"};

// Adds the token helpers that the control tests need on top of BridgeSimTest's simulator and
// bridge handling.
class BridgeTest : public BridgeSimTest {
protected:
    // The trailing newline is part of the file. OptionsTest shows that surrounding whitespace in a
    // token file is trimmed, so the bridge compares only the bare token.
    void WriteToken() {
        std::ofstream(Path("token")) << kToken << "\n";
    }
    // Returns one complete header line ending in CRLF, so it can be passed as the headers argument
    // of Http or RequestText as it is.
    std::string Bearer(const std::string& token = kToken) { return "Authorization: Bearer " + token + "\r\n"; }
};

TEST_F(BridgeTest, TwoCameraStreamsDecodeWithFfmpeg) {
    // The simulator's own options come first, followed by the shared camera layout from kCameras.
    std::vector<std::string> sim = {"--unpaced"};
    sim.insert(sim.end(), kCameras.begin(), kCameras.end());
    StartSim(sim);
    StartBridge();
    ASSERT_TRUE(WaitForLinkUp()) << Log();

    // Each ffmpeg stops after this many frames, and the expected size of each raw output file is
    // derived from it.
    constexpr int kPictures = 5;
    // Expected decoded size per camera, following kCameras: PAL on camera 1 and NTSC on camera 2.
    struct Reader {
        int camera, width, height;
        pid_t pid = -1;
    } readers[] = {{1, 360, 288}, {2, 360, 243}};
    for (Reader& r : readers) {
        const std::string out = Path("cam" + std::to_string(r.camera) + ".rgb");
        // Both ffmpeg processes are spawned before either is waited on, so the two streams are
        // read at the same time. Raw RGB24 output makes the file size exact.
        r.pid = SpawnProgram({"ffmpeg", "-nostdin", "-v", "error", "-f", "mjpeg", "-i",
                              Url("/cameras/" + std::to_string(r.camera) + "/stream.mjpg"), "-frames:v",
                              std::to_string(kPictures), "-f", "rawvideo", "-pix_fmt", "rgb24", "-y", out},
                             "/dev/null", Path("ffmpeg" + std::to_string(r.camera) + ".err"));
    }
    for (Reader& r : readers) {
        SCOPED_TRACE("camera " + std::to_string(r.camera));
        // Allows each process up to 60 s. On failure the message shows ffmpeg's stderr.
        EXPECT_EQ(WaitProgram(r.pid, 60000), 0) << ReadFile(Path("ffmpeg" + std::to_string(r.camera) + ".err"));
        // Expects frames × width × height × 3 bytes. Camera 1: 5·360·288·3 = 1,555,200. Camera 2:
        // 5·360·243·3 = 1,312,200.
        EXPECT_EQ(fs::file_size(Path("cam" + std::to_string(r.camera) + ".rgb")),
                  uintmax_t(kPictures) * r.width * r.height * 3);
    }
    // The run ends with a zero from StopBridge, with both readers already finished.
    EXPECT_EQ(StopBridge(), 0) << Log();
}

// A client that does not read holds up nobody: the unit's pictures go on, another client of
// the same camera gets every one of them, and the idle one's missed pictures are counted.
TEST_F(BridgeTest, IdleClientSkipsWhileAnotherGetsEveryPicture) {
    // Only camera 1 is configured, so camera index 0 in the status is the one being streamed.
    StartSim({"--unpaced", "--cameras", "0"});
    StartBridge();
    ASSERT_TRUE(WaitForLinkUp()) << Log();
    // Pictures the bridge has decoded for camera 1, read fresh from the status on each call.
    auto decoded = [&] { return Status()["cameras"][0]["pictures"].get<int>(); };
    // The multipart boundary line that starts every picture part, so counting it counts parts.
    const std::string kPart = "--quorvexframe\r\n";
    auto parts = [&](const std::string& r) {
        size_t n = 0;
        // Searching again from at + 1 counts each boundary exactly once.
        for (size_t at = r.find(kPart); at != std::string::npos; at = r.find(kPart, at + 1)) ++n;
        return n;
    };

    // The idle connection gets a 4096-byte receive buffer and is never read, so it fills quickly.
    // The fast one keeps the system's default buffer.
    HttpConnection idle(http_port_, 4096), fast(http_port_);
    ASSERT_TRUE(idle.Send(RequestText("GET", "/cameras/1/stream.mjpg")));
    ASSERT_TRUE(fast.Send(RequestText("GET", "/cameras/1/stream.mjpg")));
    std::string received;
    // Waits until the fast client holds at least one part, so the stream is known to be running
    // before the baselines are taken.
    ASSERT_TRUE(fast.ReadUntil(&received, 10000, [&](const std::string& r) { return parts(r) >= 1; }));
    // Scrapes camera 1's skip counter from /metrics. Returns -1 when the series is missing, which
    // ends the wait loop after 4 s and fails the later EXPECT_GT.
    auto skipped = [&] {
        const std::string metrics = Http(http_port_, "GET", "/metrics").body;
        std::smatch m;
        if (!std::regex_search(metrics, m, std::regex("quorvex_stream_pictures_skipped_total\\{camera=\"1\"\\} ([0-9]+)")))
            return -1;
        return std::stoi(m[1].str());
    };
    // Baselines taken here are compared with the counts after the loop.
    const int first = decoded();
    const size_t parts_before = parts(received);
    // At least 4 s, and until the idle client's socket is full and it starts to skip (how long
    // that takes depends on the socket buffers and the picture rate); the fast one reads all the
    // while.
    const auto start = std::chrono::steady_clock::now();
    // Runs at least 4 s, and beyond that only while nothing has been skipped, with a 60 s cap.
    // Each pass reads the fast client for up to 1 s, so its socket never fills.
    while ((skipped() == 0 || std::chrono::steady_clock::now() - start < std::chrono::seconds(4)) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
        fast.ReadUntil(&received, 1000);
    // The decoded count is sampled before the final read, so every picture it counts has had a
    // chance to reach the fast client.
    const int last = decoded();
    fast.ReadUntil(&received, 300);  // the part of the last picture counted
    EXPECT_GT(skipped(), 0);
    // More than 8 new pictures show the unit kept sending while the idle client was blocked.
    EXPECT_GT(last - first, 8) << "the unit's pictures stalled";
    // The +2 allows for pictures decoded but not yet sent at the two sampling points. Example:
    // first = 10 and last = 30 need at least 18 new parts. The subtraction cannot underflow
    // because received only grows.
    EXPECT_GE(parts(received) - parts_before + 2, size_t(last - first));
}

TEST_F(BridgeTest, SnapshotPictureReadByDjpeg) {
    std::vector<std::string> sim = {"--unpaced"};
    sim.insert(sim.end(), kCameras.begin(), kCameras.end());
    StartSim(sim);
    // Selects the unit by the path of the simulator's pseudo-terminal instead of by --port.
    StartBridge({"--device", sim_->Device()});  // the unit by its device, not by a COM number
    // Camera 2 is index 1. Asking before it has decoded a picture would get no snapshot. This wait
    // also implies the link is up.
    ASSERT_TRUE(WaitForStatus([](const json& s) { return s["cameras"][1]["pictures"].get<int>() > 0; }, 20000));

    const HttpAnswer a = Http(http_port_, "GET", "/cameras/2/snapshot.jpg");
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.Header("Content-Type"), "image/jpeg");
    // DjpegSize decodes the body with djpeg. NTSC gives 360×243.
    EXPECT_EQ(DjpegSize(a.body), std::make_pair(360, 243));

    // A camera with nothing connected never has a picture.
    const HttpAnswer none = Http(http_port_, "GET", "/cameras/3/snapshot.jpg");
    // Camera 3 is configured as ":none" in kCameras, so the answer is 503 instead of a picture.
    EXPECT_EQ(none.status, 503);
    // The non-throwing parse returns a discarded value on bad JSON, and contains is false there,
    // so a non-JSON body fails the check instead of throwing.
    EXPECT_TRUE(json::parse(none.body, nullptr, false).contains("error")) << none.body;
}

TEST_F(BridgeTest, StatusAndMetricsDescribeTheUnit) {
    // The version passed to the simulator should come back both as a number and as "MC" followed
    // by the number.
    std::vector<std::string> sim = {"--unpaced", "--version", "3146"};
    sim.insert(sim.end(), kCameras.begin(), kCameras.end());
    StartSim(sim);
    StartBridge();
    // Waiting for three pictures gives a positive fps and a decoded counter of at least 3 for the
    // checks below.
    ASSERT_TRUE(WaitForStatus([](const json& s) { return s["cameras"][0]["pictures"].get<int>() >= 3; }, 20000));

    const json s = Status();
    EXPECT_EQ(s["unit"]["version"], 3146);
    EXPECT_EQ(s["unit"]["version_text"], "MC3146");
    EXPECT_EQ(s["link"]["state"], "up");
    EXPECT_EQ(s["link"]["speed"], 115200);
    EXPECT_EQ(s["link"]["device"], sim_->Device());
    // All six camera slots are reported, including the ones the unit does not have.
    ASSERT_EQ(s["cameras"].size(), 6u);
    // standard is json so that nullptr compares against a JSON null for cameras without a signal.
    struct Row {
        bool present;
        json standard;
        int width, height;
    } rows[] = {{true, "PAL", 360, 288}, {true, "NTSC", 360, 243}, {false, nullptr, 0, 0},
                {false, nullptr, 0, 0},  {false, nullptr, 0, 0},   {false, nullptr, 0, 0}};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE("camera " + std::to_string(i + 1));
        const json& c = s["cameras"][i];
        // i + 1 is a size_t compared with a JSON number. Camera numbers are 1-based.
        EXPECT_EQ(c["number"], i + 1);
        EXPECT_EQ(c["present"], rows[i].present);
        EXPECT_EQ(c["standard"], rows[i].standard);
        EXPECT_EQ(c["width"], rows[i].width);
        EXPECT_EQ(c["height"], rows[i].height);
        EXPECT_EQ(c["stream"], "/cameras/" + std::to_string(i + 1) + "/stream.mjpg");
        EXPECT_EQ(c["snapshot"], "/cameras/" + std::to_string(i + 1) + "/snapshot.jpg");
    }
    EXPECT_GT(s["cameras"][0]["fps"].get<double>(), 0);
    EXPECT_EQ(s["relays"].size(), 4u);
    EXPECT_EQ(s["sensors"].size(), 8u);
    // No picture has been captured into the unit's memory in this test.
    EXPECT_EQ(s["snapshot_memory"]["count"], 0);

    const HttpAnswer page = Http(http_port_, "GET", "/");
    EXPECT_EQ(page.status, 200);
    // rfind(prefix, 0) == 0 is a prefix test, so a charset parameter after the type is allowed.
    EXPECT_EQ(page.Header("Content-Type").rfind("text/html", 0), 0u) << page.Header("Content-Type");
    EXPECT_NE(page.body.find("</html>"), std::string::npos);

    const HttpAnswer m = Http(http_port_, "GET", "/metrics");
    ASSERT_EQ(m.status, 200);
    // Checks for the Prometheus text exposition format, version 0.0.4.
    EXPECT_EQ(m.Header("Content-Type").rfind("text/plain; version=0.0.4", 0), 0u) << m.Header("Content-Type");
    // name{labels} value, every sample line in the exposition format.
    std::map<std::string, double> samples;
    std::istringstream lines(m.body);
    std::string line;
    // Group 1 is the series key (name plus at most one lowercase label), group 2 is the label
    // part, and group 3 is an unsigned value. Example: "quorvex_link_up 1" maps key
    // "quorvex_link_up" to 1. Any other sample line fails the test.
    const std::regex sample("([a-z_]+(\\{[a-z]+=\"[a-z0-9]+\"\\})?) ([0-9.]+)");
    while (std::getline(lines, line)) {
        // Blank lines and # lines (HELP and TYPE) carry no sample.
        if (line.empty() || line[0] == '#') continue;
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, sample)) << line;
        // If a key repeats, the last value wins.
        samples[match[1].str()] = std::stod(match[3].str());
    }
    EXPECT_GE(samples["quorvex_pictures_decoded_total{camera=\"1\"}"], 3);
    EXPECT_EQ(samples["quorvex_pictures_decoded_total{camera=\"3\"}"], 0);
    // count() checks that the series exists, here even for camera 6, which the unit lacks. For the
    // client gauges the value is not fixed.
    EXPECT_EQ(samples.count("quorvex_pictures_dropped_total{camera=\"6\"}"), 1u);
    EXPECT_EQ(samples.count("quorvex_stream_pictures_skipped_total{camera=\"2\"}"), 1u);
    // More than 1000 bytes from the unit, since at least three pictures were decoded.
    EXPECT_GT(samples["quorvex_bytes_received_total"], 1000);
    EXPECT_EQ(samples["quorvex_link_up"], 1);
    EXPECT_EQ(samples["quorvex_reconnects_total"], 0);
    EXPECT_EQ(samples.count("quorvex_http_clients{kind=\"stream\"}"), 1u);
    EXPECT_EQ(samples.count("quorvex_http_clients{kind=\"events\"}"), 1u);
}

TEST_F(BridgeTest, EventsDeliverSensorAlarmAndMotion) {
    // Sensor 3 active, normal level low, naming camera 2: its alarm drives camera 2's motion
    // over the threshold.
    StartSim({"--unpaced", "--sensor-period", "0", "--alarm-at-ms", "4000:3", "--sensor-rules",
              "04000000020000000000000000000000000000000000"});
    // The simulator runs the sensor rules and the timed alarm given above.
    StartBridge();
    ASSERT_TRUE(WaitForLinkUp()) << Log();

    // The event stream is opened only after the link is up. The 20 s read below covers the alarm
    // and its end.
    HttpConnection events(http_port_);
    ASSERT_TRUE(events.Send(RequestText("GET", "/events")));
    std::string received;
    // Only the presence of all three events is checked, not their order. Each must match its text
    // exactly, including key order and the blank line that ends an SSE event.
    const bool all = events.ReadUntil(&received, 20000, [](const std::string& r) {
        return r.find("event: sensor\ndata: {\"alarm\":true,\"sensor\":3}\n\n") != std::string::npos &&
               std::regex_search(r, std::regex("event: motion\ndata: \\{\"camera\":2,\"level\":[0-9]+,\"motion\":true\\}")) &&
               r.find("event: sensor\ndata: {\"alarm\":false,\"sensor\":3}\n\n") != std::string::npos;
    });
    EXPECT_TRUE(all) << received;
    // ParseAnswer splits at the first blank line, so the stream's head is read even though the
    // body never ends.
    const HttpAnswer head = ParseAnswer(received);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.Header("Content-Type"), "text/event-stream");
}

TEST_F(BridgeTest, EventsDeliverUnitErrorReports) {
    // The bridge is started without WaitForLinkUp. The 20 s read below also covers bringing the
    // link up.
    StartSim({"--unpaced", "--unit-commands", "0.5"});
    StartBridge();
    HttpConnection events(http_port_);
    ASSERT_TRUE(events.Send(RequestText("GET", "/events")));
    // The simulator reports random codes 1 to 9; each event carries the unit's own text for
    // its code (9 is none of the unit's: the unknown-error text).
    const std::regex report("event: unit_error\ndata: (\\{[^\n]*\\})\n\n");
    // Maps each code to its text over every complete unit_error event. A repeated code keeps its
    // last text, so three entries mean three distinct codes.
    const auto reports = [&](const std::string& r) {
        std::map<int, std::string> texts;
        for (auto it = std::sregex_iterator(r.begin(), r.end(), report); it != std::sregex_iterator(); ++it) {
            const json data = json::parse((*it)[1].str());
            texts[data["code"].get<int>()] = data["text"].get<std::string>();
        }
        return texts;
    };
    std::string received;
    // Only the first 2000 characters are printed on failure, to keep a long stream out of the log.
    EXPECT_TRUE(events.ReadUntil(&received, 20000, [&](const std::string& r) { return reports(r).size() >= 3; }))
        << received.substr(0, 2000);
    for (const auto& [code, text] : reports(received)) {
        // Every text must match the same table the bridge uses and carry the "QX " prefix.
        EXPECT_EQ(text, quorvex::link::UnitErrorText(code)) << "code " << code;
        EXPECT_EQ(text.rfind("QX ", 0), 0u) << "code " << code << ": " << text;
    }
}

TEST_F(BridgeTest, RelaySwitchNeedsTheToken) {
    StartSim({"--unpaced"});
    StartBridge();  // no token file: control requests are off
    ASSERT_TRUE(WaitForLinkUp()) << Log();
    // With no token file, even a well-formed Bearer header gets 403.
    EXPECT_EQ(Http(http_port_, "POST", "/relays/2", Bearer(), "{\"on\":true}").status, 403);
    // Only the bridge is restarted; the simulator keeps running across both phases.
    ASSERT_EQ(StopBridge(), 0);

    WriteToken();
    StartBridge({"--token-file", Path("token")});
    ASSERT_TRUE(WaitForLinkUp()) << Log();
    // A missing header and a wrong token both get 401, and the relay must stay off.
    EXPECT_EQ(Http(http_port_, "POST", "/relays/2", "", "{\"on\":true}").status, 401);
    EXPECT_EQ(Http(http_port_, "POST", "/relays/2", Bearer("s3cret-tokeX"), "{\"on\":true}").status, 401);
    // Relays are 0-based in the status array, so relay 2 is index 1.
    EXPECT_FALSE(Status()["relays"][1]["on"].get<bool>());

    // Opened before the switch so that the relay event cannot be missed.
    HttpConnection events(http_port_);
    ASSERT_TRUE(events.Send(RequestText("GET", "/events")));
    const HttpAnswer on = Http(http_port_, "POST", "/relays/2", Bearer(), "{\"on\":true}");
    ASSERT_EQ(on.status, 200) << on.body;
    // The answer echoes the relay number and the requested state.
    EXPECT_EQ(json::parse(on.body), (json{{"relay", 2}, {"on", true}}));
    // The status shows what the unit answers when asked for its relays.
    EXPECT_TRUE(Status()["relays"][1]["on"].get<bool>());
    std::string received;
    EXPECT_TRUE(events.ReadUntil(&received, 5000, [](const std::string& r) {
        return r.find("event: relay\ndata: {\"on\":true,\"relay\":2}\n\n") != std::string::npos;
    })) << received;

    // Switching off is checked the same way, in the status the unit reports.
    ASSERT_EQ(Http(http_port_, "POST", "/relays/2", Bearer(), "{\"on\":false}").status, 200);
    EXPECT_FALSE(Status()["relays"][1]["on"].get<bool>());
}

TEST_F(BridgeTest, ScaleAndSnapshotCaptureReachTheUnit) {
    std::vector<std::string> sim = {"--unpaced"};
    sim.insert(sim.end(), kCameras.begin(), kCameras.end());
    StartSim(sim);
    WriteToken();
    StartBridge({"--token-file", Path("token")});
    ASSERT_TRUE(WaitForLinkUp()) << Log();

    HttpConnection events(http_port_);
    ASSERT_TRUE(events.Send(RequestText("GET", "/events")));
    // Expects 90×72 on PAL camera 1: a quarter of 360×288 in each direction.
    const HttpAnswer scale = Http(http_port_, "POST", "/cameras/1/scale", Bearer(), "{\"level\":3}");
    ASSERT_EQ(scale.status, 200) << scale.body;
    EXPECT_EQ(json::parse(scale.body), (json{{"camera", 1}, {"level", 3}}));
    std::string received;
    EXPECT_TRUE(events.ReadUntil(&received, 10000, [](const std::string& r) {
        return r.find("event: camera\ndata: {\"camera\":1,\"height\":72,\"standard\":\"PAL\",\"width\":90}\n\n") !=
               std::string::npos;
    })) << received;
    const json s = Status();
    EXPECT_EQ(s["cameras"][0]["scale"], 3);
    EXPECT_EQ(s["cameras"][0]["width"], 90);
    // Once the camera event has arrived, snapshots must already come at the smaller size.
    const HttpAnswer small = Http(http_port_, "GET", "/cameras/1/snapshot.jpg");
    ASSERT_EQ(small.status, 200);
    EXPECT_EQ(DjpegSize(small.body), std::make_pair(90, 72));

    // A picture taken into the unit's memory and downloaded from it.
    const HttpAnswer shot = Http(http_port_, "POST", "/cameras/2/snapshot", Bearer());
    // The POST has no body. RequestText still adds Content-Length: 0 for POST.
    ASSERT_EQ(shot.status, 200) << shot.body;
    EXPECT_EQ(shot.Header("Content-Type"), "image/jpeg");
    EXPECT_EQ(DjpegSize(shot.body), std::make_pair(360, 243));
    // The capture leaves one picture counted in the unit's memory.
    EXPECT_EQ(Status()["snapshot_memory"]["count"], 1);

    // Nothing connected at camera 3: the unit is not asked.
    EXPECT_EQ(Http(http_port_, "POST", "/cameras/3/scale", Bearer(), "{\"level\":2}").status, 409);
}

TEST_F(BridgeTest, ConnectionsBeyondTheLimitAreRefused) {
    StartSim({"--unpaced"});
    // Two connections at once is the limit, so two streams fill it.
    StartBridge({"--max-clients", "2"});
    ASSERT_TRUE(WaitForLinkUp()) << Log();
    // A stream, once the connections of the status requests before have been let go (the
    // bridge counts a closed connection until its thread has ended).
    auto stream = [&] {
        // Retries up to 50 times, 100 ms apart. A connection is returned only once it has received
        // a boundary line, which shows the bridge accepted it as one of the two.
        for (int attempt = 0; attempt < 50; ++attempt) {
            auto c = std::make_unique<HttpConnection>(http_port_);
            std::string r;
            if (c->Send(RequestText("GET", "/cameras/1/stream.mjpg")) &&
                c->ReadUntil(&r, 10000, [](const std::string& got) { return got.find("--quorvexframe") != std::string::npos; }))
                return c;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::unique_ptr<HttpConnection>();
    };
    auto one = stream();
    const auto two = stream();
    ASSERT_TRUE(one && two);
    // A third connection over the limit is closed without an answer, which Http reports as status
    // 0.
    EXPECT_EQ(Http(http_port_, "GET", "/status", "", "", 5000).status, 0);  // closed unanswered
    // The destructor closes the first stream's socket, which frees one slot once the bridge
    // notices.
    one.reset();
    bool answered = false;
    // Up to 50 tries of a request and a 100 ms pause each.
    for (int i = 0; i < 50 && !answered; ++i) {  // until the bridge has noticed the close
        answered = Http(http_port_, "GET", "/status", "", "", 5000).status == 200;
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(answered);
}

// Requests no client should send; each gets a 4xx answer (JSON where it reached the bridge's
// routing) and the bridge goes on serving.
TEST_F(BridgeTest, BadRequestsGetClientErrors) {
    StartSim({"--unpaced"});
    WriteToken();
    StartBridge({"--token-file", Path("token")});
    ASSERT_TRUE(WaitForLinkUp()) << Log();

    const std::string auth = Bearer();
    // 5000 bytes, more than the bridge accepts as a body. In the chunked case, the chunk-size
    // field 1388 is hex for 5000.
    const std::string big(5000, 'x');
    // status is checked exactly only when json_error is set. Otherwise any 4xx answer, or none at
    // all, passes.
    struct Case {
        std::string name;
        std::string raw;
        int status;
        bool json_error;  // routed: {"error": ...}; else the HTTP library answers 4xx or closes
    } cases[] = {
        {"camera 7", RequestText("GET", "/cameras/7/stream.mjpg"), 404, true},
        {"camera 0", RequestText("GET", "/cameras/0/snapshot.jpg"), 404, true},
        {"camera -1", RequestText("GET", "/cameras/-1/stream.mjpg"), 404, true},
        {"huge camera", RequestText("GET", "/cameras/99999999999999/stream.mjpg"), 404, true},
        {"relay 9", RequestText("POST", "/relays/9", auth, "{\"on\":true}"), 404, true},
        {"dot segments", RequestText("GET", "/cameras/1/../status"), 404, true},
        {"encoded dot segments", RequestText("GET", "/cameras/1/%2e%2e/%2E%2E/status"), 404, true},
        {"encoded NUL", RequestText("GET", "/status%00.jpg"), 404, true},
        {"unknown path", RequestText("GET", "/etc/passwd"), 404, true},
        {"wrong method", RequestText("PUT", "/status", "", "{}"), 405, true},
        {"GET on a control path", RequestText("GET", "/relays/1"), 405, true},
        {"no token", RequestText("POST", "/relays/1", "", "{\"on\":true}"), 401, true},
        {"wrong token", RequestText("POST", "/relays/1", "Authorization: Bearer nope\r\n", "{\"on\":true}"), 401, true},
        {"bad body", RequestText("POST", "/relays/1", auth, "{\"on\":\"yes\"}"), 400, true},
        {"bad level", RequestText("POST", "/cameras/1/scale", auth, "{\"level\":9}"), 400, true},
        {"oversized body", RequestText("POST", "/relays/1", auth, big), 413, true},
        {"oversized body announced",
         "POST /relays/1 HTTP/1.0\r\n" + auth + "Content-Length: 4097\r\n\r\n", 413, true},
        {"body length past 64 bits",
         "POST /relays/1 HTTP/1.0\r\n" + auth + "Content-Length: 99999999999999999999\r\n\r\n", 413, false},
        {"oversized chunked body",
         "POST /relays/1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + auth +
             "Transfer-Encoding: chunked\r\n\r\n1388\r\n" + big + "\r\n0\r\n\r\n",
         413, true},
        {"not HTTP", "GARBAGE\r\n\r\n", 400, false},
        {"no version", "GET /status\r\n\r\n", 400, false},
        {"header line without colon", "GET /status HTTP/1.0\r\nNoColonHere\r\n\r\n", 400, false},
        {"headers over the memory limit",
         "GET /status HTTP/1.0\r\nX-Big: " + std::string(100000, 'a') + "\r\n\r\n", 431, false},
    };
    // Each case gets a fresh connection so that one case cannot affect the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpConnection connection(http_port_);
        ASSERT_TRUE(connection.Connected());
        // The Send result is ignored because the bridge may answer and close before reading all of
        // an oversized request.
        connection.Send(c.raw);  // the server may close before it has all
        std::string raw;
        // With no predicate this reads until the server closes or 10 s pass.
        connection.ReadUntil(&raw, 10000);
        const HttpAnswer a = ParseAnswer(raw);
        if (c.json_error) {
            EXPECT_EQ(a.status, c.status) << raw.substr(0, 300);
            EXPECT_EQ(a.Header("Content-Type"), "application/json");
            EXPECT_TRUE(json::parse(a.body, nullptr, false).contains("error")) << a.body;
        } else if (a.status != 0) {
            EXPECT_GE(a.status, 400) << raw.substr(0, 300);
            EXPECT_LT(a.status, 500) << raw.substr(0, 300);
        }
    }
    // Percent-encoding of ordinary characters is just another spelling; of a NUL it is kept
    // as it is, so that it cannot cut the path short.
    EXPECT_EQ(Http(http_port_, "GET", "/%73tatus").status, 200);
    // A trailing encoded NUL stays part of the path, so it names no route.
    EXPECT_EQ(Http(http_port_, "GET", "/status%00").status, 404);
    // After all the bad requests the link is still up and the bridge exits with status 0.
    EXPECT_EQ(Status()["link"]["state"], "up");
    EXPECT_EQ(StopBridge(), 0) << Log();
}

}  // namespace
}  // namespace quorvex::bridge::test
