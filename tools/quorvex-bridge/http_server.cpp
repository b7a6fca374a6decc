/*
 * Serves the bridge's HTTP API on libmicrohttpd. HandleRequest gathers a request body over
 * repeated calls, resolves the route, and answers with either a copied buffer or a long-lived
 * feed. Camera streams and event streams are Feed objects whose Read runs in the connection's
 * thread and blocks there, on the picture hub or on an event subscription. Those waits last at
 * most kWaitSlice, so stopping_ is seen. A stream paces itself on its socket's unsent byte count
 * and reports the pictures it passes over to the hub. Live stream and event client counters rise
 * and fall with the feeds' constructors and destructors.
 */
#include "tools/quorvex-bridge/http_server.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <microhttpd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/quorvex-bridge/log.h"
#include "tools/quorvex-bridge/routes.h"
#include "tools/quorvex-bridge/web/web_page.h"

namespace quorvex::bridge {

namespace {

using Clock = std::chrono::steady_clock;

// This is the largest block the library asks a feed for at once; a larger picture is written over
// several Read calls, resuming at the feed's offset.
constexpr size_t kStreamBlockBytes = 16 * 1024;
constexpr size_t kConnectionMemoryBytes = 64 * 1024;
// This is the longest single wait on the hub or the bus, so a feed checks stopping_ at least this
// often.
constexpr auto kWaitSlice = std::chrono::milliseconds(500);
// A stream takes its next picture only once the bytes its socket still holds are fewer than
// this: the kernel buffers several pictures for a slow reader, and a picture taken while they
// wait would be stale by the time it is read.
constexpr int kStreamBacklogBytes = 2 * 1024;
// The wait starts short, for a fast client that is about to read what it was sent, and grows
// for a slow one.
constexpr int kFirstDrainSliceMs = 1;
// With these values, drain waits run 1, 2, 4, 8 and 16 ms, then 20 ms each until the backlog
// falls.
constexpr int kLastDrainSliceMs = 20;
// An event stream with nothing to send for this long writes an SSE comment line, which clients
// ignore, so the connection still carries traffic.
constexpr auto kKeepaliveInterval = std::chrono::seconds(15);
// A connection that sends nothing this long while its request is read, or between requests,
// is closed. Streams have none: a stream may rightly wait longer than this for the next
// picture (a link down), and the library would close it right after that wait.
constexpr auto kRequestTimeout = std::chrono::seconds(30);
// Each part of the multipart stream starts with "--" followed by this string.
constexpr const char* kBoundary = "quorvexframe";
constexpr const char* kJson = "application/json";

// What a request collects while its body arrives.
struct RequestState {
    // The body is appended chunk by chunk; a chunk that would take it past kMaxBodyBytes is
    // dropped and too_large is set instead.
    std::string body;
    bool too_large = false;
};

// This returns empty when the header is absent, so callers need no null check.
std::string Header(MHD_Connection* connection, const char* name) {
    const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    return value != nullptr ? value : "";
}

// Bridges the library's C callback to the server passed as cls at start-up; a nonzero result
// continues the request, while zero makes the library close the connection.
MHD_Result AccessHandler(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                         const char* upload_data, size_t* upload_data_size, void** request_state) {
    return static_cast<HttpServer*>(cls)->HandleRequest(connection, url, method, upload_data, upload_data_size,
                                                        request_state) != 0
               ? MHD_YES
               : MHD_NO;
}

// The library runs this when it finishes a request, so the state made in HandleRequest's first
// call is freed once.
void RequestCompleted(void*, MHD_Connection*, void** request_state, MHD_RequestTerminationCode) {
    delete static_cast<RequestState*>(*request_state);
    *request_state = nullptr;
}

// Returns -1 for any non-hex character, including the terminating NUL.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The library's percent-decoding, except that %00 stays as it is: the path is handed on as a
// zero-terminated string, and a decoded NUL would cut "/status%00.jpg" down to "/status".
size_t UnescapeKeepingNul(void*, MHD_Connection*, char* text) {
    char* out = text;
    for (const char* in = text; *in != '\0';) {
        // in[2] is read only when in[1] is a hex digit, so an escape cut short at the end of the
        // string never reads past its NUL.
        const int high = in[0] == '%' ? HexDigit(in[1]) : -1;
        const int low = high >= 0 ? HexDigit(in[2]) : -1;
        // Both digits zero means %00, which is copied unchanged; "%41" becomes "A", and "%4x" or a
        // lone "%" is copied as it is.
        if (low >= 0 && (high | low) != 0) {
            *out++ = char(high << 4 | low);
            in += 3;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
    // Decoding only shrinks the text, so it is done in place and the new length returned.
    return size_t(out - text);
}

// Messages longer than 511 bytes are cut, and trailing line ends are dropped because the log
// record ends its own line.
void LibraryLog(void*, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    std::string message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    LogWarn("http library", {{"detail", message}});
}

}  // namespace

// A response written as it goes, by a callback in its connection's thread.
struct HttpServer::Feed {
    virtual ~Feed() = default;
    // Returns the number of bytes written into buffer, or one of the library's end-of-stream or
    // error codes.
    virtual long Read(char* buffer, size_t max) = 0;
};

struct HttpServer::StreamState final : Feed {
    // The counter rises here and falls in the destructor, which the response's free callback runs,
    // so Status counts only live streams.
    StreamState(HttpServer* s, int c, int f) : server(s), camera(c), fd(f) { ++server->stream_clients_; }
    ~StreamState() override { --server->stream_clients_; }
    long Read(char* buffer, size_t max) override { return server->ReadStream(this, buffer, max); }

    HttpServer* const server;
    const int camera;  // 0..5
    const int fd;      // the connection's socket, -1 when unknown
    uint64_t sequence = 0;  // of the picture sent last
    uint64_t passed = 0;    // pictures up to this one are sent or counted as skipped
    std::shared_ptr<const EncodedPicture> picture;
    std::string head;
    size_t offset = 0;  // into head + jpeg + "\r\n"
};

struct HttpServer::EventState final : Feed {
    explicit EventState(HttpServer* s)
        : server(s), subscription(s->bus_.Subscribe()), pending("retry: 2000\n\n"), last_sent(Clock::now()) {
        ++server->event_clients_;
    }
    ~EventState() override { --server->event_clients_; }
    long Read(char* buffer, size_t max) override { return server->ReadEvents(this, buffer, max); }

    HttpServer* const server;
    std::unique_ptr<EventSubscription> subscription;
    std::string pending;  // starts with the reconnection delay, sent at once: the client sees the stream open
    size_t offset = 0;
    // This is reset whenever pending is refilled, so keepalives follow only stretches without
    // events.
    Clock::time_point last_sent;
};

HttpServer::HttpServer(const BridgeOptions& options, PictureHub& hub, EventBus& bus, UnitLink& link)
    : options_(options), hub_(hub), bus_(bus), link_(link) {}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Start(std::string* error) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // inet_pton accepts only a dotted IPv4 address, so a host name is refused here.
    address.sin_port = htons(uint16_t(options_.listen_port));
    if (::inet_pton(AF_INET, options_.listen_host.c_str(), &address.sin_addr) != 1) {
        *error = "bad listen address " + options_.listen_host;
        return false;
    }
    // Each connection gets its own thread, which is what lets feed reads block without holding up
    // other clients.
    daemon_ = MHD_start_daemon(
        MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL_INTERNAL_THREAD | MHD_USE_ERROR_LOG, 0, nullptr, nullptr,
        &AccessHandler, this,
        MHD_OPTION_EXTERNAL_LOGGER, &LibraryLog, nullptr,  // first, so that every message takes it
        MHD_OPTION_SOCK_ADDR, &address,
        MHD_OPTION_CONNECTION_LIMIT, unsigned(options_.max_clients),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, size_t(kConnectionMemoryBytes),
        MHD_OPTION_CONNECTION_TIMEOUT, unsigned(kRequestTimeout.count()),
        MHD_OPTION_NOTIFY_COMPLETED, &RequestCompleted, nullptr,
        MHD_OPTION_UNESCAPE_CALLBACK, &UnescapeKeepingNul, nullptr,
        MHD_OPTION_END);
    if (daemon_ == nullptr) {
        *error = "cannot listen on " + options_.listen_host + ":" + std::to_string(options_.listen_port);
        return false;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    // With listen_port 0 the system picks the port and the daemon reports it; the option value is
    // only a fallback.
    port_ = info != nullptr ? int(info->port) : options_.listen_port;
    return true;
}

void HttpServer::Stop() {
    // This is set before stopping the daemon so that feed reads, which check it after each wait,
    // end their streams and let the connection threads finish.
    stopping_ = true;
    // Stop runs both explicitly and from the destructor; the null check makes the second call do
    // nothing.
    if (daemon_ != nullptr) MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
}

BridgeStatus HttpServer::Status() const {
    BridgeStatus status;
    link_.FillStatus(&status);
    status.stream_clients = stream_clients_.load();
    status.event_clients = event_clients_.load();
    return status;
}

int HttpServer::Queue(MHD_Connection* connection, int status, MHD_Response* response, const std::string& content_type,
                      const char* allow) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, content_type.c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    // An empty allow string adds no header, so only routes that supply one send Allow.
    if (allow[0] != '\0') MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
    const MHD_Result queued = MHD_queue_response(connection, unsigned(status), response);
    // The queued connection holds its own reference to the response, so releasing ours here does
    // not cancel it.
    MHD_destroy_response(response);
    return queued == MHD_YES;
}

int HttpServer::Answer(MHD_Connection* connection, int status, const std::string& content_type, std::string body,
                       const char* allow) {
    // MUST_COPY makes the library copy the body, so the local string may go when this returns.
    return Queue(connection, status, MHD_create_response_from_buffer(body.size(), body.data(), MHD_RESPMEM_MUST_COPY),
                 content_type, allow);
}

int HttpServer::AnswerFeed(MHD_Connection* connection, Feed* feed, const std::string& content_type) {
    // A timeout of 0 disables the library's idle timeout for this connection only, since a feed
    // may wait long between writes.
    MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, 0u);
    // The free callback deletes the feed with the response, which lowers its client counter and,
    // for events, drops the subscription.
    MHD_Response* response = MHD_create_response_from_callback(
        MHD_SIZE_UNKNOWN, kStreamBlockBytes,
        [](void* cls, uint64_t, char* buffer, size_t max) -> ssize_t { return static_cast<Feed*>(cls)->Read(buffer, max); },
        feed, [](void* cls) { delete static_cast<Feed*>(cls); });
    return Queue(connection, 200, response, content_type, "");
}

int HttpServer::AnswerBytes(MHD_Connection* connection, const std::vector<uint8_t>& bytes) {
    return Answer(connection, 200, "image/jpeg", std::string(bytes.begin(), bytes.end()));
}

void HttpServer::CountSkippedUpTo(StreamState* s, uint64_t sequence) {
    // With passed 5 and sequence 8, pictures 6 to 8 count as 3 skipped; a sequence at or below
    // passed counts nothing, so no picture is counted twice.
    if (s->sequence == 0 || sequence <= s->passed) return;  // none before the first picture sent
    hub_.CountSkipped(s->camera, sequence - s->passed);
    s->passed = sequence;
}

bool HttpServer::AwaitStreamDrained(StreamState* s) {
    if (s->fd < 0) return true;
    for (int slice = kFirstDrainSliceMs;; slice = std::min(2 * slice, kLastDrainSliceMs)) {
        int unsent = 0;
        // A failed ioctl or a stopping server ends the wait as if the socket were drained, so
        // pacing never keeps a stream from ending.
        if (stopping_ || ::ioctl(s->fd, SIOCOUTQ, &unsent) != 0 || unsent <= kStreamBacklogBytes) return true;
        // Pictures that came meanwhile are skipped as they come, all but the newest, which may
        // still be the next one sent: a client that stopped reading shows in the counter.
        const uint64_t newest = hub_.Counters(s->camera).pictures;
        // The hub's picture count is used as the newest sequence; counting up to one below it
        // leaves the newest for the next send.
        if (newest > 0) CountSkippedUpTo(s, newest - 1);
        // No events asked for: poll returns early only on an error or hang-up of the socket.
        pollfd p{s->fd, 0, 0};
        // A timeout or an interrupted poll just goes round for another slice.
        if (::poll(&p, 1, slice) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    }
}

long HttpServer::ReadStream(StreamState* s, char* buffer, size_t max) {
    static constexpr char kTail[] = "\r\n";
    // Each part is its head, the JPEG bytes and a closing CRLF; the 2 is that CRLF.
    auto part_size = [&] { return s->head.size() + s->picture->jpeg.size() + 2; };
    while (!s->picture || s->offset >= part_size()) {
        // Pacing comes before waiting, so a slow reader holds the stream back before a picture is
        // taken, not after.
        if (!AwaitStreamDrained(s)) return MHD_CONTENT_READER_END_WITH_ERROR;
        if (stopping_) return MHD_CONTENT_READER_END_OF_STREAM;
        // A null result, after up to kWaitSlice, loops back to recheck the socket and stopping_.
        auto next = hub_.WaitNewer(s->camera, s->sequence, kWaitSlice);
        if (!next) continue;
        // After sequence 10, receiving 14 counts 11 to 13 as skipped, minus any the drain wait
        // already counted.
        CountSkippedUpTo(s, next->sequence - 1);
        s->sequence = next->sequence;
        // max keeps passed from moving back when the drain wait already counted beyond this
        // picture.
        s->passed = std::max(s->passed, next->sequence);
        s->picture = std::move(next);
        s->head = std::string("--") + kBoundary + "\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                  std::to_string(s->picture->jpeg.size()) + "\r\n\r\n";
        s->offset = 0;
    }
    size_t written = 0;
    const size_t head = s->head.size(), body = s->picture->jpeg.size();
    while (written < max && s->offset < part_size()) {
        const uint8_t* from = nullptr;
        size_t available = 0;
        // The branch is chosen by where offset falls; with a 70-byte head and a 1000-byte JPEG,
        // offset 1071 takes the tail's second byte.
        if (s->offset < head) {
            from = reinterpret_cast<const uint8_t*>(s->head.data()) + s->offset;
            available = head - s->offset;
        } else if (s->offset < head + body) {
            from = s->picture->jpeg.data() + (s->offset - head);
            available = head + body - s->offset;
        } else {
            from = reinterpret_cast<const uint8_t*>(kTail) + (s->offset - head - body);
            available = part_size() - s->offset;
        }
        const size_t n = std::min(available, max - written);
        std::memcpy(buffer + written, from, n);
        written += n;
        s->offset += n;
    }
    return long(written);
}

long HttpServer::ReadEvents(EventState* s, char* buffer, size_t max) {
    // Pending is refilled only once it is fully written, so a message split over several calls
    // stays whole and in order.
    while (s->offset >= s->pending.size()) {
        if (stopping_) return MHD_CONTENT_READER_END_OF_STREAM;
        std::string text;
        // Next hands over the whole backlog as one text; it returns false on timeout or a closed
        // bus, and then a keepalive may be due instead.
        if (s->subscription->Next(&text, kWaitSlice)) {
            s->pending = std::move(text);
        } else if (Clock::now() - s->last_sent >= kKeepaliveInterval) {
            s->pending = ": keepalive\n\n";
        } else {
            // With nothing to send yet, this waits another slice and rechecks stopping_.
            continue;
        }
        s->offset = 0;
        s->last_sent = Clock::now();
    }
    const size_t n = std::min(max, s->pending.size() - s->offset);
    std::memcpy(buffer, s->pending.data() + s->offset, n);
    s->offset += n;
    return long(n);
}

int HttpServer::HandleRequest(MHD_Connection* connection, const char* url, const char* method,
                              const char* upload_data, size_t* upload_data_size, void** request_state) {
    // The library calls this several times per request: first with no state, then once per body
    // chunk, then once more with no data, when the answer is made.
    auto* state = static_cast<RequestState*>(*request_state);
    if (state == nullptr) {
        state = new RequestState();
        *request_state = state;
        // A body announced as too large is refused before it is read.
        const std::string length = Header(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
        // A length of ten or more digits is refused without parsing; a value that is not a number
        // parses as 0 and is not refused here.
        state->too_large = length.size() > 9 || (!length.empty() && std::strtoull(length.c_str(), nullptr, 10) > kMaxBodyBytes);
        // Returning 1 with nothing queued asks the library for the body; a request announced as
        // too large instead falls through and is answered at once.
        if (!state->too_large) return 1;
    } else if (*upload_data_size != 0) {
        if (state->body.size() + *upload_data_size > kMaxBodyBytes) {
            state->too_large = true;
        } else {
            state->body.append(upload_data, *upload_data_size);
        }
        *upload_data_size = 0;
        return 1;
    }

    const std::string authorization = Header(connection, MHD_HTTP_HEADER_AUTHORIZATION);
    RouteRequest request;
    request.method = method;
    request.path = url;
    request.authorization = authorization;
    request.body = state->body;
    request.body_too_large = state->too_large;
    const Route route = ResolveRoute(request, options_.token);
    // For the three control routes the oversized body is only passed on in the request's flag;
    // every other resolved route gets 413.
    if (route.kind != RouteKind::kError && state->too_large && route.kind != RouteKind::kSetRelay &&
        route.kind != RouteKind::kSetScale && route.kind != RouteKind::kCaptureSnapshot)
        return Answer(connection, 413, kJson, ErrorJson("request body larger than 4096 bytes"));

    switch (route.kind) {
        case RouteKind::kError: return Answer(connection, route.status, kJson, ErrorJson(route.error), route.allow);
        case RouteKind::kPage: {
            const std::string_view page = WebPage();
            return Answer(connection, 200, "text/html; charset=utf-8", std::string(page));
        }
        case RouteKind::kStatus: return Answer(connection, 200, kJson, StatusJson(Status()));
        case RouteKind::kMetrics:
            return Answer(connection, 200, "text/plain; version=0.0.4; charset=utf-8", MetricsText(Status()));
        case RouteKind::kSnapshotPicture: {
            // Route cameras are counted from 1 and the hub's from 0.
            const auto picture = hub_.Latest(route.camera - 1);
            if (!picture) return Answer(connection, 503, kJson, ErrorJson("no picture from this camera yet"));
            return AnswerBytes(connection, picture->jpeg);
        }
        case RouteKind::kStream: {
            const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            // The socket lets the stream measure its unsent bytes; with -1 the stream skips that
            // pacing.
            return AnswerFeed(connection, new StreamState(this, route.camera - 1, info != nullptr ? info->connect_fd : -1),
                              std::string("multipart/x-mixed-replace; boundary=") + kBoundary);
        }
        case RouteKind::kEvents: return AnswerFeed(connection, new EventState(this), "text/event-stream");
        case RouteKind::kSetRelay: {
            const ControlOutcome outcome = link_.SetRelay(route.relay, route.on);
            if (!outcome.ok()) return Answer(connection, outcome.status, kJson, ErrorJson(outcome.error));
            return Answer(connection, 200, kJson,
                          "{\"relay\":" + std::to_string(route.relay) + ",\"on\":" + (route.on ? "true" : "false") + "}");
        }
        case RouteKind::kSetScale: {
            const ControlOutcome outcome = link_.SetScale(route.camera, route.level);
            if (!outcome.ok()) return Answer(connection, outcome.status, kJson, ErrorJson(outcome.error));
            return Answer(connection, 200, kJson,
                          "{\"camera\":" + std::to_string(route.camera) + ",\"level\":" + std::to_string(route.level) + "}");
        }
        case RouteKind::kCaptureSnapshot: {
            std::vector<uint8_t> jpeg;
            const ControlOutcome outcome = link_.CaptureSnapshot(route.camera, &jpeg);
            if (!outcome.ok()) return Answer(connection, outcome.status, kJson, ErrorJson(outcome.error));
            return AnswerBytes(connection, jpeg);
        }
    }
    // This is reached only for a route kind that no case returns for.
    return Answer(connection, 500, kJson, ErrorJson("internal error"));
}

}  // namespace quorvex::bridge
