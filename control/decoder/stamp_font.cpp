/*
 * Finds a bold sans-serif face once per process through fontconfig, opens it with FreeType at
 * kPixelSize and draws 1-bit glyphs onto RGB rows. The constructor runs in three steps: the path
 * lookup, the library start and the face load. Any failure leaves face_ null, and Draw then
 * returns at once. Draw moves a pen along the baseline by each glyph's advance and clips every
 * pixel to the target.
 */
#include "control/decoder/stamp_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <string>

#include "platform/debug/debug_output.h"

namespace quorvex::decoder {
namespace {

// Path of the default sans-serif face, looked up once per process ("" when none).
const std::string& DefaultFontPath() {
    static std::once_flag once;
    static std::string path;
    // call_once fills path at most once, even when several threads build fonts at the same time;
    // any failed fontconfig step leaves it empty.
    std::call_once(once, [] {
        FcConfig* config = FcInitLoadConfigAndFonts();
        if (config == nullptr) return;
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:weight=bold"));
        if (pattern != nullptr) {
            // Both substitution steps fill in the pattern's defaults, which FcFontMatch needs
            // before it can pick a face.
            FcConfigSubstitute(config, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            FcPattern* match = FcFontMatch(config, pattern, &result);
            FcChar8* file = nullptr;
            // The FC_FILE string belongs to match, so it is copied into path before match is
            // destroyed below.
            if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
                path = reinterpret_cast<const char*>(file);
            }
            if (match != nullptr) FcPatternDestroy(match);
            FcPatternDestroy(pattern);
        }
        FcConfigDestroy(config);
    });
    return path;
}

}  // namespace

// Members are destroyed after the destructor body, so the face freed in ~StampFont goes before
// this library.
struct StampFont::Library {
    FT_Library library = nullptr;
    ~Library() {
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

StampFont::StampFont() : library_(std::make_unique<Library>()) {
    const std::string& path = DefaultFontPath();
    if (path.empty() || FT_Init_FreeType(&library_->library) != 0) {
        debug::Output("No font for picture stamps\n");
        return;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library_->library, path.c_str(), 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, kPixelSize) != 0) {
        if (face != nullptr) FT_Done_Face(face);
        debug::Printf("Can't load the stamp font %s\n", path.c_str());
        return;
    }
    face_ = face;
    // The metrics are 26.6 fixed point; adding 63 before the shift rounds up to whole pixels, e.g.
    // 710 gives (710 + 63) >> 6 = 12. The descender is negative, hence the negation.
    ascent_ = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    text_height_ = ascent_ + static_cast<int>((-face->size->metrics.descender + 63) >> 6);
}

StampFont::~StampFont() {
    if (face_ != nullptr) FT_Done_Face(static_cast<FT_Face>(face_));
}

void StampFont::Draw(uint8_t* pixels, int width, int height, int pitch, int x, int top, const char* text,
                     Rgb8 colour) const {
    if (face_ == nullptr || text == nullptr) return;
    FT_Face face = static_cast<FT_Face>(face_);
    const int baseline = top + ascent_;
    int pen = x;
    for (const char* p = text; *p != '\0'; ++p) {
        // A glyph that fails to load is skipped without moving the pen.
        if (FT_Load_Char(face, static_cast<unsigned char>(*p), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
        const FT_GlyphSlot glyph = face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        const int left = pen + glyph->bitmap_left;
        // bitmap_top is the height of the glyph's top row above the baseline.
        const int row0 = baseline - glyph->bitmap_top;
        for (int r = 0; r < static_cast<int>(bitmap.rows); ++r) {
            const int y = row0 + r;
            if (y < 0 || y >= height) continue;
            const uint8_t* bits = bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch;
            for (int c = 0; c < static_cast<int>(bitmap.width); ++c) {
                const int px = left + c;
                if (px < 0 || px >= width) continue;
                // One bit per pixel, most significant first: column 10 is byte 1, mask 0x20.
                if ((bits[c >> 3] & (0x80 >> (c & 7))) == 0) continue;
                uint8_t* out = pixels + static_cast<ptrdiff_t>(y) * pitch + 3 * px;
                out[0] = colour.red;
                out[1] = colour.green;
                out[2] = colour.blue;
            }
        }
        // The advance is 26.6 fixed point, truncated here; drawing stops once the pen reaches the
        // right edge.
        pen += static_cast<int>(glyph->advance.x >> 6);
        if (pen >= width) break;
    }
}

}  // namespace quorvex::decoder
