/*
 * Sends file descriptor 2 to a temporary file while the object lives, so anything written to
 * stderr can be read back with Text; the destructor restores the saved descriptor and closes the
 * file.
 */
#pragma once
// Sends file descriptor 2 to a temporary file while it lives.
#include <cstdio>
#include <string>
#include <unistd.h>

namespace quorvex::ui::testing {

class StderrCapture {
public:
    // stderr is flushed before the switch, so output buffered earlier still goes to the old
    // target.
    StderrCapture() : file_(std::tmpfile()), saved_(::dup(2)) {
        std::fflush(stderr);
        ::dup2(::fileno(file_), 2);
    }
    ~StderrCapture() {
        Restore();
        std::fclose(file_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Rewinds first, so each call returns everything captured so far, not just what came since the
    // last call.
    std::string Text() {
        std::fflush(stderr);
        std::string text;
        std::rewind(file_);
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) text.append(buf, n);
        return text;
    }

private:
    void Restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_;
};

}  // namespace quorvex::ui::testing
