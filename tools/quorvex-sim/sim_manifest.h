#pragma once
// The manifest: one line per frame the simulated unit began to send, so that a test knows which
// frames must arrive intact. Line format (after "#" comment lines):
//
//   <sequence> <camera> <type> <bytes> <hash, 8 hex digits> <fate>
//
// fate: "intact"; or a '+'-joined list of "spoiled" (a fault touched the frame, a packet inside
// it, or the bytes just before its start delimiter), "dropped" (a drop-frame unit command was
// sent inside it) and "cut" (the stream stopped before its end).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quorvex::sim {

struct ManifestEntry {
    uint32_t sequence = 0;
    int camera = 0;
    int type = 0;
    size_t bytes = 0;
    uint32_t hash = 0;
    bool spoiled = false;
    bool dropped = false;
    bool cut = false;
    bool Intact() const { return !spoiled && !dropped && !cut; }
};

std::string FormatManifestLine(const ManifestEntry& e);  // with the line end
bool ParseManifestLine(const std::string& line, ManifestEntry* e);
// Reads a whole manifest; comment and malformed lines are skipped (counted in *bad when given).
std::vector<ManifestEntry> ReadManifest(const std::string& path, int* bad = nullptr);

}  // namespace quorvex::sim
