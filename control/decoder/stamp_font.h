#pragma once
// The font that stamps texts onto saved pictures (JPEG here, AVI frames in the viewer): the
// system's default sans-serif face found through fontconfig, rendered by FreeType without
// anti-aliasing, like the plain bitmap font of a display canvas. Works on any thread and needs
// no GUI; one object per thread of use.
#include <cstdint>
#include <memory>

namespace quorvex::decoder {

struct Rgb8 {
    uint8_t red = 0, green = 0, blue = 0;
};

class StampFont {
public:
    static constexpr int kPixelSize = 13;

    StampFont();  // a missing font leaves the object unavailable (a debugger line says so)
    ~StampFont();
    StampFont(const StampFont&) = delete;
    StampFont& operator=(const StampFont&) = delete;

    bool Available() const { return face_ != nullptr; }
    // Line height (ascent + descent) in pixels; 0 when unavailable.
    int TextHeight() const { return text_height_; }

    // Draws text with its top edge at top onto top-down 3-byte pixels (red, green, blue in that
    // order), clipped to width x height. Nothing happens when unavailable.
    void Draw(uint8_t* pixels, int width, int height, int pitch, int x, int top, const char* text, Rgb8 colour) const;

private:
    struct Library;
    std::unique_ptr<Library> library_;
    void* face_ = nullptr;  // FT_Face
    int text_height_ = 0;
    int ascent_ = 0;
};

}  // namespace quorvex::decoder
