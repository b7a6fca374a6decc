#pragma once
// SIGTERM and SIGINT as a request to close the viewer in order. The handler only writes a
// byte to a pipe (async-signal-safe, whatever thread the signal lands on); the GUI thread
// watches the read end (a QSocketNotifier) and runs the same close as the close button, so
// the settings are saved and the link is closed. A second signal while the first is still
// unanswered ends the process at once, as without the handler. Qt-free.
namespace quorvex::viewer {

class StopRequest {
public:
    StopRequest();   // installs the handlers; one object per process
    ~StopRequest();  // restores the previous handlers
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    bool Valid() const { return read_fd_ >= 0; }
    int ReadFd() const { return read_fd_; }
    // Empties the pipe; the signal number last read, 0 when none was waiting.
    int Take();

private:
    int read_fd_ = -1;
};

}  // namespace quorvex::viewer
