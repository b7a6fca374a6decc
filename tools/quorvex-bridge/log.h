#pragma once
// The daemon's log: one logfmt record per line on stderr,
//   2026-12-13T05:50:00.123Z level=info msg=listening address=127.0.0.1:43123
// Values with spaces, quotes, '=' or control characters are quoted with escapes, so that a
// record always stays one line. Any thread may log; a record is written with one call.
#include <chrono>
#include <initializer_list>
#include <string>
#include <utility>

namespace quorvex::bridge {

using LogField = std::pair<const char*, std::string>;

// The record without its line end, at the given time.
std::string FormatLogRecord(std::chrono::system_clock::time_point when, const char* level, const std::string& msg,
                            std::initializer_list<LogField> fields);

void LogInfo(const std::string& msg, std::initializer_list<LogField> fields = {});
void LogWarn(const std::string& msg, std::initializer_list<LogField> fields = {});
void LogError(const std::string& msg, std::initializer_list<LogField> fields = {});

// The control's message boxes become records too (level by the box's icon), answered with
// their default button: a daemon has nobody to ask.
void LogMessageBoxes();

}  // namespace quorvex::bridge
