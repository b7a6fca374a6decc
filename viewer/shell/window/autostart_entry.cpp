/*
 * Builds, writes and deletes the XDG autostart entry for waiting mode. The path comes from the
 * config home, and the Exec value is escaped in two passes: first as a command argument, then as a
 * desktop-entry string. Writing creates any missing folders, writes a temporary file, flushes it
 * to disk and renames it over the entry.
 */
#include "viewer/shell/window/autostart_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/debug/debug_output.h"

namespace quorvex::viewer {

namespace {

// XDG_CONFIG_HOME is used only when absolute; otherwise $HOME/.config, or "//.config" when HOME is
// unset or empty.
std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : "/") + "/.config";
}

// When a parent is missing (ENOENT), the parent is made first and the folder is tried again. The
// recursion stops at the root or at a name without a slash. An existing folder counts as made.
bool MakeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
    if (errno != ENOENT) return false;
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return false;
    return MakeFolder(path.substr(0, slash)) && (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST);
}

// Loops over partial writes and retries on EINTR; a zero-byte write or any other error fails.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

std::string AutostartEntryPath() { return ConfigHome() + "/autostart/quorview.desktop"; }

std::string AutostartExecLine(const std::string& program) {
    // An argument with a reserved character is put in double quotes, inside which `"`, '`',
    // '$' and '\' take a backslash; '%' is a field code and is doubled. The value is then a
    // string value, whose own escape doubles every backslash once more.
    static constexpr const char* kReserved = " \t\n\"'\\><~|&;$*?#()`";
    // Example: "/x y/a$b" has a space, so it is quoted; "$" gets a backslash, giving "/x y/a\$b"
    // in quotes. The string pass then doubles that backslash, and " /w" is appended.
    bool quote = false;
    for (char c : program)
        if (std::string_view(kReserved).find(c) != std::string_view::npos) quote = true;
    std::string arg;
    for (char c : program) {
        // A percent sign is doubled whether or not the argument is quoted.
        if (c == '%') {
            arg += "%%";
            continue;
        }
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) arg += '\\';
        arg += c;
    }
    if (quote) arg = '"' + arg + '"';
    std::string value;
    // The string-level pass also writes a newline as the two characters \n.
    for (char c : arg) {
        if (c == '\\') value += '\\';
        if (c == '\n') {
            value += "\\n";
            continue;
        }
        value += c;
    }
    return value + " /w";
}

bool WriteAutostartEntry(const std::string& program) {
    const std::string path = AutostartEntryPath();
    const std::string folder = path.substr(0, path.find_last_of('/'));
    if (!MakeFolder(folder)) {
        debug::Printf("Autostart entry not written: cannot make %s\n", folder.c_str());
        return false;
    }
    const std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Quorvex\n"
        "Comment=Quorvex in waiting mode\n"
        "Exec=" +
        AutostartExecLine(program) +
        "\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    // The rename replaces the entry in one step, so a reader never sees a half-written file; the
    // file is created with mode 0600.
    const std::string temporary = path + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, text) && fsync(fd) == 0;
    close(fd);
    // On any failure the temporary file is removed; folders already created are left.
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        debug::Printf("Autostart entry not written: %s\n", path.c_str());
        return false;
    }
    return true;
}

// An entry that is already missing counts as success.
bool DeleteAutostartEntry() { return unlink(AutostartEntryPath().c_str()) == 0 || errno == ENOENT; }

}  // namespace quorvex::viewer
