#pragma once
// A plain picture as the scenes draw it: rows top-down, three bytes per pixel (red, green, blue).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvex::encoder {

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3

    RgbPicture() = default;
    RgbPicture(int w, int h) : width(w), height(h), rgb(size_t(w) * size_t(h) * 3) {}
    uint8_t* Pixel(int x, int y) { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    const uint8_t* Pixel(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

}  // namespace quorvex::encoder
