#pragma once
// AVI files of the viewer, without widgets: a live recording per camera and a snapshot file per
// camera that collects downloaded snapshots of one scale level (reopened and appended to for
// every snapshot). Frames are uncompressed 24-bit bottom-up DIBs with the camera number and the
// time burnt in, in the look of the JPEG stamp. GUI thread only.
//
// Buffers: one live composition buffer shared by all cameras and one snapshot buffer, both
// allocated once; writing a frame allocates nothing.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/decoder/picture_texts.h"
#include "control/decoder/stamp_font.h"
#include "platform/avifile/avifile.h"

namespace quorvex::viewer {

struct CCurentSet;

// The 40-byte bitmap information header followed by one white RGBQUAD: the stream format.
struct AviStreamFormat {
    uint8_t bytes[44]{};
    int width = 0;
    int height = 0;
    uint32_t sizeImage = 0;  // rows padded to 4 bytes
};

// Fills the format for a frame of width x height; above the limit shows "WRONG bmiinfo
// parameters!" and leaves width and height 0 (false).
bool FillAviFormat(int width, int height, int maxWidth, int maxHeight, AviStreamFormat* out);

// "March_05_2002_14h_07m_09s" (US English whatever the locale).
std::string AviDateTimeName(const decoder::StampTime& t);

class AviRecorder {
public:
    static constexpr int kCameras = 6;
    static constexpr size_t kLiveBufferSize = 312064;
    static constexpr size_t kSnapshotBufferSize = 0x130000;
    static constexpr int kLiveMaxWidth = 360, kLiveMaxHeight = 288;
    static constexpr int kSnapshotMaxWidth = 720, kSnapshotMaxHeight = 576;

    // The picture to compose: bottom-up BGR rows of `stride` bytes.
    struct Picture {
        const uint8_t* pixels = nullptr;
        int width = 0;
        int height = 0;
        size_t stride = 0;
    };

    explicit AviRecorder(const CCurentSet& set);
    ~AviRecorder();
    AviRecorder(const AviRecorder&) = delete;
    AviRecorder& operator=(const AviRecorder&) = delete;

    // A new file in PATH_JPG for the camera's scale level and standard; false (and a message)
    // when the size is refused or the file cannot be made.
    bool StartLive(int camera, const decoder::StampTime& now);
    void StopLive(int camera);
    bool LiveOpen(int camera) const;
    std::string LivePath(int camera) const;
    // One live frame; the time text is formed from now.
    bool WriteLive(int camera, const Picture& picture, const decoder::StampTime& now);

    // Appends a snapshot to the camera's snapshot file in folder (ending with '/'), opening a
    // new file when the level differs from the open one's, the folder was missing or on the
    // first snapshot after start.
    bool WriteSnapshot(int camera, int level, const std::string& folder, const Picture& picture,
                       const char* timeText, const decoder::StampTime& now);
    std::string SnapshotPath(int camera) const;

private:
    struct Slot {
        win::PAVIFILE file = nullptr;
        win::PAVISTREAM stream = nullptr;
        AviStreamFormat format;
        std::string path;
        int level = -1;
        bool newFile = true;
    };
    bool FormatFor(int camera, int level, int maxWidth, int maxHeight, AviStreamFormat* out) const;
    bool Create(Slot& slot);
    static void Release(Slot& slot);
    static void ReleaseLive(Slot& slot);
    void Compose(int camera, int level, const Picture& picture, const char* timeText, const AviStreamFormat& format,
                 uint8_t* buffer) const;
    bool Append(Slot& slot, const uint8_t* buffer);
    void Report(const char* text);

    const CCurentSet& set_;
    decoder::StampFont font_;
    std::vector<uint8_t> liveBuffer_;
    std::vector<uint8_t> snapshotBuffer_;
    std::array<Slot, kCameras> live_{};
    std::array<Slot, kCameras> snapshot_{};
    bool reporting_ = false;
};

}  // namespace quorvex::viewer
