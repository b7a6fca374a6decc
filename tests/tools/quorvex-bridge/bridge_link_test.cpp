// quorvex-bridge keeps its link: the simulated unit goes away and comes back on the same COM
// link, and the bridge reconnects by itself while its clients stay connected.
#include "tests/tools/quorvex-bridge/bridge_process.h"

namespace quorvex::bridge::test {
namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST_F(BridgeSimTest, StreamsResumeAfterTheUnitComesBack) {
    const std::vector<std::string> sim = {"--unpaced", "--cameras", "0,1"};
    StartSim(sim);
    StartBridge();
    ASSERT_TRUE(WaitForLinkUp()) << Log();

    HttpConnection events(http_port_), stream(http_port_);
    ASSERT_TRUE(events.Send(RequestText("GET", "/events")));
    ASSERT_TRUE(stream.Send(RequestText("GET", "/cameras/1/stream.mjpg")));
    const std::string kPart = "--quorvexframe\r\nContent-Type: image/jpeg\r\n";
    std::string pictures, received;
    ASSERT_TRUE(stream.ReadUntil(&pictures, 10000, [&](const std::string& r) { return Count(r, kPart) >= 2; }));
    const std::string metrics = Http(http_port_, "GET", "/metrics").body;
    EXPECT_NE(metrics.find("\nquorvex_http_clients{kind=\"stream\"} 1\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("\nquorvex_http_clients{kind=\"events\"} 1\n"), std::string::npos) << metrics;

    ASSERT_EQ(sim_->Stop(), 0);
    sim_.reset();
    EXPECT_TRUE(events.ReadUntil(&received, 15000, [](const std::string& r) {
        return r.find("event: link\ndata: {\"reason\":") != std::string::npos &&
               r.find("\"state\":\"down\"}") != std::string::npos;
    })) << received;
    EXPECT_NE(Status()["link"]["state"], "up");
    EXPECT_EQ(Http(http_port_, "POST", "/cameras/1/snapshot").status, 403);  // still answering

    // The stream stays open meanwhile and goes on with the unit's next pictures.
    stream.ReadUntil(&pictures, 200);
    const size_t before = Count(pictures, kPart);
    StartSim(sim);
    EXPECT_TRUE(events.ReadUntil(&received, 20000, [](const std::string& r) {
        return r.find("event: link\ndata: {\"reason\":\"\",\"state\":\"up\"}") != std::string::npos;
    })) << received;
    EXPECT_TRUE(stream.ReadUntil(&pictures, 10000, [&](const std::string& r) { return Count(r, kPart) >= before + 2; }))
        << Log();
    const nlohmann::json s = Status();
    EXPECT_EQ(s["link"]["state"], "up");
    EXPECT_EQ(s["link"]["reconnects"], 1);
    EXPECT_TRUE(std::regex_search(Log(), std::regex("level=warn msg=\"link down\" reason=")));
    EXPECT_EQ(Count(Log(), "msg=\"link up\""), 2u) << Log();
    EXPECT_EQ(StopBridge(), 0) << Log();
}

TEST_F(BridgeSimTest, WaitsForAUnitThatIsNotThereYet) {
    StartBridge();
    EXPECT_TRUE(WaitForLog(std::regex("level=warn msg=\"connect failed\" reason=\"[^\"]*COM7"), 5000)) << Log();
    const nlohmann::json s = Status();
    EXPECT_NE(s["link"]["state"], "up");
    EXPECT_EQ(s["unit"]["version"], nullptr);
    EXPECT_EQ(Http(http_port_, "GET", "/cameras/1/snapshot.jpg").status, 503);
    StartSim({"--unpaced"});
    EXPECT_TRUE(WaitForLinkUp(20000)) << Log();
    EXPECT_EQ(Status()["link"]["reconnects"], 0);  // the first link is no reconnection
}

// A unit that goes quiet without hanging up (a pulled cable) is asked after a while and, when
// it does not answer, reconnected; a unit that is quiet because it has nothing to stream is not.
TEST_F(BridgeSimTest, QuietUnitIsAskedBeforeTheLinkCountsAsLost) {
    StartSim({"--unpaced", "--cameras", "0:none"});
    StartBridge();
    ASSERT_TRUE(WaitForLinkUp()) << Log();
    std::this_thread::sleep_for(std::chrono::seconds(13));
    EXPECT_EQ(Status()["link"]["state"], "up");
    EXPECT_EQ(Log().find("link down"), std::string::npos) << Log();
    ASSERT_EQ(StopBridge(), 0);
    ASSERT_EQ(sim_->Stop(), 0);

    // The unit frozen: its line stays open but nothing comes, nor any answer.
    StartSim({"--unpaced", "--cameras", "0"});
    StartBridge();
    ASSERT_TRUE(WaitForLinkUp()) << Log();
    ASSERT_EQ(::kill(sim_->Pid(), SIGSTOP), 0);
    EXPECT_TRUE(WaitForLog(std::regex("level=warn msg=\"link down\" reason=\"the unit stopped answering\""), 30000))
        << Log();
    ASSERT_EQ(::kill(sim_->Pid(), SIGCONT), 0);
    EXPECT_TRUE(WaitForStatus([](const nlohmann::json& st) { return st["link"]["reconnects"] == 1; }, 30000)) << Log();
    EXPECT_EQ(Status()["link"]["state"], "up");
}

// Through the simulated modem: the bridge dials, streams, and dials again when the carrier is
// lost.
TEST_F(BridgeSimTest, DialsTheUnitAndDialsAgainWhenTheCallDrops) {
    StartSim({"--modem", "1", "--modem-number", "555", "--modem-ring-ms", "200", "--modem-unit-rings", "1",
              "--modem-drop-ms", "4000", "--cameras", "0,1", "--unpaced"});
    StartBridge({"--modem", "1", "--number", "555"});
    ASSERT_TRUE(WaitForLinkUp(30000)) << Log();
    nlohmann::json s = Status();
    EXPECT_EQ(s["link"]["device"], "modem 1, number 555");
    EXPECT_EQ(s["link"]["speed"], 33600);
    EXPECT_TRUE(WaitForStatus([](const nlohmann::json& st) { return st["cameras"][0]["pictures"].get<int>() > 0; },
                              20000));

    EXPECT_TRUE(WaitForLog(std::regex("level=warn msg=\"link down\""), 20000)) << Log();
    EXPECT_TRUE(WaitForStatus([](const nlohmann::json& st) { return st["link"]["reconnects"] == 1; }, 30000)) << Log();
    EXPECT_EQ(Status()["link"]["state"], "up");
}

}  // namespace
}  // namespace quorvex::bridge::test
