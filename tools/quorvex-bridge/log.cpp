/*
 * Formats each log record as one logfmt line and writes it to stderr: a UTC timestamp with
 * milliseconds, the level, msg and the caller's fields. Plain values are left bare; others are
 * quoted with backslash escapes, so no value can split a record. Message boxes raised through the
 * platform's presenter are logged at a level chosen by their icon and answered with their default
 * button.
 */
#include "tools/quorvex-bridge/log.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>

#include "platform/ui/message_box.h"

namespace quorvex::bridge {

namespace {

bool NeedsQuotes(const std::string& value) {
    // An empty value is quoted, giving key="" rather than a key with nothing after it.
    if (value.empty()) return true;
    for (unsigned char c : value)
        if (c <= ' ' || c == '"' || c == '=' || c == '\\' || c == 0x7F) return true;
    return false;
}

void AppendValue(std::string* out, const std::string& value) {
    if (!NeedsQuotes(value)) {
        *out += value;
        return;
    }
    *out += '"';
    for (unsigned char c : value) {
        switch (c) {
            case '"': *out += "\\\""; break;
            case '\\': *out += "\\\\"; break;
            case '\n': *out += "\\n"; break;
            case '\r': *out += "\\r"; break;
            case '\t': *out += "\\t"; break;
            default:
                // Other control bytes and DEL become \x escapes, so byte 1 becomes \x01 and the
                // record stays printable on one line.
                if (c < ' ' || c == 0x7F) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02x", c);
                    *out += hex;
                } else {
                    *out += char(c);
                }
        }
    }
    *out += '"';
}

void Write(const char* level, const std::string& msg, std::initializer_list<LogField> fields) {
    const std::string line = FormatLogRecord(std::chrono::system_clock::now(), level, msg, fields) + "\n";
    // One write per record: records of different threads never interleave.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

std::string FormatLogRecord(std::chrono::system_clock::time_point when, const char* level, const std::string& msg,
                            std::initializer_list<LogField> fields) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    // Milliseconds are split into whole seconds for gmtime_r and a remainder for the fraction:
    // 1234 ms gives second 1 and .234.
    const std::time_t seconds = std::time_t(ms / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, int(ms % 1000));
    std::string out = stamp;
    out += " level=";
    out += level;
    out += " msg=";
    AppendValue(&out, msg);
    for (const LogField& field : fields) {
        out += ' ';
        out += field.first;
        out += '=';
        AppendValue(&out, field.second);
    }
    return out;
}

namespace {

class MessageBoxLogger final : public ui::MessageBoxPresenter {
public:
    int Present(const ui::MessageBoxRequest& request) override {
        const char* level = request.icon == ui::MessageIcon::kError     ? "error"
                            : request.icon == ui::MessageIcon::kWarning ? "warn"
                                                                         : "info";
        Write(level, "message box", {{"caption", request.caption}, {"text", request.text}});
        // With nobody to ask, the default button is returned as if it had been chosen.
        return request.default_button;
    }
};

}  // namespace

void LogMessageBoxes() { ui::InstallMessageBoxPresenter(std::make_shared<MessageBoxLogger>()); }

void LogInfo(const std::string& msg, std::initializer_list<LogField> fields) { Write("info", msg, fields); }
void LogWarn(const std::string& msg, std::initializer_list<LogField> fields) { Write("warn", msg, fields); }
void LogError(const std::string& msg, std::initializer_list<LogField> fields) { Write("error", msg, fields); }

}  // namespace quorvex::bridge
