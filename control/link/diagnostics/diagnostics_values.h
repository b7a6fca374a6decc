#pragma once
// Small pieces both diagnostics cores use: their stored values under the control's settings
// key, and the hex typed into their boxes.
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvex::diagnostics {

// Fills data only when the stored value has exactly size bytes; false otherwise.
bool ReadStoredBinary(const std::string& key, const char* name, void* data, size_t size);
// Creates the key when missing; false when the value cannot be written.
bool WriteStoredBinary(const std::string& key, const char* name, const void* data, size_t size);

// An error box (error icon, OK) of a diagnostics window.
void ShowErrorBox(const char* text, const char* caption);

// One or two hex digits, either case, nothing else (surrounding blanks allowed).
bool ParseHexByte(const std::string& text, uint8_t* value);

}  // namespace quorvex::diagnostics
