#pragma once
// The HTTP side, on libmicrohttpd (thread per connection, a connection limit, a memory limit
// per connection): requests go through ResolveRoute, answers come from the picture hub, the
// event bus and the unit link. Streams are written by content-reader callbacks that block in
// their connection's own thread, so a slow client holds only itself up.
#include <atomic>
#include <string>
#include <vector>

#include "tools/quorvex-bridge/event_bus.h"
#include "tools/quorvex-bridge/options.h"
#include "tools/quorvex-bridge/picture_hub.h"
#include "tools/quorvex-bridge/status.h"
#include "tools/quorvex-bridge/unit_link.h"

struct MHD_Daemon;
struct MHD_Connection;
struct MHD_Response;

namespace quorvex::bridge {

class HttpServer {
public:
    HttpServer(const BridgeOptions& options, PictureHub& hub, EventBus& bus, UnitLink& link);
    ~HttpServer();  // Stop()
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens; false with a reason. Port() then tells the port (useful with port 0).
    bool Start(std::string* error);
    int Port() const { return port_; }
    // Ends the streams and waits for every connection's thread. The hub and the bus must be
    // closed first, so that waiting readers return.
    void Stop();

    BridgeStatus Status() const;

    // libmicrohttpd's callbacks.
    int HandleRequest(MHD_Connection* connection, const char* url, const char* method, const char* upload_data,
                      size_t* upload_data_size, void** request_state);

private:
    struct Feed;
    struct StreamState;
    struct EventState;
    long ReadStream(StreamState* state, char* buffer, size_t max);
    // Waits in short slices while the stream's socket holds more than a few unsent bytes,
    // counting the pictures it skips meanwhile; false when the socket failed.
    bool AwaitStreamDrained(StreamState* state);
    // Counts the pictures after the last one sent or counted, up to `sequence`, as skipped.
    void CountSkippedUpTo(StreamState* state, uint64_t sequence);
    long ReadEvents(EventState* state, char* buffer, size_t max);

    // Adds the content type (and Allow, unless empty), queues and releases the response.
    int Queue(MHD_Connection* connection, int status, MHD_Response* response, const std::string& content_type,
              const char* allow);
    int Answer(MHD_Connection* connection, int status, const std::string& content_type, std::string body,
               const char* allow = "");
    int AnswerBytes(MHD_Connection* connection, const std::vector<uint8_t>& bytes);
    // Status 200, written by the feed, which the library deletes when the connection ends.
    int AnswerFeed(MHD_Connection* connection, Feed* feed, const std::string& content_type);

    const BridgeOptions options_;
    PictureHub& hub_;
    EventBus& bus_;
    UnitLink& link_;
    MHD_Daemon* daemon_ = nullptr;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> stream_clients_{0};
    std::atomic<int> event_clients_{0};
};

}  // namespace quorvex::bridge
