#pragma once
// One run of the microcode dialog inside the control: the updater for the unit's version, the
// link's framed and raw exchanges under the request lock, and the UPDATE setting the raw path
// clears. Caller's thread (the dialog's).
#include <functional>
#include <memory>
#include <string>

#include "control/link/microcode/microcode_dialog_model.h"
#include "control/link/microcode/microcode_updater.h"
#include "control/link/unit_link.h"

namespace quorvex::control::microcode {

class MicrocodeSession final : public IMicrocodeDialogModel {
public:
    // folder: where the release's files are looked for (the current directory).
    MicrocodeSession(link::UnitLink& link, uint32_t unitVersion, uint32_t expectedVersion, bool updatePending,
                     std::string folder, std::function<void()> clearUpdate);

    bool Open() override;
    bool UpdateEnabled() override { return opening_.updateEnabled; }
    bool ShowPathControls() override { return opening_.showPathControls; }
    const char* Path() override { return opening_.path.c_str(); }
    const char* Status() override { return opening_.status.c_str(); }
    const char* Load(const char* path, bool* box) override;
    int Update(IMicrocodeView* view) override;

private:
    link::UnitLink& link_;
    MicrocodeUpdater updater_;
    bool updatePending_;
    std::string folder_;
    std::function<void()> clearUpdate_;
    OpeningState opening_;
    std::string loadText_;
};

}  // namespace quorvex::control::microcode
