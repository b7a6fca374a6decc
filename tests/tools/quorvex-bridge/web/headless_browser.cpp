/*
 * Drives headless Chromium through the DevTools protocol over two pipes, each message a JSON
 * object ended by a NUL byte. Start spawns the browser with its command end on descriptor 3 and
 * its answer end on 4, then checks that it answers Browser.getVersion. Every command goes through
 * Call, which numbers it and reads until the answer with that id arrives, keeping leftover bytes
 * in received_ for the next call. Open must come before the tab commands, because it sets the
 * session they carry. The destructor closes the browser and reaps its process.
 */
#include "tests/tools/quorvex-bridge/web/headless_browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace quorvex::bridge::test {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Chromium reads its commands from descriptor 3 and writes answers to 4: keep ours clear of
// those numbers so that the child's dup2 calls cannot clash with them.
int HighDescriptor(int fd) {
    // Returns the lowest free descriptor from 10 up, with close-on-exec set, and closes the
    // original; on failure the result is -1. Close-on-exec keeps these out of Chromium except
    // where dup2 places copies on 3 and 4, since dup2 does not carry the flag.
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return high;
}

}  // namespace

std::unique_ptr<HeadlessBrowser> HeadlessBrowser::Start(const std::string& chromium, const std::string& profile_dir,
                                                        int width, int height, std::string* error) {
    // The profile directory must exist before spawning, because the child's log is opened inside
    // it.
    std::filesystem::create_directories(profile_dir);
    int commands[2], answers[2];
    if (::pipe(commands) != 0 || ::pipe(answers) != 0) {
        *error = "no pipes";
        return nullptr;
    }
    for (int* fd : {&commands[0], &commands[1], &answers[0], &answers[1]}) *fd = HighDescriptor(*fd);

    std::vector<std::string> words = {chromium,
                                      "--headless=new",
                                      "--no-sandbox",
                                      "--disable-gpu",
                                      "--no-first-run",
                                      "--no-default-browser-check",
                                      "--disable-extensions",
                                      "--hide-scrollbars",
                                      "--force-device-scale-factor=1",
                                      "--remote-debugging-pipe",
                                      "--user-data-dir=" + profile_dir,
                                      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                      "about:blank"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string log = (std::filesystem::path(profile_dir) / "chromium.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in order in the child: stdin from /dev/null, stdout to the log, stderr onto
    // stdout, then the two pipe ends onto 3 and 4.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_adddup2(&actions, commands[0], 3);
    posix_spawn_file_actions_adddup2(&actions, answers[1], 4);
    auto browser = std::unique_ptr<HeadlessBrowser>(new HeadlessBrowser);
    browser->width_ = width;
    browser->height_ = height;
    const int spawned = posix_spawnp(&browser->pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(commands[0]);
    ::close(answers[1]);
    // The parent keeps only its own ends, and the child's ends are closed here, so Chromium
    // exiting shows up as end of file or a failed write.
    browser->to_browser_ = commands[1];
    browser->from_browser_ = answers[0];
    // pid_ goes back to -1 so that the destructor, run when the unique_ptr is dropped, sends
    // nothing and waits for no process, and only closes the pipes.
    if (spawned != 0) {
        browser->pid_ = -1;
        *error = "cannot start " + chromium;
        return nullptr;
    }
    // On no answer, dropping browser runs the destructor, which asks the process to close and
    // reaps or kills it.
    if (browser->Call("Browser.getVersion", json::object(), false, 30000).is_null()) {
        *error = "Chromium does not answer on its DevTools pipe: " + browser->last_error_ + " (log: " + log + ")";
        return nullptr;
    }
    return browser;
}

HeadlessBrowser::~HeadlessBrowser() {
    if (pid_ > 0) {
        Call("Browser.close", json::object(), false, 5000);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        int status = 0;
        // waitpid gives 0 while the child runs; it is polled every 20 ms for up to 10 s, then
        // SIGKILL and a blocking wait reap it.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (to_browser_ >= 0) ::close(to_browser_);
    if (from_browser_ >= 0) ::close(from_browser_);
}

json HeadlessBrowser::Call(const std::string& method, const json& params, bool to_tab, int timeout_ms) {
    // Ids rise from 1 with each call, so an answer that comes after its own call timed out cannot
    // match a later id and is dropped.
    const int id = next_id_++;
    json message = {{"id", id}, {"method", method}, {"params", params}};
    if (to_tab) message["sessionId"] = session_;
    const std::string bytes = message.dump() + '\0';
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::write(to_browser_, bytes.data() + sent, bytes.size() - sent);
        if (n <= 0) {
            last_error_ = method + ": the pipe to Chromium is closed";
            return nullptr;
        }
        sent += size_t(n);
    }
    // Answers to other commands cannot be waiting (one call at a time); events are skipped.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Takes each complete message from received_; bytes after the last NUL stay there, and
        // later reads append to them.
        for (size_t end; (end = received_.find('\0')) != std::string::npos;) {
            json answer = json::parse(received_.substr(0, end), nullptr, false);
            received_.erase(0, end + 1);
            // Events carry no id, so value gives -1 and they are discarded, as is anything that
            // did not parse as an object.
            if (!answer.is_object() || answer.value("id", -1) != id) continue;
            if (answer.contains("error")) {
                last_error_ = method + ": " + answer["error"].dump();
                return nullptr;
            }
            // An answer without result yields null here, since operator[] on this non-const object
            // inserts a null member.
            return answer["result"];
        }
        // The time left is recomputed before each poll, so all reads share one deadline: 15000 ms
        // with 9000 already spent leaves 6000.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{from_browser_, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) {
            last_error_ = method + ": no answer within " + std::to_string(timeout_ms) + " ms";
            return nullptr;
        }
        char buffer[65536];
        const ssize_t n = ::read(from_browser_, buffer, sizeof buffer);
        if (n <= 0) {
            last_error_ = method + ": Chromium closed its pipe";
            return nullptr;
        }
        received_.append(buffer, size_t(n));
    }
}

bool HeadlessBrowser::Open(const std::string& url, bool phone) {
    // The tab starts blank and navigation comes last, so phone emulation is in place before the
    // page loads.
    const json target = Call("Target.createTarget", {{"url", "about:blank"}}, false);
    if (target.is_null()) return false;
    // flatten lets tab commands travel on this same pipe, tagged with sessionId.
    const json attached = Call("Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}}, false);
    if (attached.is_null()) return false;
    session_ = attached["sessionId"].get<std::string>();
    if (phone) {
        // Set, not read back: a headless window is never narrower than 500 pixels.
        const json metrics = {{"width", width_}, {"height", height_}, {"deviceScaleFactor", 1}, {"mobile", true}};
        if (Call("Emulation.setDeviceMetricsOverride", metrics).is_null() ||
            Call("Emulation.setTouchEmulationEnabled", {{"enabled", true}}).is_null())
            return false;
    }
    // Success only means Chromium accepted the navigation; waiting for the load is left to
    // WaitFor.
    return !Call("Page.navigate", {{"url", url}}).is_null();
}

json HeadlessBrowser::Evaluate(const std::string& expression) {
    const json result =
        Call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
    if (result.is_null()) return nullptr;
    // A thrown script error comes back as a normal answer carrying exceptionDetails, and it is
    // turned into null here.
    if (result.contains("exceptionDetails")) {
        last_error_ = expression + ": " + result["exceptionDetails"].dump();
        return nullptr;
    }
    const json& value = result["result"];
    // An undefined result has no value member and also comes back as null.
    return value.contains("value") ? value["value"] : json();
}

bool HeadlessBrowser::WaitFor(const std::string& expression, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // The !! turns any value into a boolean; a null from a script error or a failed call
        // counts as not yet true.
        if (Evaluate("!!(" + expression + ")") == json(true)) return true;
        // The deadline is checked after evaluating, so at least one try is made, and one try can
        // block for up to Call's 15 s default.
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

QImage HeadlessBrowser::Screenshot() {
    const json shot = Call("Page.captureScreenshot", {{"format", "png"}});
    if (shot.is_null()) return QImage();
    // The PNG arrives base64-encoded in data; a null QImage means it did not decode.
    const QByteArray png = QByteArray::fromBase64(QByteArray::fromStdString(shot["data"].get<std::string>()));
    return QImage::fromData(png, "PNG");
}

std::string HeadlessBrowser::Dom() {
    const json html = Evaluate("document.documentElement.outerHTML");
    return html.is_string() ? html.get<std::string>() : std::string();
}

}  // namespace quorvex::bridge::test
