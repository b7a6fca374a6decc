#pragma once
// A viewer fixture with a quorvex-sim on a pseudo-terminal in the same $QUORVEX_HOME, stopped
// (and its exit code checked) after the viewer.
#include <memory>
#include <string>
#include <vector>

#include "tests/viewer/shell/window/viewer_fixture.h"
#include "tools/quorvex-sim/sim_launcher.h"

namespace quorvex::viewer {

class SimViewerFixture : public ViewerFixture {
protected:
    void StartSim(const std::vector<std::string>& args) {
        std::string error;
        sim_ = sim::SimProcess::Start(QUORVEX_SIM_PROGRAM, dir_ + "/home", args, &error);
        ASSERT_NE(sim_, nullptr) << error;
    }
    void TearDown() override {
        controller_.reset();
        if (sim_) {
            EXPECT_EQ(sim_->Stop(), 0);
        }
        ViewerFixture::TearDown();
    }

    std::unique_ptr<sim::SimProcess> sim_;
};

}  // namespace quorvex::viewer
