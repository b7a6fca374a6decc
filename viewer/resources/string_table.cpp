/*
 * Maps numeric ids to fixed texts through a constant array sorted by id, which ViewerString
 * searches by bisection. A static_assert stops the build if that order breaks, since the search
 * depends on it. Unknown ids yield an empty string rather than a null pointer, so callers can use
 * the result directly.
 */
#include "viewer/resources/string_table.h"

#include <algorithm>
#include <iterator>

namespace quorvex::viewer {
namespace {

// One table row: an id and a string literal, which has static storage, so returned pointers stay
// valid for the whole run.
struct StringEntry {
    int id;
    const char* text;
};

// Sorted by id: looked up by bisection.
constexpr StringEntry kStrings[] = {
    {31, "Quorvex"},
    {3004, "Error"},
    {3010, "Warning"},
    {3042, "software\\Brennic\\Quorvex"},
    {3073, "pan/tilt/zoom"},
    {3074, "KALATEL's Controls"},
    {3075, "Find/Set preset"},
    {3076, "Spatial Window"},
    {3077, "Image Properties"},
    {3078, "Callback Properties"},
    {3079, "Modem Configurations"},
    {3080, "Properties"},
    {3081, "String too long (16 chars max)!"},
    {3082, "Try again!"},
    {3084, "Quorvex in waiting mode"},
    {3085, "Quorvex"},
    {3086, "Disconnected; Ready..."},
    {3087, "Infinite"},
    {3088, "Wrong Password!"},
    {3089, "Unable to change password!"},
    {3090, "Invalid new password input! 30 chars - max."},
    {3091, "Properties"},
    {3092, "Motion detection"},
    {3093, "Sensors and relay control"},
    {3094, "PTZ control"},
    {3095, "Quorvex's image memory"},
    {3096, "Connect to Quorvex"},
    {3097, "180x144 PAL 180x121 NTSC"},
    {3098, "360x288 PAL 360x243 NTSC"},
    {3099, "720x576 PAL 720x486 NTSC"},
    {3102, "Start save as  AVI file"},
    {3106, "Stop writing AVI file"},
    {3107, "Break connection"},
    {3113, "MAX string length - 40 chars!"},
    {3114, "MAX password length - 30 chars!"},
    {3115, "Failed to save initstring correctly!"},
    {3116, "Quorvex_help.chm"},
    {3117, "Disconnecting...."},
    {3143, "Snapshots downloading and saving mode"},
    {3144, "Download and save all snapshots now."},
    {3145, "Snapshots deleting mode."},
    {3146, "Delete all snapshots now."},
    {3147, "Enable/Disable motion monitoring on cam 1"},
    {3148, "Enable/Disable motion monitoring on cam 2"},
    {3149, "Enable/Disable motion monitoring on cam 3"},
    {3150, "Enable/Disable motion monitoring on cam 4"},
    {3151, "Enable/Disable motion monitoring on cam 5"},
    {3152, "Enable/Disable motion monitoring on cam 6"},
    {3154, "Zoom in"},
    {3155, "Zoom out"},
    {3156, "Save preset"},
    {3157, "Crear preset"},
    {3158, "Adjust focus minus"},
    {3159, "Adjust focus plus"},
    {3160, "Auto focus enable"},
    {3161, "Set Pan/Tilt to default state"},
    {3164, "Quorvex's image memory is full. Do you wish to save all snapshots?"},
};

// Checked at compile time: a row added out of order fails the build rather than making lookups
// miss ids that are present.
static_assert(std::is_sorted(std::begin(kStrings), std::end(kStrings),
                             [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; }),
              "string ids out of order");

}  // namespace

// lower_bound finds the first row whose id is not below the key, and the equality test then
// decides. Id 3083 is absent, so the search stops at 3084 and the mismatch gives an empty string;
// 9999 runs past the end, with the same result.
const char* ViewerString(int id) {
    const auto* it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                      [](const StringEntry& e, int key) { return e.id < key; });
    return (it != std::end(kStrings) && it->id == id) ? it->text : "";
}

}  // namespace quorvex::viewer
