#pragma once
// The string-table texts the connection flow shows, by their string ids. One place, so the
// flow switches to the viewer's shared string table in one edit.
namespace quorvex::viewer {

enum ConnectionStringId : int {
    kStrError = 3004,
    kStrWarning = 3010,
    kStrDisconnected = 3086,  // "Disconnected; Ready..."
    kStrWrongPassword = 3088,
    kStrCannotChangePassword = 3089,
    kStrInvalidNewPassword = 3090,
    kStrPasswordTooLong = 3114,
    kStrDisconnecting = 3117,  // "Disconnecting...."
    kStrMemoryFullQuestion = 3164,
};

// The text of a string id above; "" for any other.
const char* ConnectionString(int id);

}  // namespace quorvex::viewer
