// quorvex-sim as a child process on a pseudo-terminal, driven through the link library exactly
// as a real unit would be: exchanges in command and video mode, a long mixed stream, and the
// injected faults. Frames are judged against the simulator's manifest.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/link/frame_slots.h"
#include "control/link/link_events.h"
#include "control/link/port.h"
#include "control/link/unit_link.h"
#include "tests/tools/quorvex-sim/sim/delivery_check.h"
#include "tools/quorvex-sim/sim_launcher.h"
#include "tools/quorvex-sim/sim_manifest.h"

namespace quorvex::sim {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

constexpr int kPort = 7;

// The decompressor's stand-in: takes every busy slot as soon as it is handed over, checks it
// and releases it. At each start of frame the reader waits until at most one slot is busy, so
// no frame can be dropped for lack of a slot however the threads are scheduled.
class SlotConsumer : public link::LinkEvents {
public:
    // Stop joins the worker before the members it reads are destroyed; a std::thread destroyed
    // while still joinable would end the program.
    ~SlotConsumer() override { Stop(); }

    // slots_ is stored before the thread starts because the loop dereferences it at once. The
    // final Drain after the loop takes any slot that became busy between the last pass and Stop.
    void Start(link::FrameSlots* slots) {
        slots_.store(slots);
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                // The wait is bounded, so stop_ is rechecked even when no further frame starts,
                // and Drain also runs after each timeout.
                slots_.load()->SOFFound().WaitFor(10);
                Drain();
            }
            Drain();
        });
    }
    // Stop can be called more than once, as TearDown and then the destructor do; the joinable
    // check makes the second call do nothing.
    void Stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }

    // Acts only on a call whose data and max are both zero, and only once Start has set the slots.
    // It then blocks the calling thread while more than one slot is busy. The 1 ms timed wait is
    // needed because Drain notifies without taking mutex_, so a wakeup can pass unseen between the
    // count and the wait. stop_ lets the wait end after Stop.
    void ProgressData2(int32_t, int32_t data, int32_t max) override {
        link::FrameSlots* slots = slots_.load();
        if (data != 0 || max != 0 || !slots) return;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_.load() && BusyCount(*slots) > 1) released_.wait_for(lock, 1ms);
    }
    // Codes outside 0..4 are ignored so the index stays inside commands.
    void CommandFromQX(int32_t code, int32_t, int32_t) override {
        if (code >= 0 && code < 5) commands[code].fetch_add(1);
    }
    // Motion events count under index 4, the same counter as command code 4; the long-stream test
    // compares it with the simulator's code-4 total.
    void MotionEvent(int32_t, const uint8_t*, int32_t) override { commands[4].fetch_add(1); }
    // Only incoming tap bytes are summed; the pacing test turns this running total into a byte
    // rate.
    void Tap(int category, const uint8_t*, size_t count) override {
        if (category == link::kTapIncoming) incoming.fetch_add(long(count));
    }

    // Written only from the consumer thread, in Drain; the tests read it after Stop or from the
    // single test thread.
    testing::Deliveries deliveries;
    std::atomic<int> commands[5] = {};
    std::atomic<long> incoming{0};  // bytes read from the line

private:
    // Counts slots reporting busy; ProgressData2 compares the result with 1.
    static int BusyCount(const link::FrameSlots& s) {
        int n = 0;
        for (int k = 0; k < link::FrameSlots::kCount; ++k) n += s.Busy(k);
        return n;
    }
    // Each busy slot is copied into deliveries before ReleaseSlot, since a released slot may be
    // reused for the next frame. Notifying after each release wakes a reader blocked in
    // ProgressData2.
    void Drain() {
        link::FrameSlots* slots = slots_.load();
        for (int k = 0; k < link::FrameSlots::kCount; ++k)
            if (slots->Busy(k)) {
                deliveries.AddSlot(slots->Words(k), slots->WordCount(k));
                slots->ReleaseSlot(k);
                released_.notify_all();
            }
    }

    // Atomic because Start writes it while both the worker and the link's callback thread read it.
    std::atomic<link::FrameSlots*> slots_{nullptr};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
};

class SimOverPty : public ::testing::Test {
protected:
    // Each test gets its own temporary home, and QUORVEX_HOME is overwritten before the simulator
    // or link starts. The manifest is written inside that home.
    void SetUp() override {
        ASSERT_FALSE(home_.Path().empty());
        ::setenv("QUORVEX_HOME", home_.Path().c_str(), 1);
        manifest_path_ = home_.Path() + "/manifest.txt";
    }
    // The order matters: the consumer thread reads the link's slots, so it stops first. The link
    // is then closed before the simulator is stopped. After that, the simulator must exit with 0
    // and must have removed its devices/com7 entry, which lstat is expected not to find.
    void TearDown() override {
        consumer_.Stop();
        link_.reset();
        if (sim_) {
            EXPECT_EQ(sim_->Stop(), 0) << "quorvex-sim did not exit cleanly";
            struct stat st {};
            EXPECT_NE(::lstat((home_.Path() + "/devices/com" + std::to_string(kPort)).c_str(), &st), 0)
                << "the device link outlived the simulator";
        }
    }

    // Fixed arguments follow the test's own, so every run uses kPort, synthetic data and the
    // fixture's manifest path. Only the pacing test passes unpaced as false.
    void StartSim(std::vector<std::string> args, bool unpaced = true) {
        args.insert(args.end(), {"--port", std::to_string(kPort), "--synthetic", "--manifest", manifest_path_});
        if (unpaced) args.push_back("--unpaced");
        std::string error;
        sim_ = SimProcess::Start(QUORVEX_SIM_PROGRAM, home_.Path(), args, &error);
        ASSERT_NE(sim_, nullptr) << error;
    }
    // consumer_ is passed as the event receiver before its thread starts. The slots exist only
    // once the port is open.
    void OpenLink(const link::UnitLink::Timing& timing = {}) {
        link_ = std::make_unique<link::UnitLink>(timing);
        ASSERT_TRUE(link_->OpenPort(kPort, &consumer_));
        consumer_.Start(&link_->SerialPort()->Slots());
    }
    // The buffer holds at least one byte, so data() stays usable when no answer is awaited. For
    // example, answer_length 0 gives a 1-byte buffer and a result of 0. The request lock is held
    // for the whole exchange, so the Requester thread and the test thread never interleave
    // requests. A negative result leaves answer empty.
    int32_t Request(const Bytes& payload, int32_t answer_length, Bytes* answer = nullptr) {
        Bytes buffer(answer_length > 1 ? size_t(answer_length) : 1u);
        std::lock_guard<std::mutex> lock(link_->RequestLock());
        const int32_t n = link_->SendRequestGetAnswer(payload.data(), int32_t(payload.size()), answer_length, buffer.data());
        if (answer) answer->assign(buffer.begin(), buffer.begin() + std::max(n, 0));
        return n;
    }
    // Video mode is set before the start request, so its answer is looked for inside the stream.
    // Returns the answer byte (0x30 on success) or the exchange's own result, such as -3 from a
    // silent unit.
    int32_t StartStream() {
        link_->SerialPort()->SetVideoMode(true);
        Bytes a;
        const int32_t n = Request({0x04, 0x01}, 1, &a);
        return n == 1 ? a[0] : n;
    }
    // Waits for the simulator's end-of-stream line, then for the reader to have taken every
    // byte before it: an answer that comes back travelled behind them.
    std::string WaitForStreamEnd(int timeout_ms) {
        std::string line;
        EXPECT_TRUE(sim_->WaitForLine("streamed", timeout_ms, &line)) << "the stream did not end";
        Bytes a;
        // Up to three attempts, stopping at the first one-byte answer. One answer is enough,
        // because it came back behind every streamed byte.
        for (int i = 0; i < 3 && Request({0x0B}, 1, &a) != 1; ++i) {
        }
        // Gives the consumer thread time to drain the last slots before the caller inspects
        // deliveries.
        std::this_thread::sleep_for(50ms);
        return line;
    }

    // Members are destroyed in reverse order. link_ therefore goes before consumer_, its event
    // receiver, and sim_ goes before home_, which holds its files.
    TempHome home_;
    std::string manifest_path_;
    std::unique_ptr<SimProcess> sim_;
    SlotConsumer consumer_;
    std::unique_ptr<link::UnitLink> link_;
};

// Relay echoes sent from their own thread while frames stream in.
class Requester {
public:
    // The echoed value cycles from 0 to 15 and wraps. A one-byte answer equal to the value counts
    // as ok and a negative result as failed. Anything else, including a zero-length success,
    // counts as wrong.
    explicit Requester(std::function<int32_t(uint8_t, Bytes*)> send) : send_(std::move(send)) {
        thread_ = std::thread([this] {
            for (uint8_t value = 0; !stop_.load(); value = uint8_t((value + 1) & 0x0F)) {  // four relays
                Bytes a;
                const int32_t n = send_(value, &a);
                if (n == 1 && a[0] == value) ok.fetch_add(1);
                else if (n < 0) failed.fetch_add(1);
                else wrong.fetch_add(1);  // a success with another request's answer
                std::this_thread::sleep_for(2ms);
            }
        });
    }
    ~Requester() { Stop(); }
    void Stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    // Read by the tests only after Stop has joined the thread.
    std::atomic<int> ok{0}, failed{0}, wrong{0};

private:
    std::function<int32_t(uint8_t, Bytes*)> send_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Relay writes with 0x0A are read back with 0x0B, which returns the last value written. Writing 6
// without awaiting an answer must still take effect, as the final read shows.
TEST_F(SimOverPty, CommandModeExchanges) {
    StartSim({});
    OpenLink();
    uint8_t version[8] = {};
    EXPECT_EQ(link_->ResponceGet(version), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(version), 8), "MC3148\n\r");

    Bytes a;
    EXPECT_EQ(Request({0x0A, 0x05}, 1, &a), 1);
    EXPECT_EQ(a, Bytes{0x05});
    EXPECT_EQ(Request({0x0B}, 1, &a), 1);
    EXPECT_EQ(a, Bytes{0x05});
    // Framed password check of a newer unit: 0x30 accepted.
    EXPECT_EQ(Request({0x01, 'l', 'u', 'm', 'p', 'y', 0}, 1, &a), 1);
    EXPECT_EQ(a, Bytes{0x30});
    EXPECT_EQ(Request({0x01, 'l', 'u', 'm', 'p', 0}, 1, &a), 1);
    EXPECT_EQ(a, Bytes{0x31});
    // No answer awaited: written and done.
    EXPECT_EQ(Request({0x0A, 0x06}, 0), 0);
    EXPECT_EQ(Request({0x0B}, 1, &a), 1);
    EXPECT_EQ(a, Bytes{0x06});
}

TEST_F(SimOverPty, OldUnitTakesTheRawPasswordExchange) {
    StartSim({"--version", "3141", "--password", "secret"});
    OpenLink();
    uint8_t version[8] = {};
    EXPECT_EQ(link_->ResponceGet(version), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(version), 8), "MC3141\n\r");
    struct Case {
        const char* password;
        uint8_t on_line;  // before the PC swaps '0' and '1'
    };
    // Each raw request is 'P', the password and a terminating zero. The lock is taken inside the
    // loop body, so it is released between cases.
    for (const Case& c : {Case{"secret", 0x31}, Case{"public", 0x30}}) {
        Bytes raw{'P'};
        raw.insert(raw.end(), c.password, c.password + std::strlen(c.password));
        raw.push_back(0);
        uint8_t answer = 0;
        std::lock_guard<std::mutex> lock(link_->RequestLock());
        EXPECT_EQ(link_->RawExchange(raw.data(), int32_t(raw.size()), 1, &answer, 2000), 1) << c.password;
        EXPECT_EQ(answer, c.on_line) << c.password;
    }
}

// The port is opened with no event receiver, so the consumer is stopped, not started. Each round
// uses a fresh UnitLink whose echo must match the round number.
TEST_F(SimOverPty, ClientMayCloseAndReopenThePort) {
    StartSim({});
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        consumer_.Stop();
        link_ = std::make_unique<link::UnitLink>();
        ASSERT_TRUE(link_->OpenPort(kPort, nullptr));
        Bytes a;
        EXPECT_EQ(Request({0x0A, uint8_t(round)}, 1, &a), 1);
        EXPECT_EQ(a, Bytes{uint8_t(round)});
        link_.reset();
        std::this_thread::sleep_for(20ms);  // the simulator sees the line drop
    }
}

TEST_F(SimOverPty, VideoModeExchangesInsideTheStream) {
    StartSim({"--frame-bytes", "256:2048"});
    OpenLink();
    ASSERT_EQ(StartStream(), 0x30);
    Bytes a;
    // Fifty relay writes inside the stream, each echoed. The last value is 49 & 0x0F = 1, which
    // the final command-mode read checks.
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(Request({0x0A, uint8_t(i & 0x0F)}, 1, &a), 1) << i;
        EXPECT_EQ(a, Bytes{uint8_t(i & 0x0F)});
    }
    uint8_t version[8] = {};
    EXPECT_EQ(link_->ResponceGet(version), 0);  // the probe's answer travels in the stream too
    EXPECT_EQ(Request({0x04, 0x00}, 1, &a), 1);
    EXPECT_EQ(a, Bytes{0x30});
    // Leaving video mode before the delivery checks keeps later answers out of the stream.
    link_->SerialPort()->SetVideoMode(false);
    EXPECT_GT(consumer_.deliveries.Total(), 10);
    EXPECT_EQ(consumer_.deliveries.Unreadable(), 0) << consumer_.deliveries.FirstUnreadableReason();
    EXPECT_EQ(consumer_.deliveries.EndByteMissing(), 0) << "slots lack the last byte of the end delimiter";
    // Back in command mode: plain answers again.
    EXPECT_EQ(Request({0x0B}, 1, &a), 1);
    EXPECT_EQ(a, Bytes{49 & 0x0F});
}

TEST_F(SimOverPty, PacesTheStreamToTheLineSpeedInForce) {
    // A pseudo-terminal has no speed: the simulator keeps to 10 bits per byte at the speed in
    // force, which the baud rate command changes once its answer is out.
    StartSim({"--frame-bytes", "256:1024"}, /*unpaced=*/false);
    OpenLink();
    ASSERT_EQ(StartStream(), 0x30);
    // Waits 100 ms so a new speed and queued bytes settle. It then divides the incoming bytes by
    // the measured time of roughly 600 ms.
    auto rate = [&] {
        std::this_thread::sleep_for(100ms);
        const long before = consumer_.incoming.load();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(600ms);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return double(consumer_.incoming.load() - before) / seconds;
    };
    const double fast = rate();
    // At 10 bits per byte, 115200 baud is 11520 bytes/s. The bounds allow 5% plus 2000 bytes above
    // that and require at least 30% of it. At 9600 baud the rate is 960 bytes/s, with 200 bytes of
    // slack.
    EXPECT_LE(fast, 11520 * 1.05 + 2000) << "faster than 115200 baud";
    EXPECT_GE(fast, 11520 * 0.3);
    Bytes a;
    ASSERT_EQ(Request({0x03, 0x03, 0xC0}, 1, &a), 1);  // 9600 baud
    EXPECT_EQ(a, Bytes{0x30});
    const double slow = rate();
    EXPECT_LE(slow, 960 * 1.05 + 200) << "faster than 9600 baud";
    EXPECT_GE(slow, 960 * 0.3);
}

TEST_F(SimOverPty, TenThousandMixedFramesArriveOnceAndUnaltered) {
    StartSim({"--frames", "10000", "--frame-bytes", "64:3000", "--cameras", "0,1,2,3,4,5", "--snapshots", "0.05",
              "--unit-commands", "0.2", "--audio", "0.2", "--drop-commands", "0.02", "--seed", "11"});
    OpenLink();
    ASSERT_EQ(StartStream(), 0x30);
    // Relay echoes run throughout, so answers must be picked out of the stream while frames keep
    // arriving.
    Requester requester([this](uint8_t v, Bytes* a) { return Request({0x0A, v}, 1, a); });
    const std::string end_line = WaitForStreamEnd(50000);
    requester.Stop();

    const auto manifest = ReadManifest(manifest_path_);
    ASSERT_EQ(manifest.size(), 10000u);
    const testing::DeliveryReport r = testing::CheckDeliveries(manifest, consumer_.deliveries, false);
    SCOPED_TRACE(r.Summary());
    EXPECT_EQ(r.spoiled, 0);
    EXPECT_EQ(r.missing, 0);
    EXPECT_EQ(r.duplicated, 0);
    EXPECT_EQ(r.altered, 0);
    EXPECT_EQ(r.unreadable, 0);
    EXPECT_EQ(r.resurrected, 0);
    EXPECT_EQ(r.unknown, 0);
    EXPECT_EQ(r.end_byte_missing, 0) << "a slot must hold the frame exactly as it came, end delimiter included";
    link::Port* port = link_->SerialPort();
    // Every frame in the manifest must have been seen starting, and every frame not dropped must
    // have been delivered exactly once.
    EXPECT_EQ(port->Demux().FramesStarted(), 10000);
    // The drop-frame commands are the only drops: none while a slot was free.
    EXPECT_EQ(port->Demux().FramesDropped(), r.dropped);
    EXPECT_EQ(consumer_.deliveries.Total(), 10000 - r.dropped);

    unsigned long long frames = 0, c1 = 0, c2 = 0, c3 = 0, c4 = 0, audio = 0;
    // All six counts must parse from the end line; otherwise the test stops and shows the line.
    ASSERT_EQ(std::sscanf(end_line.c_str(),
                          "quorvex-sim: streamed %llu frames, unit commands by code 1-4: %llu %llu %llu %llu, audio "
                          "packets: %llu",
                          &frames, &c1, &c2, &c3, &c4, &audio),
              6)
        << end_line;
    // Every relay change raises a sensor report; the requester's last changes can come after
    // the end line was printed.
    EXPECT_GE(uint64_t(consumer_.commands[1].load()), c1);
    // The upper bound adds one report for each request the requester made, whatever its outcome.
    EXPECT_LE(uint64_t(consumer_.commands[1].load()),
              c1 + uint64_t(requester.ok.load() + requester.failed.load() + requester.wrong.load()));
    EXPECT_EQ(uint64_t(consumer_.commands[2].load()), c2);
    EXPECT_EQ(uint64_t(consumer_.commands[3].load()), c3);
    EXPECT_EQ(uint64_t(consumer_.commands[4].load()), c4);
    EXPECT_GT(audio, 0u);
    EXPECT_GT(requester.ok.load(), 10);
    EXPECT_EQ(requester.failed.load(), 0);
    EXPECT_EQ(requester.wrong.load(), 0);
}

// altered_if_spoiled is passed to CheckDeliveries and lets unreadable slots reach the spoiled
// count. silent expects the stream start to return -3 and no echo to succeed. Fields left out of a
// case default to false.
struct FaultCase {
    const char* name;
    std::vector<std::string> args;
    bool line_errors = false;      // injected on the PC side
    bool silent = false;
    bool altered_if_spoiled = false;
};

class SimFaults : public SimOverPty, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SimFaults, SpoiledFramesDroppedAndRecoveryAtTheNextIntactOne) {
    const FaultCase& c = GetParam();
    std::vector<std::string> args{"--frames", "2000", "--frame-bytes", "64:3000", "--snapshots", "0.05",
                                  "--unit-commands", "0.2", "--audio", "0.2", "--seed", "5"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    StartSim(args);
    // Shorter timeouts and probe pauses let the silent and stalled cases finish well within the
    // wait limits.
    link::UnitLink::Timing timing;
    timing.transfer_timeout_ms = 800;
    timing.probe_timeout_ms = 400;
    timing.probe_pause_ms = 20;
    OpenLink(timing);

    const int32_t started = StartStream();
    if (c.silent) {
        EXPECT_EQ(started, -3);
    }
    std::atomic<bool> injecting{c.line_errors};
    std::atomic<int> injected{0};
    // The loop exits at once unless line_errors is set. Otherwise it injects one error every 10
    // ms, and each one is counted to bound the missing frames.
    std::thread injector([&] {
        while (injecting.load()) {
            link_->SerialPort()->Line()->InjectLineErrorForTest();
            injected.fetch_add(1);
            std::this_thread::sleep_for(10ms);
        }
    });
    {
        Requester requester([this](uint8_t v, Bytes* a) { return Request({0x0A, v}, 1, a); });
        if (c.silent) {
            EXPECT_TRUE(sim_->WaitForLine("streamed", 30000));
            std::this_thread::sleep_for(300ms);
        } else {
            WaitForStreamEnd(30000);
        }
        injecting.store(false);
        injector.join();
        requester.Stop();
        EXPECT_EQ(requester.wrong.load(), 0) << "an answer was matched to the wrong request";
        if (c.silent) {
            EXPECT_EQ(requester.ok.load(), 0);
        } else {
            EXPECT_GT(requester.ok.load(), 0);
        }
    }

    const auto manifest = ReadManifest(manifest_path_);
    ASSERT_EQ(manifest.size(), 2000u);
    const testing::DeliveryReport r = testing::CheckDeliveries(manifest, consumer_.deliveries, c.altered_if_spoiled);
    SCOPED_TRACE(r.Summary());
    // Line errors come from this side; each spoils the frame under way at most.
    EXPECT_LE(r.missing, c.line_errors ? injected.load() : 0);
    EXPECT_EQ(r.duplicated, 0);
    EXPECT_EQ(r.altered, 0);
    EXPECT_EQ(r.resurrected, 0);
    EXPECT_EQ(r.unknown, 0);
    EXPECT_EQ(r.end_byte_missing, 0) << "a slot must hold the frame exactly as it came, end delimiter included";
    if (c.altered_if_spoiled) {
        EXPECT_LE(r.unreadable, r.spoiled);
    } else {
        EXPECT_EQ(r.unreadable, 0);
    }
    // At least seven tenths of the frames must be due to arrive, and more than half must actually
    // be delivered. A fault that spoils the whole stream therefore fails.
    EXPECT_GE(r.must_arrive, r.frames * 7 / 10);
    EXPECT_GT(consumer_.deliveries.Total(), r.frames / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SimFaults,
    ::testing::Values(FaultCase{"bit_errors", {"--bit-error-rate", "0.000005"}, false, false, true},
                      FaultCase{"dropped_bytes", {"--drop-bytes", "0.00003"}},
                      FaultCase{"inserted_bytes", {"--insert-bytes", "0.00003"}},
                      FaultCase{"stall", {"--stall", "150@400"}},
                      FaultCase{"silent_unit", {"--silent"}, false, true},
                      FaultCase{"line_errors", {}, true}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace quorvex::sim
