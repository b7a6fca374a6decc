#pragma once
// Debian's headless Chromium driven over its DevTools pipe (--remote-debugging-pipe: JSON
// messages ended by a NUL byte on descriptors 3 and 4), for the bridge page's browser tests.
// The command-line modes (--screenshot, --dump-dom) take their picture at the page's load
// event, and --virtual-time-budget never runs out while a stream is open; over the pipe a
// test waits in real time for what it expects, then takes the screenshot or the DOM.
// One thread; every call blocks until Chromium answers or its time-out passes.
#include <sys/types.h>

#include <QImage>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace quorvex::bridge::test {

class HeadlessBrowser {
public:
    // Starts Chromium with its profile in profile_dir (created), a window of width x height
    // CSS pixels at scale 1. Null with a reason in *error when it does not answer.
    static std::unique_ptr<HeadlessBrowser> Start(const std::string& chromium, const std::string& profile_dir,
                                                  int width, int height, std::string* error);
    ~HeadlessBrowser();  // closes the browser, killing it when it does not exit
    HeadlessBrowser(const HeadlessBrowser&) = delete;
    HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

    // A new tab on url; phone emulates a touch screen of the size given to Start.
    bool Open(const std::string& url, bool phone = false);
    // The value of a script expression in the tab (promises awaited); null on a script error,
    // whose text goes to LastError().
    nlohmann::json Evaluate(const std::string& expression);
    // Evaluates expression every 100 ms until it is true.
    bool WaitFor(const std::string& expression, int timeout_ms);
    // The viewport, as Chromium renders it into a PNG (null when it does not).
    QImage Screenshot();
    // The document as it stands, serialised.
    std::string Dom();

    const std::string& LastError() const { return last_error_; }

private:
    HeadlessBrowser() = default;
    // Sends a command (to the tab when session is set) and waits for its answer's result.
    nlohmann::json Call(const std::string& method, const nlohmann::json& params, bool to_tab = true,
                        int timeout_ms = 15000);

    int width_ = 0;
    int height_ = 0;
    pid_t pid_ = -1;
    int to_browser_ = -1;
    int from_browser_ = -1;
    int next_id_ = 1;
    std::string received_;
    std::string session_;
    std::string last_error_;
};

}  // namespace quorvex::bridge::test
