#pragma once
// The viewer's string table: the fixed texts that windows, message boxes, tool tips and the
// settings record look up by number. Ids are the ones the viewer's code, its timers and its
// skin buttons use; the texts are part of the program's behaviour and kept byte for byte.
// Qt-free, no allocation; callable from any thread (the table is constant).
namespace quorvex::viewer {

// The text of string `id`, or "" when the table has no such id (as an empty resource load).
const char* ViewerString(int id);

// Ids other code refers to by name.
enum ViewerStringId : int {
    kStrTitle = 31,              // "Quorvex"
    kStrError = 3004,            // "Error"
    kStrWarning = 3010,          // "Warning"
    kStrRegistryPath = 3042,     // key of the settings record under HKEY_CURRENT_USER
    kStrTrayTip = 3084,          // "Quorvex in waiting mode"
    kStrTrayTitle = 3085,        // "Quorvex"
    kStrDisconnected = 3086,     // "Disconnected; Ready..."
    kStrWrongPassword = 3088,    // "Wrong Password!"
    kStrHelpFile = 3116,         // "Quorvex_help.chm"
    kStrDisconnecting = 3117,    // "Disconnecting...."
    kStrImageMemoryFull = 3164,  // "Quorvex's image memory is full. ..."
};

}  // namespace quorvex::viewer
