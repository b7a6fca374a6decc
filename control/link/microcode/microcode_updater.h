#pragma once
// Replacing the unit's microcode, without widgets: choosing the file when the dialog opens,
// loading another one, and sending the image page by page over the open link, framed (units
// above 3141) or through the raw pass-through (older units), then the checksum and the
// reprogramming (framed) or the reboot frame (raw). What the dialog shows goes to a
// MicrocodeView; refusals that stop the update are message boxes titled "Error".
//
// Runs on the caller's thread; every exchange goes through MicrocodeLink, which takes the
// control's request lock per request. A link closed during the update is seen at the next page.
#include <cstdint>
#include <string>

#include "control/link/microcode/microcode_image.h"

namespace quorvex::control::microcode {

constexpr uint32_t kFirstFramedVersion = 3142;  // units from here take commands 0x27..0x29

// The link as the updater uses it.
class MicrocodeLink {
public:
    virtual ~MicrocodeLink() = default;
    virtual bool LinkBlocked() = 0;
    // One framed request awaiting answer_size bytes (0: none): the count received, or a
    // negative transport code.
    virtual int32_t Request(const uint8_t* payload, int32_t size, uint8_t* answer, int32_t answer_size) = 0;
    // One raw pass-through exchange awaiting `expected` bytes: the count received, or negative.
    virtual int32_t Raw(const uint8_t* bytes, int32_t size, uint8_t* answer, int32_t expected) = 0;
    virtual void Sleep(int ms) = 0;
};

// What the dialog shows. Called on the updater's thread, between exchanges.
class MicrocodeView {
public:
    virtual ~MicrocodeView() = default;
    virtual void SetStatus(const std::string& text) = 0;
    virtual void SetProgress(int position) = 0;  // range 0..512
    virtual void ShowPageAddress(const std::string& text) = 0;
    virtual void HidePageAddress() = 0;
    virtual void EnableButtons(bool enabled) = 0;  // Update and Cancel
};

// What the dialog looks like when it opens.
struct OpeningState {
    bool endAtOnce = false;        // the link is blocked: the dialog ends with 0
    bool updateEnabled = false;
    bool showPathControls = true;  // path field, its label and Browse
    std::string path;              // the file loaded, shown when the path controls are
    std::string status;
};

struct UpdateOutcome {
    int end = 0;               // the dialog's end value: 1 updated, 0 not
    bool clearUpdate = false;  // the raw path clears the control's UPDATE setting itself
};

class MicrocodeUpdater {
public:
    // unitVersion from QX_GetVersion; expectedVersion the release's (3148).
    MicrocodeUpdater(uint32_t unitVersion, uint32_t expectedVersion);

    // Tries "Qx3_mc<expected>.bin", then ".bnm", in `folder` (the current directory).
    OpeningState Open(bool linkBlocked, bool updatePending, const std::string& folder);
    // Browse: loads another file; the outcome's text goes to the status line (and a box when
    // its kind is Box, shown by the caller). Update is enabled exactly when this loaded.
    LoadOutcome Load(const std::string& path);
    bool Loaded() const { return loaded_; }
    bool Framed() const { return framed_; }
    const MicrocodeImage& Image() const { return image_; }

    UpdateOutcome Update(MicrocodeLink& link, MicrocodeView& view);

    // Raw pages are retried this often before the update stops, and a wrong echoed address
    // restarts from page 0 at most this often (the unit's own tools retried for ever).
    static constexpr int kRawPageAttempts = 10;
    static constexpr int kRawRestarts = 3;

private:
    UpdateOutcome UpdateFramed(MicrocodeLink& link, MicrocodeView& view);
    UpdateOutcome UpdateRaw(MicrocodeLink& link, MicrocodeView& view);
    void ResetDisplay(MicrocodeView& view);
    UpdateOutcome Stop(const char* text, bool errorIcon);

    uint32_t unitVersion_;
    uint32_t expectedVersion_;
    bool framed_;
    bool loaded_ = false;
    MicrocodeImage image_;
};

}  // namespace quorvex::control::microcode
