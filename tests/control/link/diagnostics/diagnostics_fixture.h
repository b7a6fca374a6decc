/*
 * A fixture that runs the diagnostics cores against a scripted unit instead of hardware. The
 * registry fixture provides an empty home for stored values, and a recording presenter catches
 * every message box. SetUp builds the chain in order: a link over a scripted transport, then unit
 * commands on that link, then the presenter installed for the test's scope. Tests queue replies
 * with Reply and Silence before an exchange, then compare Sent and Boxes with what they expect.
 */
#pragma once
// The diagnostics cores over a scripted unit: an empty $QUORVEX_HOME for their stored values,
// a recorder for their message boxes.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "control/link/commands/unit_commands.h"
#include "control/link/diagnostics/diagnostics_models.h"
#include "tests/control/link/diagnostics/counting_window.h"
#include "control/link/unit_link.h"
#include "platform/ui/recording_presenter.h"
#include "tests/control/link/commands/scripted_unit.h"
#include "tests/platform/registry/registry_fixture.h"

namespace quorvex::diagnostics::testing {

using namespace quorvex::win;

using link::testing::Bytes;

constexpr const char* kKey = "software\\Brennic\\Quorvex";

struct Box {
    std::string text, caption;
    ui::MessageIcon icon;
    bool operator==(const Box&) const = default;
};
inline void PrintTo(const Box& b, std::ostream* os) { *os << '"' << b.text << "\" / \"" << b.caption << '"'; }

class DiagnosticsTest : public win::testing::RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        link::UnitLink::Timing t;
        // A short transfer timeout keeps each scripted silence brief, since the link waits out the
        // timeout before it gives up.
        t.transfer_timeout_ms = 50;
        link = std::make_unique<link::UnitLink>(t);
        ASSERT_TRUE(link->InstallTransport(std::make_shared<link::testing::ScriptedTransport>(script)));
        // The commands object holds a reference to the link, so it is created after the link and
        // reset before it.
        commands = std::make_unique<link::UnitCommands>(*link);
        boxes = std::make_unique<ui::ScopedMessageBoxPresenter>(presenter);
    }
    void TearDown() override {
        // The chain is torn down in reverse order of creation, with the presenter first, so no
        // message box goes to a presenter that has already been removed.
        boxes.reset();
        commands.reset();
        link.reset();
        RegistryTest::TearDown();
    }

    std::vector<Box> Boxes() const {
        std::vector<Box> out;
        for (const auto& r : presenter->Requests()) out.push_back({r.text, r.caption, r.icon});
        return out;
    }
    std::vector<Bytes> Sent() const {
        // The script is shared with the transport, so its transfers are copied while the script's
        // mutex is held.
        std::lock_guard<std::mutex> lock(script->mutex);
        std::vector<Bytes> out;
        for (const auto& t : script->transfers) out.push_back(t.sent);
        return out;
    }
    // Replies are queued in order, and each transfer takes the next one.
    void Reply(Bytes bytes) { script->replies.emplace_back(std::move(bytes)); }
    // An empty reply stands for a unit that does not answer that transfer.
    void Silence() { script->replies.emplace_back(std::nullopt); }

    std::shared_ptr<link::testing::UnitScript> script = std::make_shared<link::testing::UnitScript>();
    std::unique_ptr<link::UnitLink> link;
    std::unique_ptr<link::UnitCommands> commands;
    std::shared_ptr<ui::RecordingMessageBoxPresenter> presenter = std::make_shared<ui::RecordingMessageBoxPresenter>();
    std::unique_ptr<ui::ScopedMessageBoxPresenter> boxes;
};

}  // namespace quorvex::diagnostics::testing
