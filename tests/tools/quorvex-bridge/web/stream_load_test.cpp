// quorvex-bridge under load on loopback, bounded in clients and time: 20 MJPEG clients for
// 30 s, one of them reading very slowly. The fast clients get every picture the unit sends,
// the slow one skips pictures (counted) but gets fresh ones, and the unit's picture rate is the
// rate without clients.
// One thread reads every client (poll), so the bridge's threads are the only ones.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <map>

#include "tests/tools/quorvex-bridge/bridge_process.h"

namespace quorvex::bridge::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCameras = 2;
constexpr int kClients = 20;
constexpr auto kBaseline = std::chrono::seconds(15);
constexpr auto kLoad = std::chrono::seconds(30);
// The slow client drains this much every kSlowPeriod: about 1.3 KB/s, a picture in ten seconds
// or more.
constexpr size_t kSlowBytes = 128;
constexpr auto kSlowPeriod = std::chrono::milliseconds(100);
constexpr double kSlowBytesPerSecond = kSlowBytes / std::chrono::duration<double>(kSlowPeriod).count();
// Picture intervals a picture may be old when it starts on its way to the slow client.
constexpr double kFreshIntervals = 2;

// name{labels} -> value of every sample line.
std::map<std::string, double> Metrics(int port) {
    std::map<std::string, double> samples;
    const HttpAnswer a = Http(port, "GET", "/metrics");
    std::istringstream lines(a.body);
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.rfind(' ');
        if (line.empty() || line[0] == '#' || space == std::string::npos) continue;
        samples[line.substr(0, space)] = std::stod(line.substr(space + 1));
    }
    return samples;
}

double PerCamera(const std::map<std::string, double>& m, const char* name, int camera) {
    const auto it = m.find(std::string(name) + "{camera=\"" + std::to_string(camera) + "\"}");
    return it == m.end() ? -1 : it->second;
}

// One MJPEG client on its own socket; parts are counted and checked as they complete.
class StreamClient {
public:
    StreamClient(int port, int camera, bool slow) : camera_(camera), slow_(slow) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (slow) {
            // A small window, set before connecting, so that the bridge's writes back up soon.
            const int size = 4096;
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
            socklen_t length = sizeof receive_buffer_;
            ::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer_, &length);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 5000);
        const std::string request = RequestText("GET", "/cameras/" + std::to_string(camera) + "/stream.mjpg");
        sent_ = ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
    }
    ~StreamClient() { ::close(fd_); }
    StreamClient(const StreamClient&) = delete;
    StreamClient& operator=(const StreamClient&) = delete;

    int Fd() const { return fd_; }
    int Camera() const { return camera_; }
    bool Slow() const { return slow_; }
    bool Sent() const { return sent_; }
    uint64_t Parts() const { return parts_; }
    // What the kernel holds for this client at most (the slow one's only).
    size_t ReceiveBuffer() const { return size_t(receive_buffer_); }
    // Every whole part: when it was complete, a hash of its picture and its size.
    struct Arrival {
        Clock::time_point at;
        size_t picture;
        size_t bytes;
    };
    const std::vector<Arrival>& Arrivals() const { return arrivals_; }
    uint64_t BadParts() const { return bad_parts_; }
    bool Closed() const { return closed_; }
    const std::string& Head() const { return head_; }

    // Reads what is there (at most `limit` bytes) and takes every complete part off it.
    void Read(size_t limit) {
        char chunk[65536];
        while (limit > 0) {
            const ssize_t n = ::recv(fd_, chunk, std::min(limit, sizeof chunk), 0);
            if (n == 0) closed_ = true;
            if (n <= 0) break;
            buffer_.append(chunk, size_t(n));
            limit -= size_t(n);
        }
        TakeParts();
    }

private:
    void TakeParts() {
        if (head_.empty()) {
            const size_t end = buffer_.find("\r\n\r\n");
            if (end == std::string::npos) return;
            head_ = buffer_.substr(0, end);
            buffer_.erase(0, end + 4);
        }
        static const std::string kStart = "--quorvexframe\r\nContent-Type: image/jpeg\r\nContent-Length: ";
        for (;;) {
            const size_t end = buffer_.find("\r\n\r\n");
            if (end == std::string::npos) return;
            if (buffer_.compare(0, kStart.size(), kStart) != 0) {
                ++bad_parts_;  // out of step: nothing after this can be trusted
                buffer_.clear();
                return;
            }
            const size_t length = std::stoul(buffer_.substr(kStart.size(), end - kStart.size()));
            const size_t jpeg = end + 4;
            if (buffer_.size() < jpeg + length + 2) return;
            const auto byte = [&](size_t i) { return static_cast<unsigned char>(buffer_[i]); };
            const bool whole = length >= 4 && byte(jpeg) == 0xFF && byte(jpeg + 1) == 0xD8 &&
                               byte(jpeg + length - 2) == 0xFF && byte(jpeg + length - 1) == 0xD9 &&
                               buffer_.compare(jpeg + length, 2, "\r\n") == 0;
            if (whole) {
                ++parts_;
                arrivals_.push_back({Clock::now(),
                                     std::hash<std::string_view>()(std::string_view(buffer_).substr(jpeg, length)),
                                     jpeg + length + 2});
            } else {
                ++bad_parts_;
            }
            buffer_.erase(0, jpeg + length + 2);
        }
    }

    int fd_ = -1;
    int receive_buffer_ = 0;
    int camera_;
    bool slow_;
    bool sent_ = false;
    bool closed_ = false;
    std::string head_;
    std::string buffer_;
    uint64_t parts_ = 0;
    uint64_t bad_parts_ = 0;
    std::vector<Arrival> arrivals_;
};

class StreamLoadTest : public BridgeSimTest {};

TEST_F(StreamLoadTest, TwentyClientsOneSlowGetEveryPictureWithoutSlowingTheUnit) {
    // Two PAL cameras on a line paced at 115200 baud: the line, not the machine, sets the
    // unit's picture rate.
    StartSim({"--cameras", "0,1"});
    StartBridge();
    ASSERT_TRUE(WaitForStatus(
        [](const nlohmann::json& s) {
            for (int c = 0; c < kCameras; ++c)
                if (s["cameras"][c]["pictures"].get<int>() == 0) return false;
            return true;
        },
        20000))
        << Log();

    // The unit's picture rate without clients.
    const auto decoded = [](const std::map<std::string, double>& m) {
        double sum = 0;
        for (int c = 1; c <= kCameras; ++c) sum += PerCamera(m, "quorvex_pictures_decoded_total", c);
        return sum;
    };
    const auto bytes = [](const std::map<std::string, double>& m) { return m.at("quorvex_bytes_received_total"); };
    const auto base_from = Metrics(http_port_);
    std::this_thread::sleep_for(kBaseline);
    const auto base_to = Metrics(http_port_);
    const double base_rate = (decoded(base_to) - decoded(base_from)) / double(kBaseline.count());
    const double base_bytes = (bytes(base_to) - bytes(base_from)) / double(kBaseline.count());
    ASSERT_GT(base_rate, 0.5);

    // Client 0 is the slow one, on camera 1; the others share the cameras.
    std::vector<std::unique_ptr<StreamClient>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<StreamClient>(http_port_, 1 + i % kCameras, i == 0));
        ASSERT_TRUE(clients.back()->Sent()) << "client " << i;
    }
    auto next_slow_read = Clock::now();
    // Reads what the clients have until `until`; each fast client is drained at once.
    const auto serve = [&](Clock::time_point until) {
        std::vector<pollfd> fds;
        for (const auto& c : clients) fds.push_back({c->Fd(), POLLIN, 0});
        while (Clock::now() < until) {
            for (size_t i = 0; i < clients.size(); ++i) fds[i].events = clients[i]->Slow() ? 0 : POLLIN;
            ::poll(fds.data(), fds.size(), 20);
            for (size_t i = 0; i < clients.size(); ++i)
                if (fds[i].revents & (POLLIN | POLLHUP)) clients[i]->Read(SIZE_MAX);
            if (Clock::now() >= next_slow_read) {
                clients[0]->Read(kSlowBytes);
                next_slow_read += kSlowPeriod;
            }
        }
    };
    // Every client has its first picture before counting starts.
    const auto started = Clock::now();
    while (Clock::now() - started < std::chrono::seconds(20)) {
        serve(Clock::now() + std::chrono::milliseconds(200));
        if (std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->Parts() > 0; })) break;
    }
    for (const auto& c : clients) ASSERT_GT(c->Parts(), 0u) << "camera " << c->Camera() << (c->Slow() ? " slow" : "");
    EXPECT_EQ(clients[0]->Head().rfind("HTTP/1.", 0), 0u);
    EXPECT_NE(clients[0]->Head().find("multipart/x-mixed-replace; boundary=quorvexframe"), std::string::npos)
        << clients[0]->Head();

    const auto from = Metrics(http_port_);
    std::vector<uint64_t> parts_from;
    for (const auto& c : clients) parts_from.push_back(c->Parts());
    serve(Clock::now() + kLoad);
    const auto to = Metrics(http_port_);
    EXPECT_EQ(to.at("quorvex_http_clients{kind=\"stream\"}"), kClients);

    const auto delta = [&](const char* name, int camera) {
        return PerCamera(to, name, camera) - PerCamera(from, name, camera);
    };
    for (size_t i = 0; i < clients.size(); ++i) {
        const StreamClient& c = *clients[i];
        SCOPED_TRACE("client " + std::to_string(i) + " on camera " + std::to_string(c.Camera()));
        EXPECT_FALSE(c.Closed());
        EXPECT_EQ(c.BadParts(), 0u);
        const double got = double(c.Parts() - parts_from[i]);
        const double sent = delta("quorvex_pictures_decoded_total", c.Camera());
        if (c.Slow()) {
            // Far behind the unit, yet whole pictures only, and the ones it missed counted. A
            // skip shows when the client takes its next picture, so a window's edges may leave
            // a few pictures out.
            const double skipped = delta("quorvex_stream_pictures_skipped_total", c.Camera());
            std::printf("slow client: %.0f of %.0f pictures, %.0f counted as skipped\n", got, sent, skipped);
            EXPECT_GT(got, 0);
            EXPECT_LT(got, sent / 4);
            EXPECT_GT(skipped, 0);
            EXPECT_GE(got + skipped, sent / 2);
        } else {
            // A picture decoded just before either sample may be on its way: one either side.
            EXPECT_NEAR(got, sent, 2) << "decoded " << sent;
        }
    }
    // How old the slow client's pictures are when it has them (a fast client on its camera had
    // each one first): a few picture intervals, plus the time the client takes to read the
    // picture and what its own receive buffer holds ahead of it. Older ones sat behind pictures
    // the bridge's socket held, and grow older the longer the client reads.
    const StreamClient& fast = *clients[size_t(kCameras)];
    ASSERT_EQ(fast.Camera(), clients[0]->Camera());
    const double interval = kCameras / base_rate;
    int compared = 0;
    for (const auto& slow : clients[0]->Arrivals()) {
        const auto first = std::find_if(fast.Arrivals().begin(), fast.Arrivals().end(),
                                        [&](const auto& a) { return a.picture == slow.picture; });
        if (first == fast.Arrivals().end()) continue;
        ++compared;
        const double age = std::chrono::duration<double>(slow.at - first->at).count();
        const double reading = double(slow.bytes + clients[0]->ReceiveBuffer()) / kSlowBytesPerSecond;
        const auto newer =
            std::count_if(first + 1, fast.Arrivals().end(), [&](const auto& a) { return a.at < slow.at; });
        std::printf("slow picture: %zu bytes, %.1f s old (at most %.1f), %ld newer ones out\n", slow.bytes, age,
                    kFreshIntervals * interval + reading, long(newer));
        EXPECT_LE(age, kFreshIntervals * interval + reading) << slow.bytes << " bytes";
    }
    EXPECT_GE(compared, 2);

    // The cameras without the slow client: nobody skipped anything.
    for (int camera = 2; camera <= kCameras; ++camera)
        EXPECT_EQ(delta("quorvex_stream_pictures_skipped_total", camera), 0) << "camera " << camera;

    // The unit's rate with the clients: the bytes off the line, and the pictures decoded of
    // them (a picture more or less in a window is a tenth of the rate).
    const double load_rate = (decoded(to) - decoded(from)) / double(kLoad.count());
    const double load_bytes = (bytes(to) - bytes(from)) / double(kLoad.count());
    std::printf("without clients: %.0f bytes/s, %.2f pictures/s; with %d clients: %.0f bytes/s, %.2f pictures/s\n",
                base_bytes, base_rate, kClients, load_bytes, load_rate);
    EXPECT_GE(load_bytes, 0.9 * base_bytes);
    EXPECT_GE(load_rate, 0.8 * base_rate);
}

}  // namespace
}  // namespace quorvex::bridge::test
