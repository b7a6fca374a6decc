/*
 * Measures and classifies pictures delivered to a COM event sink for six simulated cameras.
 * Geometry helpers give each scale level's width, height and 4-byte-aligned row pitch, and
 * UsedBytes with FitsPicture check how much of a buffer a picture fills. SceneCamera averages
 * three fixed colour regions into a nine-value signature and picks the nearest of six reference
 * signatures, which are rendered once per picture size. PictureSink::Invoke decodes the three
 * picture events, judges each picture while its buffer is still live, appends a record under
 * mutex_ and wakes WaitFor callers.
 */
#include "tests/control/link/component/picture_sink.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <tuple>

#include "tools/quorvex-sim/encoder/scene.h"

namespace quorvex::control::testing {

using namespace quorvex::win;

// Each level halves the 720-pixel width, with level 5 given as 23; any level outside 0..5 gives 0,
// which makes the byte helpers return 0 too.
int PictureWidth(int level) {
    static const int widths[6] = {720, 360, 180, 90, 45, 23};
    return level >= 0 && level < 6 ? widths[level] : 0;
}

// Standard code 4 picks the 486-line table and every other code picks the 576-line one;
// out-of-range levels give 0.
int PictureHeight(int level, int standard) {
    static const int pal[6] = {576, 288, 144, 72, 36, 18};
    static const int ntsc[6] = {486, 243, 122, 61, 31, 16};
    if (level < 0 || level >= 6) return 0;
    return standard == 4 ? ntsc[level] : pal[level];
}

// Rounds width*3 up to a multiple of four: width 45 gives 135, then (135+3)&~3 = 136; width 720
// gives 2160 unchanged.
size_t RowPitch(int width) { return (size_t(width) * 3 + 3) & ~size_t(3); }

size_t PictureBytes(int level, int standard) {
    return RowPitch(PictureWidth(level)) * size_t(PictureHeight(level, standard));
}

// Scans back from the end for the last non-zero byte; an all-zero buffer or zero capacity gives 0.
size_t UsedBytes(const uint8_t* buffer, size_t capacity) {
    size_t n = capacity;
    while (n > 0 && buffer[n - 1] == 0) --n;
    return n;
}

// Level 1 at standard 2 gives pitch 1080 and bytes 311040, so used must lie in 309961..311040. An
// invalid level makes both values 0, so the check is false for any used.
bool FitsPicture(size_t used, int level, int standard) {
    const size_t pitch = RowPitch(PictureWidth(level));
    const size_t bytes = PictureBytes(level, standard);
    // The top row (last in the buffer) carries at least one non-zero pixel byte.
    return used <= bytes && used > bytes - pitch;
}

namespace {

// Regions of the scenes that do not move: sky above the horizon, grass below it, the camera's
// badge beside its number. x in the 720-wide frame, y as a share of the frame's height or (the
// badge) in frame lines.
struct Region {
    double x0, x1, y0, y1;
    bool absolute_y;
};
constexpr Region kRegions[] = {
    {200, 340, 0.50, 0.57, false},
    {200, 340, 0.63, 0.72, false},
    {553, 575, 40, 200, true},
};

// Mean colour of a region in a picture addressed by pixel(x, y) -> RGB, y from the top.
template <class Pixel>
void RegionMean(const Region& r, int width, int height, double frame_lines, Pixel pixel, double out[3]) {
    const double y0 = r.absolute_y ? r.y0 / frame_lines : r.y0, y1 = r.absolute_y ? r.y1 / frame_lines : r.y1;
    // Bounds widen outward: at width 45 the badge's x 553..575 maps to 34.56 floored to 34 and
    // 35.94 ceiled to 36, so the exclusive range is pixels 34..35.
    int px0 = int(std::floor(r.x0 / 720.0 * width)), px1 = int(std::ceil(r.x1 / 720.0 * width));
    int py0 = int(std::floor(y0 * height)), py1 = int(std::ceil(y1 * height));
    px0 = std::clamp(px0, 0, width - 1);
    py0 = std::clamp(py0, 0, height - 1);
    // Clamping keeps at least one pixel on each axis, so n below is never zero.
    px1 = std::clamp(px1, px0 + 1, width);
    py1 = std::clamp(py1, py0 + 1, height);
    double sum[3] = {0, 0, 0};
    for (int y = py0; y < py1; ++y)
        for (int x = px0; x < px1; ++x) {
            uint8_t rgb[3];
            pixel(x, y, rgb);
            for (int k = 0; k < 3; ++k) sum[k] += rgb[k];
        }
    const double n = double(px1 - px0) * double(py1 - py0);
    for (int k = 0; k < 3; ++k) out[k] = sum[k] / n;
}

using Signature = std::vector<double>;

// Renders each camera's scene at the given size once and caches its nine-value signature (three
// regions, RGB each), keyed by width and height. The mutex covers both the lookup and the fill, so
// concurrent first callers render only once, and the returned reference stays valid because
// std::map never moves its elements.
const std::vector<Signature>& ReferenceSignatures(int width, int height) {
    static std::mutex mutex;
    static std::map<std::pair<int, int>, std::vector<Signature>> cache;
    std::lock_guard<std::mutex> lock(mutex);
    auto& refs = cache[{width, height}];
    if (!refs.empty()) return refs;
    // 486-line frames are the ones whose field heights are the 486-line ones.
    const bool lines486 = height == 486 || height == 243 || height == 122 || height == 61 || height == 31 ||
                          height == 16;
    const double frame_lines = lines486 ? 486 : 576;
    for (int camera = 0; camera < 6; ++camera) {
        const encoder::RgbPicture scene = encoder::RenderScene(
            {camera, lines486 ? encoder::Standard::k486 : encoder::Standard::k576, 0}, width, height);
        Signature s;
        for (const Region& r : kRegions) {
            double mean[3];
            // The rendered scene is addressed top-down in RGB, so its pixels are copied as they
            // are.
            RegionMean(r, width, height, frame_lines, [&](int x, int y, uint8_t rgb[3]) {
                const uint8_t* p = scene.Pixel(x, y);
                std::copy(p, p + 3, rgb);
            }, mean);
            s.insert(s.end(), mean, mean + 3);
        }
        refs.push_back(std::move(s));
    }
    return refs;
}

}  // namespace

// Pictures narrower than 45 or shorter than 31, which includes level 5 and invalid levels, return
// -1 without rendering anything.
int SceneCamera(const uint8_t* picture, int width, int height) {
    if (width < 45 || height < 31) return -1;
    const std::vector<Signature>& refs = ReferenceSignatures(width, height);
    const bool lines486 = height == 486 || height == 243 || height == 122 || height == 61 || height == 31;
    const size_t pitch = RowPitch(width);
    Signature s;
    for (const Region& r : kRegions) {
        double mean[3];
        RegionMean(r, width, height, lines486 ? 486 : 576, [&](int x, int y, uint8_t rgb[3]) {
            // Row y from the top lives at buffer row height-1-y, and the bytes are swapped from
            // BGR to RGB to match the reference signatures.
            const uint8_t* p = picture + size_t(height - 1 - y) * pitch + size_t(x) * 3;  // bottom-up BGR
            rgb[0] = p[2];
            rgb[1] = p[1];
            rgb[2] = p[0];
        }, mean);
        s.insert(s.end(), mean, mean + 3);
    }
    int best = -1;
    double best_distance = 0;
    // Nearest signature by squared distance over the nine means; the strict < keeps the lower
    // camera on a tie.
    for (int camera = 0; camera < 6; ++camera) {
        double d = 0;
        for (size_t k = 0; k < s.size(); ++k) d += (s[k] - refs[size_t(camera)][k]) * (s[k] - refs[size_t(camera)][k]);
        if (best < 0 || d < best_distance) {
            best = camera;
            best_distance = d;
        }
    }
    return best;
}

// camera indexes the six-slot arrays, so it must be 0..5; live events that read the slot after
// this returns use the new level.
void PictureSink::Expect(int camera, int level, int standard) {
    std::lock_guard<std::mutex> lock(mutex_);
    expected_level_[camera] = level;
    standard_[camera] = standard;
}

void PictureSink::SetStandard(int camera, int standard) {
    std::lock_guard<std::mutex> lock(mutex_);
    standard_[camera] = standard;
}

// Returns a copy taken under the lock, so the caller can read it while events keep arriving.
std::vector<LiveRecord> PictureSink::Live() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_;
}

std::vector<FotoRecord> PictureSink::Fotos() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fotos_;
}

std::vector<PreviewRecord> PictureSink::Previews() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return previews_;
}

size_t PictureSink::LiveCount(int camera) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return LiveCountLocked(camera);
}

// Callers must already hold mutex_, as WaitFor predicates do.
size_t PictureSink::LiveCountLocked(int camera) const {
    return size_t(std::count_if(live_.begin(), live_.end(), [&](const LiveRecord& r) { return r.camera == camera; }));
}

namespace {

// Any other VARIANT type yields INT64_MIN.
int64_t Number(const VARIANT& v) {
    switch (v.vt) {
        case VT_I2: return v.iVal;
        case VT_I4: return v.lVal;
        case VT_I8: return v.llVal;
        default: return INT64_MIN;
    }
}

}  // namespace

// Arguments arrive reversed in rgvarg, so arg(i) is the i-th declared parameter, and address()
// turns an integer argument into a pointer into the control's buffer. Unknown DISPIDs or argument
// counts return S_OK with nothing recorded and no notification.
HRESULT PictureSink::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
    if (params == nullptr) return S_OK;
    const UINT count = params->cArgs;
    auto arg = [&](UINT i) { return Number(params->rgvarg[count - 1 - i]); };  // parameter order
    auto address = [&](UINT i) { return reinterpret_cast<const uint8_t*>(static_cast<intptr_t>(arg(i))); };

    if (member == DISPID_Decompressed && count == 3) {
        LiveRecord r;
        r.camera = int(arg(0));
        r.compressed = int32_t(arg(2));
        const uint8_t* frame = address(1);
        r.used = UsedBytes(frame, kLiveBufferBytes);
        // The defaults judge nothing: level -1 leaves scene at -1, and an out-of-range camera
        // skips the table lookup.
        int level = -1, standard = 2;
        if (r.camera >= 0 && r.camera < 6) {
            std::lock_guard<std::mutex> lock(mutex_);
            level = expected_level_[r.camera];
            standard = standard_[r.camera];
        }
        // SceneCamera runs between two separate lock scopes, so readers and waiters are not
        // blocked while it may render reference scenes.
        if (level >= 0) r.scene = SceneCamera(frame, PictureWidth(level), PictureHeight(level, standard));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            live_.push_back(r);
        }
    } else if (member == DISPID_DecompressedFoto && count == 6) {
        FotoRecord r;
        r.camera = int(arg(0));
        r.compressed = int32_t(arg(2));
        r.level = int(arg(3));
        // Both strings are copied into std::string here, while the control's buffers are still
        // valid.
        r.time = reinterpret_cast<const char*>(address(4));
        r.date_time = reinterpret_cast<const char*>(address(5));
        const uint8_t* frame = address(1);
        r.used = UsedBytes(frame, kSnapshotBufferBytes);
        int standard = 2;
        if (r.camera >= 0 && r.camera < 6) {
            std::lock_guard<std::mutex> lock(mutex_);
            standard = standard_[r.camera];
        }
        // Snapshots are judged at the level the event reports, not at the expected one.
        r.scene = SceneCamera(frame, PictureWidth(r.level), PictureHeight(r.level, standard));
        std::lock_guard<std::mutex> lock(mutex_);
        fotos_.push_back(std::move(r));
    } else if (member == DISPID_DecompressedPreview && count == 5) {
        PreviewRecord r;
        r.camera = int(arg(0));
        r.file_number = int(arg(2));
        r.original_level = int(arg(3));
        r.memory_end = int(arg(4));
        // Previews record only the buffer's used bytes; their picture is not classified.
        r.used = UsedBytes(address(1), kSnapshotBufferBytes);
        std::lock_guard<std::mutex> lock(mutex_);
        previews_.push_back(r);
    } else {
        return S_OK;
    }
    // Notified after the record is appended and the lock is released, so a woken WaitFor predicate
    // sees the new record.
    changed_.notify_all();
    return S_OK;
}

}  // namespace quorvex::control::testing
