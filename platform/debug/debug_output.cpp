/*
 * Sends trace text to the destinations named by QUORVEX_DEBUG and to every live Capture. One
 * process-wide Channel holds the parsed destinations and the list of captures. A single mutex
 * guards both of these and each capture's text, so Output, ReloadConfiguration and the Capture
 * methods can run on different threads. The environment is parsed by the first Output unless
 * ReloadConfiguration ran before it.
 */
#include "platform/debug/debug_output.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace quorvex::debug {

struct Capture::Impl {
    std::string text;
};

namespace {

struct Channel {
    std::mutex mutex;
    bool configured = false;
    bool to_stderr = false;
    std::vector<std::string> files;
    std::vector<Capture::Impl*> captures;

    void ConfigureLocked() {
        configured = true;
        to_stderr = false;
        files.clear();
        // Each comma-separated item is handled on its own, and empty items and "0" are skipped. So
        // "0,stderr" still writes to standard error, and "1,log.txt" sets to_stderr and adds one
        // file.
        const char* env = std::getenv("QUORVEX_DEBUG");
        if (env == nullptr) return;
        std::string_view rest(env);
        while (!rest.empty()) {
            size_t comma = rest.find(',');
            std::string_view item = rest.substr(0, comma);
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            if (item.empty() || item == "0") continue;
            if (item == "1" || item == "stderr") {
                to_stderr = true;
            } else {
                files.emplace_back(item);
            }
        }
    }
};

Channel& TheChannel() {
    static Channel channel;
    return channel;
}

}  // namespace

void ReloadConfiguration() {
    Channel& ch = TheChannel();
    std::lock_guard lock(ch.mutex);
    ch.ConfigureLocked();
}

void Output(std::string_view text) {
    Channel& ch = TheChannel();
    std::lock_guard lock(ch.mutex);
    if (!ch.configured) ch.ConfigureLocked();
    for (Capture::Impl* c : ch.captures) c->text.append(text);
    if (ch.to_stderr) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
    for (const std::string& path : ch.files) {
        // Each write opens, appends and closes the file, so nothing stays open between calls. A
        // path that cannot be opened is skipped silently.
        if (FILE* f = std::fopen(path.c_str(), "ab")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }
}

void Printf(const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // vsnprintf returns the full length needed even when it truncates. A 600-character message
    // gives n = 600, fails the size test and is formatted again from the saved copy into a buffer
    // of n + 1.
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(copy);
        return;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        va_end(copy);
        Output(std::string_view(small, static_cast<size_t>(n)));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, copy);
    va_end(copy);
    big.resize(static_cast<size_t>(n));
    Output(big);
}

Capture::Capture() : impl_(new Impl) {
    Channel& ch = TheChannel();
    std::lock_guard lock(ch.mutex);
    ch.captures.push_back(impl_);
}

Capture::~Capture() {
    Channel& ch = TheChannel();
    {
        std::lock_guard lock(ch.mutex);
        // The capture is unregistered before it is deleted, so Output cannot append to freed text.
        std::erase(ch.captures, impl_);
    }
    delete impl_;
}

std::string Capture::Text() const {
    std::lock_guard lock(TheChannel().mutex);
    return impl_->text;
}

bool Capture::Contains(std::string_view needle) const {
    std::lock_guard lock(TheChannel().mutex);
    return impl_->text.find(needle) != std::string::npos;
}

void Capture::Clear() {
    std::lock_guard lock(TheChannel().mutex);
    impl_->text.clear();
}

}  // namespace quorvex::debug
