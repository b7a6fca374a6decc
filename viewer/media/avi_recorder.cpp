/*
 * Writes the viewer's pictures into AVI files through the Windows AVIFile calls. Each camera has a
 * live slot, whose stream stays open from StartLive to StopLive. It also has a snapshot slot,
 * whose file is reopened, appended to and closed for every snapshot. FormatFor turns the current
 * set's scale level and standard into a 24-bit bitmap header. Compose crops and centres a picture
 * into a bottom-up buffer of that size and draws the captions, and Append writes it as one key
 * frame at the stream's end.
 */
#include "viewer/media/avi_recorder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/ui/message_box.h"
#include "viewer/media/curent_set.h"

namespace quorvex::viewer {
namespace fs = std::filesystem;
using namespace quorvex::win;

namespace {

constexpr const char* kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

// Crop per scale level: left cut B, right cut A, bottom cut C (levels past the table: none).
constexpr int kCropA[4] = {0, 7, 5, 1};
constexpr int kCropB[4] = {15, 8, 5, 3};
constexpr int kCropC[4] = {8, 6, 4, 1};

// Each caption is drawn twice: black two pixels to the right, then green over it.
constexpr decoder::Rgb8 kShadow{0, 0, 0};
constexpr decoder::Rgb8 kCaption{0, 200, 0};

// Little-endian writes for the bitmap header fields.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// 24-bit rows are padded to whole 4-byte words: width 181 takes 543 bytes, padded to 544.
size_t RowBytes(int width) { return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3}; }

void Error(const char* text) { MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONEXCLAMATION); }

// The first of "<stem>.avi", "<stem>_1.avi", ... that does not exist yet.
std::string FreshPath(const fs::path& folder, const std::string& stem) {
    std::error_code ec;
    fs::path candidate = folder / (stem + ".avi");
    // A failing existence check counts as no file, so that name is returned.
    for (int n = 1; fs::exists(candidate, ec); ++n) candidate = folder / (stem + "_" + std::to_string(n) + ".avi");
    return candidate.string();
}

}  // namespace

bool FillAviFormat(int width, int height, int maxWidth, int maxHeight, AviStreamFormat* out) {
    *out = AviStreamFormat{};
    const bool fits = width > 0 && height > 0 && width <= maxWidth && height <= maxHeight;
    // A size out of range still yields a filled header, of width and height 0, after the message
    // box; only the return value tells.
    if (!fits) {
        MessageBoxA(nullptr, "WRONG bmiinfo parameters!", "Error", MB_OK | MB_ICONEXCLAMATION);
        width = height = 0;
    }
    out->width = width;
    out->height = height;
    out->sizeImage = static_cast<uint32_t>(RowBytes(width) * static_cast<size_t>(height));
    uint8_t* b = out->bytes;
    // A 40-byte bitmap info header: size, width, positive height (rows stored bottom-up), one
    // plane, 24 bits, BI_RGB and image size.
    Put32(b + 0, 40);
    Put32(b + 4, static_cast<uint32_t>(width));
    Put32(b + 8, static_cast<uint32_t>(height));
    Put16(b + 12, 1);
    Put16(b + 14, 24);
    Put32(b + 16, BI_RGB);
    Put32(b + 20, out->sizeImage);
    b[40] = b[41] = b[42] = 255;  // one white RGBQUAD
    return fits;
}

std::string AviDateTimeName(const decoder::StampTime& t) {
    char text[64];
    // The month is clamped into 1..12 before indexing, so a bad month names January or December.
    std::snprintf(text, sizeof text, "%s_%02d_%04d_%02dh_%02dm_%02ds", kMonths[std::clamp(t.month, 1, 12) - 1], t.day,
                  t.year, t.hour, t.minute, t.second);
    return text;
}

AviRecorder::AviRecorder(const CCurentSet& set)
    : set_(set), liveBuffer_(kLiveBufferSize), snapshotBuffer_(kSnapshotBufferSize) {
    AVIFileInit();
}

AviRecorder::~AviRecorder() {
    // Live slots go through ReleaseLive, so an empty recording's file is removed.
    for (Slot& s : live_) ReleaseLive(s);
    for (Slot& s : snapshot_) Release(s);
    AVIFileExit();
}

bool AviRecorder::FormatFor(int camera, int level, int maxWidth, int maxHeight, AviStreamFormat* out) const {
    // A level outside the table gives the zero-size format and its message box.
    if (level < 0 || level >= kScaleLevelCount) return FillAviFormat(0, 0, maxWidth, maxHeight, out);
    const int width = set_.frameWidth[level];
    // The stored standard is last session's until the unit's pictures update it; the camera
    // search's result is what the pictures will have.
    const int detected = set_.detectedStandard[camera];
    const int standard = detected == kPal || detected == kNtsc ? detected : set_.PAL_NTSC_MASK[camera];
    const int height = standard == kPal ? set_.palHeight[level] : set_.ntscHeight[level];
    return FillAviFormat(width, height, maxWidth, maxHeight, out);
}

bool AviRecorder::Create(Slot& slot) {
    // On failure the slot is released, leaving file and stream null.
    if (AVIFileOpenA(&slot.file, slot.path.c_str(), OF_CREATE | OF_WRITE, nullptr) != AVIERR_OK) {
        MessageBoxA(nullptr, std::strerror(errno), "AVIFileOpen failed with error:", MB_OK);
        Release(slot);
        return false;
    }
    AVISTREAMINFOA info;
    info.fccType = streamtypeVIDEO;
    info.dwScale = 1;
    // dwRate over dwScale gives 5 frames per second.
    info.dwRate = 5;
    info.dwSuggestedBufferSize = slot.format.sizeImage;
    info.rcFrame = RECT{0, 0, slot.format.width, slot.format.height};
    if (AVIFileCreateStreamA(slot.file, &slot.stream, &info) != AVIERR_OK ||
        AVIStreamSetFormat(slot.stream, 0, slot.format.bytes, sizeof slot.format.bytes) != AVIERR_OK) {
        Release(slot);
        return false;
    }
    return true;
}

void AviRecorder::Release(Slot& slot) {
    if (slot.stream) AVIStreamRelease(slot.stream);
    if (slot.file) AVIFileRelease(slot.file);
    // The handles are nulled, so a second Release of the same slot does nothing.
    slot.stream = nullptr;
    slot.file = nullptr;
}

// A recording stopped before its first frame holds nothing: its file goes, so that a start
// undone at once (the link-up start that the following re-layout restarts at the searched
// standard's size) leaves no empty file beside the real one.
void AviRecorder::ReleaseLive(Slot& slot) {
    const bool empty = slot.stream != nullptr && AVIStreamLength(slot.stream) == 0;
    Release(slot);
    if (empty) std::remove(slot.path.c_str());
}

bool AviRecorder::StartLive(int camera, const decoder::StampTime& now) {
    if (camera < 0 || camera >= kCameras) return false;
    Slot& slot = live_[size_t(camera)];
    ReleaseLive(slot);
    // PATH_JPG is a fixed char array; strnlen stops at its end when it holds no zero byte.
    const std::string folder(set_.PATH_JPG, strnlen(set_.PATH_JPG, sizeof set_.PATH_JPG));
    // Two starts within one second (a level change, a reconnect) must not empty the first file.
    slot.path = FreshPath(folder, AviDateTimeName(now) + "_cam" + std::to_string(camera + 1));
    if (!FormatFor(camera, set_.SCALE_LEVEL[camera], kLiveMaxWidth, kLiveMaxHeight, &slot.format)) return false;
    // The level is recorded only once the format is known; Create then opens the file.
    slot.level = set_.SCALE_LEVEL[camera];
    return Create(slot);
}

void AviRecorder::StopLive(int camera) {
    if (camera >= 0 && camera < kCameras) ReleaseLive(live_[size_t(camera)]);
}

bool AviRecorder::LiveOpen(int camera) const {
    return camera >= 0 && camera < kCameras && live_[size_t(camera)].stream != nullptr;
}
// at() throws for a camera out of range, unlike LiveOpen.
std::string AviRecorder::LivePath(int camera) const { return live_.at(size_t(camera)).path; }
std::string AviRecorder::SnapshotPath(int camera) const { return snapshot_.at(size_t(camera)).path; }

bool AviRecorder::WriteLive(int camera, const Picture& picture, const decoder::StampTime& now) {
    if (camera < 0 || camera >= kCameras) return false;
    Slot& slot = live_[size_t(camera)];
    decoder::StampText text{};
    // Formats 181 pixels wide and more get date and time; narrower ones get the time only.
    if (slot.format.width >= 181)
        decoder::FormatDateTimeText(now, text);
    else
        decoder::FormatTimeText(now, text);
    // Without an open stream, Append reports the failure and returns false, so the frame is
    // dropped.
    if (!slot.stream) return Append(slot, nullptr);
    Compose(camera, slot.level, picture, text.data(), slot.format, liveBuffer_.data());
    return Append(slot, liveBuffer_.data());
}

bool AviRecorder::WriteSnapshot(int camera, int level, const std::string& folder, const Picture& picture,
                                const char* timeText, const decoder::StampTime& now) {
    if (camera < 0 || camera >= kCameras) return false;
    Slot& slot = snapshot_[size_t(camera)];
    // A level change closes the snapshot file and forces a new one, since a file's frames share
    // one format.
    if (slot.level != level) {
        Release(slot);
        slot.newFile = true;
    }
    slot.level = level;
    if (!slot.stream) {
        if (!FormatFor(camera, level, kSnapshotMaxWidth, kSnapshotMaxHeight, &slot.format)) return false;
        std::error_code ec;
        // A folder that had to be created cannot hold the kept file, so a new name is chosen.
        if (!fs::is_directory(folder, ec)) {
            fs::create_directories(folder, ec);
            slot.newFile = true;
        }
        if (slot.newFile) {
            slot.path = FreshPath(folder, "Snapshots_" + AviDateTimeName(now) + "_cam" + std::to_string(camera + 1));
            slot.newFile = false;
        }
        bool reopened = AVIStreamOpenFromFileA(&slot.stream, slot.path.c_str(), streamtypeVIDEO, 0, OF_WRITE,
                                               nullptr) == AVIERR_OK;
        // An existing file is appended to only when its stored format matches this one byte for
        // byte.
        if (reopened) {
            AviStreamFormat stored;
            LONG size = sizeof stored.bytes;
            reopened = AVIStreamReadFormat(slot.stream, 0, stored.bytes, &size) == AVIERR_OK &&
                       size == LONG(sizeof stored.bytes) &&
                       std::memcmp(stored.bytes, slot.format.bytes, sizeof stored.bytes) == 0;
            if (!reopened) Release(slot);
        }
        if (!reopened) {
            // Only a missing file is created at the kept path; a damaged or foreign file there
            // stays as it is and the snapshots go on in a new file beside it.
            if (fs::exists(slot.path, ec))
                slot.path = FreshPath(folder, "Snapshots_" + AviDateTimeName(now) + "_cam" + std::to_string(camera + 1));
            if (!Create(slot)) return false;
        }
    }
    Compose(camera, level, picture, timeText, slot.format, snapshotBuffer_.data());
    const bool written = Append(slot, snapshotBuffer_.data());
    // The file is closed after every snapshot; the next one reopens it at slot.path and appends at
    // its end.
    Release(slot);
    return written;
}

void AviRecorder::Compose(int camera, int level, const Picture& picture, const char* timeText,
                          const AviStreamFormat& format, uint8_t* buffer) const {
    const int W = format.width, H = format.height;
    const size_t rowBytes = RowBytes(W);
    std::memset(buffer, 0, format.sizeImage);
    // Levels clamp to 0..4, and level 4 cuts nothing.
    const int l = std::clamp(level, 0, 4);
    const int a = l < 4 ? kCropA[l] : 0, b = l < 4 ? kCropB[l] : 0, c = l < 4 ? kCropC[l] : 0;
    if (picture.pixels && picture.width > 0 && picture.height > 0) {
        // At level 0 with a 352 by 288 picture and buffer, a is 0, b 15 and c 8. So drawnW =
        // min(337, 337) = 337 and drawnH = min(280, 288) = 280, with x0 7 and y0 4. The picture's
        // first b columns and last a are cut, and rows past drawnH are left out.
        const int drawnW = std::min(W - a - b, picture.width - b);
        const int drawnH = std::min(H - c, picture.height);
        const int x0 = (W - drawnW) / 2, y0 = (H - drawnH) / 2;
        for (int r = 0; r < drawnH && drawnW > 0; ++r) {  // r counts rows from the top
            const uint8_t* src = picture.pixels + size_t(picture.height - 1 - r) * picture.stride + size_t(b) * 3;
            // Picture and buffer both keep their top row last, so row r from the top is height - 1
            // - r in each.
            uint8_t* dst = buffer + size_t(H - 1 - (y0 + r)) * rowBytes + size_t(x0) * 3;
            std::memcpy(dst, src, size_t(drawnW) * 3);
        }
    }
    // Captions need the font and a buffer of non-zero size.
    if (!font_.Available() || W <= 0 || H <= 0) return;
    // The font draws top-down rows: start at the last (top) row and step backwards.
    uint8_t* top = buffer + size_t(H - 1) * rowBytes;
    const int pitch = -static_cast<int>(rowBytes);
    // Pictures under 181 pixels wide get a 5-pixel margin, wider ones 10.
    const int x = W < 181 ? 5 : 10;
    char camText[32];
    std::snprintf(camText, sizeof camText, "Camera #%d", camera + 1);
    // The camera caption sits on the top row, and the time caption 5 pixels above the bottom edge.
    const int timeY = H - font_.TextHeight() - 5;
    for (const auto& [text, y] : {std::pair<const char*, int>{camText, 0}, {timeText ? timeText : "", timeY}}) {
        font_.Draw(top, W, H, pitch, x + 2, y, text, kShadow);
        font_.Draw(top, W, H, pitch, x, y, text, kCaption);
    }
}

// A modal box runs an event loop that goes on drawing (and writing) frames: while one of ours
// is open, further failures drop their frame quietly instead of stacking box upon box.
void AviRecorder::Report(const char* text) {
    if (reporting_) return;
    reporting_ = true;
    Error(text);
    // The flag clears when the box closes, so a later failure shows a new box.
    reporting_ = false;
}

bool AviRecorder::Append(Slot& slot, const uint8_t* buffer) {
    if (!slot.stream || !buffer) {
        Report("Can't create AVI file !!!!");
        return false;
    }
    // Each frame goes at the stream's current length, as a key frame of sizeImage bytes.
    const LONG at = AVIStreamLength(slot.stream);
    if (AVIStreamWrite(slot.stream, at, 1, buffer, LONG(slot.format.sizeImage), AVIIF_KEYFRAME, nullptr, nullptr) !=
        AVIERR_OK) {
        Report("Write in AVI file Error");
        return false;
    }
    return true;
}

}  // namespace quorvex::viewer
