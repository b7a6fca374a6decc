// What the bridge's MJPEG side costs per picture of 360 x 288:
//   - BM_EncodeOneJpeg: the stamp and the JPEG of one picture (the yardstick of this run);
//   - BM_PublishToWaitingClients/N: one picture published to N clients waiting for it, until
//     every one holds it. "x_one_encode" is that time over the yardstick's: near 1 when the
//     picture is encoded once however many clients read it;
//   - BM_HubToLoopbackSocket: from the picture's arrival at the hub to the last byte of its
//     MJPEG part read by a client on a loopback socket, through the HTTP server.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/decoder/jpeg_writer.h"
#include "control/decoder/picture_output.h"
#include "control/decoder/picture_saver.h"
#include "tools/quorvex-bridge/event_bus.h"
#include "tools/quorvex-bridge/http_server.h"
#include "tools/quorvex-bridge/picture_hub.h"
#include "tools/quorvex-bridge/unit_link.h"

namespace {

using namespace quorvex;
using namespace quorvex::bridge;
using Clock = std::chrono::steady_clock;

// One size and quality for the yardstick, the hub and the socket run, so their times compare the
// same work.
constexpr int kWidth = 360, kHeight = 288, kQuality = 85;
const decoder::StampTime kStamp{2026, 12, 13, 0, 6, 0, 0};

// A bottom-up BGR picture with smooth shapes and some fine detail, as camera pictures have.
std::vector<uint8_t> ScenePicture(int frame) {
    // Rows are RowPitch(kWidth) bytes apart; bytes past 3 * kWidth in a row are left at zero.
    const int pitch = decoder::RowPitch(kWidth);
    std::vector<uint8_t> bgr(size_t(pitch) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &bgr[size_t(y) * pitch + size_t(x) * 3];
            // The frame number shifts the wave by 3 pixels per frame, so each frame index gives a
            // different picture.
            const double wave = std::sin((x + frame * 3) * 0.05) * std::cos(y * 0.07);
            const int detail = ((x * 7 + y * 13 + frame) % 17) * 3;
            // wave lies in [-1, 1] and detail in 0..48, so blue stays within 40..208; at x = y = 0
            // in frame 0 it is exactly 100.
            p[0] = uint8_t(100 + 60 * wave + detail);
            p[1] = uint8_t(y * 200 / kHeight + detail / 2);
            p[2] = uint8_t(x * 200 / kWidth + 20 * wave);
        }
    return bgr;
}

// Runs the same stamp-and-encode as BM_EncodeOneJpeg 30 times, only on the first call
// (function-local static), and returns the mean time of one picture, the divisor of x_one_encode.
double EncodeSeconds() {
    static const double seconds = [] {
        const auto picture = ScenePicture(0);
        decoder::PictureSaver saver;
        decoder::PictureToSave source{picture.data(), kWidth, kHeight, 0, kStamp};
        std::vector<uint8_t> jpeg;
        constexpr int kRounds = 30;
        const auto start = Clock::now();
        for (int i = 0; i < kRounds; ++i) {
            saver.Prepare(source);
            decoder::EncodeJpeg(saver.Canvas(), kWidth, kHeight, saver.Pitch(), kQuality, &jpeg);
        }
        return std::chrono::duration<double>(Clock::now() - start).count() / kRounds;
    }();
    return seconds;
}

void BM_EncodeOneJpeg(benchmark::State& state) {
    const auto picture = ScenePicture(0);
    decoder::PictureSaver saver;
    decoder::PictureToSave source{picture.data(), kWidth, kHeight, 0, kStamp};
    std::vector<uint8_t> jpeg;
    for (auto _ : state) {
        saver.Prepare(source);
        decoder::EncodeJpeg(saver.Canvas(), kWidth, kHeight, saver.Pitch(), kQuality, &jpeg);
        benchmark::DoNotOptimize(jpeg.data());
    }
    // Every round encodes the same picture, so the last output's size stands for all of them.
    state.counters["jpeg_bytes"] = double(jpeg.size());
}
BENCHMARK(BM_EncodeOneJpeg)->Unit(benchmark::kMicrosecond);

void BM_PublishToWaitingClients(benchmark::State& state) {
    const int clients = int(state.range(0));
    const double encode_seconds = EncodeSeconds();
    PictureHub hub(kQuality);
    std::vector<std::vector<uint8_t>> pictures;
    // Publishing cycles through four different pictures, so two consecutive publishes never carry
    // the same content.
    for (int i = 0; i < 4; ++i) pictures.push_back(ScenePicture(i));

    std::mutex mutex;
    std::condition_variable all_got;
    int got = 0;
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < clients; ++i)
        readers.emplace_back([&] {
            // Each reader waits for a picture of camera 0 newer than the sequence it last took, at
            // most 100 ms at a time, so it sees stop even when nothing is published.
            uint64_t last = 0;
            while (!stop) {
                const auto p = hub.WaitNewer(0, last, std::chrono::milliseconds(100));
                if (!p) continue;
                last = p->sequence;
                std::lock_guard<std::mutex> lock(mutex);
                // The reader that completes the count wakes the benchmark thread; got changes only
                // under mutex.
                if (++got == clients) all_got.notify_one();
            }
        });

    size_t n = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        {
            // The count is reset before publishing, so it covers only this picture.
            std::lock_guard<std::mutex> lock(mutex);
            got = 0;
        }
        hub.Publish(0, pictures[n++ % pictures.size()].data(), kWidth, kHeight, kStamp);
        std::unique_lock<std::mutex> lock(mutex);
        // The iteration ends only when every client holds the picture, so its time includes waking
        // all the readers.
        all_got.wait(lock, [&] { return got == clients; });
    }
    // Wall time of the whole loop over the iterations; with a 2 ms yardstick and 2.2 ms here,
    // x_one_encode is 1.1.
    const double per_picture = std::chrono::duration<double>(Clock::now() - start).count() / double(state.iterations());
    // stop is set and the hub closed before joining, so readers still waiting leave their loop.
    stop = true;
    hub.Close();
    for (std::thread& t : readers) t.join();
    const PictureCounters counters = hub.Counters(0);
    // Encodes over pictures published; 1 means each picture was encoded once for all its readers.
    state.counters["encodes_per_picture"] = double(counters.encodes) / double(counters.pictures);
    state.counters["x_one_encode"] = per_picture / encode_seconds;
}
// Real time is used, since most of the work runs on the reader threads.
BENCHMARK(BM_PublishToWaitingClients)->Arg(1)->Arg(10)->Arg(20)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Reads from fd until a whole MJPEG part (head, Content-Length bytes and its line end) is in.
bool ReadPart(int fd, std::string* buffer) {
    char chunk[65536];
    for (;;) {
        // The head end is searched from the boundary on; with no boundary yet, find starts at npos
        // and yields npos, so more bytes are read.
        const size_t head = buffer->find("\r\n\r\n", buffer->find("--quorvexframe"));
        if (head != std::string::npos) {
            const size_t length_at = buffer->find("Content-Length: ");
            // 16 is the length of "Content-Length: ", so the number starts right after it.
            const size_t length = std::stoul(buffer->substr(length_at + 16));
            // The part ends after the blank line, the body and a CRLF: with the head end at 100
            // and length 5000, end is 5106.
            const size_t end = head + 4 + length + 2;
            if (buffer->size() >= end) {
                // Bytes past the part stay in buffer for the next call.
                buffer->erase(0, end);
                return true;
            }
        }
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        // Zero means the server closed the connection; negative is a failed read.
        if (n <= 0) return false;
        buffer->append(chunk, size_t(n));
    }
}

void BM_HubToLoopbackSocket(benchmark::State& state) {
    BridgeOptions options;
    // Port 0 has the system pick a free port; server.Port() gives the one taken.
    options.listen_port = 0;
    PictureHub hub(kQuality);
    EventBus bus;
    UnitLink link(options, hub, bus);  // never started: no unit
    HttpServer server(options, hub, bus, link);
    std::string error;
    if (!server.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const auto first = ScenePicture(0);
    // Publishing before the client connects gives the stream a picture to send at once, which the
    // first ReadPart drains.
    hub.Publish(0, first.data(), kWidth, kHeight, kStamp);

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(server.Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const std::string request = "GET /cameras/1/stream.mjpg HTTP/1.0\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string buffer;
    ReadPart(fd, &buffer);  // the answer's head and the picture that was there before

    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 1; i <= 4; ++i) pictures.push_back(ScenePicture(i));
    size_t n = 0;
    for (auto _ : state) {
        // Each iteration times one publish up to the last byte of its part on the socket.
        const auto start = Clock::now();
        hub.Publish(0, pictures[n++ % pictures.size()].data(), kWidth, kHeight, kStamp);
        if (!ReadPart(fd, &buffer)) {
            state.SkipWithError("the stream ended");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    ::close(fd);
    // The hub, bus and server are closed only after the client socket is closed.
    hub.Close();
    bus.Close();
    server.Stop();
}
BENCHMARK(BM_HubToLoopbackSocket)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
