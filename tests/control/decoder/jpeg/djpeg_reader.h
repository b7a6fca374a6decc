#pragma once
// Reads a JPEG file back with djpeg (libjpeg-turbo-progs), an independent decoder, and gives
// its pixels top-down in red, green, blue.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quorvex::test_support {

struct DecodedJpeg {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* Pixel(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

inline DecodedJpeg ReadWithDjpeg(const std::string& path) {
    DecodedJpeg out;
    const std::string command = "djpeg -ppm '" + path + "' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) data.insert(data.end(), chunk, chunk + n);
    if (::pclose(pipe) != 0) return out;
    // "P6\n<width> <height>\n255\n" then the pixels.
    int max_value = 0;
    int consumed = 0;
    const std::string head(data.begin(), data.begin() + static_cast<long>(std::min<size_t>(data.size(), 64)));
    if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &out.width, &out.height, &max_value, &consumed) != 3 ||
        max_value != 255) {
        return out;
    }
    const size_t start = static_cast<size_t>(consumed) + 1;  // one whitespace byte after the maximum
    const size_t bytes = static_cast<size_t>(out.width) * out.height * 3;
    if (data.size() < start + bytes) return out;
    out.rgb.assign(data.begin() + static_cast<long>(start), data.begin() + static_cast<long>(start + bytes));
    out.ok = true;
    return out;
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return bytes;
}

// Counts pixels in the rectangle that are clearly the stamp's green (0, 200, 0) after JPEG.
inline int CountStampGreen(const DecodedJpeg& jpeg, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = std::max(0, y0); y < std::min(jpeg.height, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(jpeg.width, x1); ++x) {
            const uint8_t* p = jpeg.Pixel(x, y);
            if (p[1] > 140 && p[0] < 90 && p[2] < 90) ++count;
        }
    }
    return count;
}

}  // namespace quorvex::test_support
