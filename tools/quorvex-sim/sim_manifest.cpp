/*
 * Turns manifest entries into text lines and back. FormatManifestLine writes the fate words in the
 * fixed order spoiled, dropped, cut, or "intact" when none is set. ParseManifestLine accepts those
 * words in any order, and ReadManifest applies it to every line of a file.
 */
#include "tools/quorvex-sim/sim_manifest.h"

#include <cinttypes>
#include <fstream>

namespace quorvex::sim {

std::string FormatManifestLine(const ManifestEntry& e) {
    std::string fate;
    auto add = [&](const char* word) {
        if (!fate.empty()) fate += '+';
        fate += word;
    };
    if (e.spoiled) add("spoiled");
    if (e.dropped) add("dropped");
    if (e.cut) add("cut");
    if (fate.empty()) fate = "intact";
    // For example, sequence 42, camera 3, type 2, 1024 bytes, hash 0xa1b2c3d, dropped and cut give
    // "42 3 2 1024 0a1b2c3d dropped+cut\n".
    char line[128];
    std::snprintf(line, sizeof line, "%" PRIu32 " %d %d %zu %08" PRIx32 " %s\n", e.sequence, e.camera, e.type,
                  e.bytes, e.hash, fate.c_str());
    return line;
}

bool ParseManifestLine(const std::string& line, ManifestEntry* e) {
    if (line.empty() || line[0] == '#') return false;
    char fate[64] = {};
    ManifestEntry r;
    // All six fields must be present, and the hash is read as hex. %63s stops at white space, so
    // text after the fate is ignored.
    if (std::sscanf(line.c_str(), "%" SCNu32 " %d %d %zu %" SCNx32 " %63s", &r.sequence, &r.camera, &r.type,
                    &r.bytes, &r.hash, fate) != 6)
        return false;
    const std::string f = fate;
    if (f != "intact") {
        size_t start = 0;
        // Using <= lets a trailing or doubled '+' yield an empty word, which is rejected. So are
        // "cut+" and "intact+cut".
        while (start <= f.size()) {
            const size_t end = f.find('+', start);
            const std::string word = f.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (word == "spoiled") r.spoiled = true;
            else if (word == "dropped") r.dropped = true;
            else if (word == "cut") r.cut = true;
            else return false;
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    *e = r;
    return true;
}

std::vector<ManifestEntry> ReadManifest(const std::string& path, int* bad) {
    std::vector<ManifestEntry> entries;
    std::ifstream in(path);
    std::string line;
    int rejected = 0;
    while (std::getline(in, line)) {
        // Comment and empty lines are skipped here, so they never count as bad. A file that cannot
        // be opened gives no entries and zero bad lines.
        if (line.empty() || line[0] == '#') continue;
        ManifestEntry e;
        if (ParseManifestLine(line, &e)) entries.push_back(e);
        else ++rejected;
    }
    if (bad) *bad = rejected;
    return entries;
}

}  // namespace quorvex::sim
