/*
 * Looks up the connection flow's texts by string id with a linear scan over a fixed table of nine
 * rows. An id not in the table yields an empty string rather than null, so callers can pass the
 * result straight on.
 */
#include "viewer/shell/connection/connection_texts.h"

namespace quorvex::viewer {

namespace {

struct StringEntry {
    int id;
    const char* text;
};

constexpr StringEntry kStrings[] = {
    {kStrError, "Error"},
    {kStrWarning, "Warning"},
    {kStrDisconnected, "Disconnected; Ready..."},
    {kStrWrongPassword, "Wrong Password!"},
    {kStrCannotChangePassword, "Unable to change password!"},
    {kStrInvalidNewPassword, "Invalid new password input! 30 chars - max."},
    {kStrPasswordTooLong, "MAX password length - 30 chars!"},
    {kStrDisconnecting, "Disconnecting...."},
    {kStrMemoryFullQuestion, "Quorvex's image memory is full. Do you wish to save all snapshots?"},
};

}  // namespace

const char* ConnectionString(int id) {
    for (const StringEntry& s : kStrings)
        if (s.id == id) return s.text;
    return "";
}

}  // namespace quorvex::viewer
