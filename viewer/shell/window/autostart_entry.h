#pragma once
// The start-up entry of waiting mode: an XDG autostart file
// ($XDG_CONFIG_HOME/autostart/quorview.desktop) that starts "<program> /w" at the next login.
// It is written when the window enters the tray and deleted when a link comes up and at exit,
// so the viewer starts with the desktop only while it waits for the unit's call. Qt-free; any
// thread, but the viewer calls it on the GUI thread only.
#include <string>

namespace quorvex::viewer {

// $XDG_CONFIG_HOME/autostart/quorview.desktop ($HOME/.config when XDG_CONFIG_HOME is unset or
// not absolute).
std::string AutostartEntryPath();

// The Exec line's value for program, quoted as the desktop entry format requires.
std::string AutostartExecLine(const std::string& program);

// Writes the entry atomically (temporary file, rename); false when it could not (the folder
// cannot be made, the disk is full): waiting mode goes on without it, as without the Run key.
bool WriteAutostartEntry(const std::string& program);

// Removes the entry; true when none is left.
bool DeleteAutostartEntry();

}  // namespace quorvex::viewer
