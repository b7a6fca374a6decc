#pragma once
// A minimal HTTP/1.0 client for the bridge's tests: one request per connection, the answer
// read until the server closes (HTTP/1.0 answers are neither chunked nor kept alive). Raw
// bytes can be sent as they are, for malformed requests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <string>

namespace quorvex::bridge::test {

struct HttpAnswer {
    int status = 0;  // 0: no answer
    std::string head;  // status line and headers
    std::string body;

    // The value of a header, name matched without case; empty when absent.
    std::string Header(const std::string& name) const {
        size_t at = 0;
        while ((at = head.find("\r\n", at)) != std::string::npos) {
            at += 2;
            const size_t colon = head.find(':', at);
            const size_t end = head.find("\r\n", at);
            if (colon == std::string::npos || colon > end) continue;
            std::string key = head.substr(at, colon - at);
            for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
            std::string wanted = name;
            for (char& c : wanted) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (key != wanted) continue;
            size_t value = colon + 1;
            while (value < end && head[value] == ' ') ++value;
            return head.substr(value, end - value);
        }
        return std::string();
    }
};

class HttpConnection {
public:
    // receive_buffer: the socket's receive buffer in bytes (0: the system's), set before
    // connecting so that a small one holds for the whole connection.
    explicit HttpConnection(int port, int receive_buffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receive_buffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~HttpConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    bool Connected() const { return fd_ >= 0; }

    bool Send(const std::string& bytes) {
        size_t sent = 0;
        while (fd_ >= 0 && sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return fd_ >= 0;
    }

    // Reads into *received until done(*received) holds, the server closes, or timeout_ms pass.
    // True when done held (or, with no predicate, when the server closed).
    bool ReadUntil(std::string* received, int timeout_ms, const std::function<bool(const std::string&)>& done = {}) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        char buffer[16384];
        while (fd_ >= 0) {
            if (done && done(*received)) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, int(left)) <= 0) continue;
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) return !done || done(*received);
            received->append(buffer, size_t(n));
        }
        return false;
    }

private:
    int fd_ = -1;
};

// Splits a complete answer.
inline HttpAnswer ParseAnswer(const std::string& raw) {
    HttpAnswer answer;
    const size_t end = raw.find("\r\n\r\n");
    if (raw.compare(0, 5, "HTTP/") != 0 || end == std::string::npos) return answer;
    answer.head = raw.substr(0, end);
    answer.body = raw.substr(end + 4);
    const size_t space = raw.find(' ');
    answer.status = std::atoi(raw.c_str() + space + 1);
    return answer;
}

inline std::string RequestText(const std::string& method, const std::string& path, const std::string& headers = "",
                               const std::string& body = "") {
    std::string text = method + " " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + headers;
    if (!body.empty() || method == "POST") text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

// One request, its whole answer (status 0 when none came within timeout_ms).
inline HttpAnswer Http(int port, const std::string& method, const std::string& path, const std::string& headers = "",
                       const std::string& body = "", int timeout_ms = 30000) {
    HttpConnection connection(port);
    std::string raw;
    if (!connection.Send(RequestText(method, path, headers, body)) || !connection.ReadUntil(&raw, timeout_ms))
        return HttpAnswer{};
    return ParseAnswer(raw);
}

}  // namespace quorvex::bridge::test
