#pragma once
// A Dialler over the scripted telephony, with its boxes and debug lines recorded and short
// waits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control/dialler/dialler.h"
#include "platform/debug/debug_output.h"
#include "platform/telephony/message_queue.h"
#include "platform/ui/recording_presenter.h"
#include "tests/control/dialler/fake_telephony.h"

namespace quorvex::dialler::testing {

class DiallerTest : public ::testing::Test {
protected:
    DiallerTest() { Rebuild(); }
    ~DiallerTest() override {
        dialler_.reset();
        win::PumpMessages();  // nothing may be left for the next test
    }

    static Dialler::Timing Fast() {
        Dialler::Timing timing;
        timing.call_state_wait_ms = 300;
        timing.reply_wait_ms = 500;
        timing.pump_slice_ms = 5;
        return timing;
    }
    // A fresh dialler, fake, host, boxes and debug lines.
    void Rebuild() {
        dialler_.reset();
        win::PumpMessages();
        host_ = RecordingHost{};
        auto fake = std::make_unique<FakeTelephony>();
        fake_ = fake.get();
        dialler_ = std::make_unique<Dialler>(host_, std::move(fake), Fast());
        boxes_->Clear();
        debug_.Clear();
    }
    // Dials number (as the dialog would hand it over) and delivers what followed.
    bool Dial(const std::string& number, const std::string& displayable = "5551234") {
        dialler_->SetDialableNumber(number);
        dialler_->SetDisplayableNumber(displayable);
        const bool in_progress = dialler_->DialCall();
        win::PumpMessages();
        return in_progress;
    }
    void Deliver() { win::PumpMessages(); }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : boxes_->Requests()) texts.push_back(box.text);
        return texts;
    }
    // The requests that dial: lineMakeCall and lineDial entries in order.
    std::vector<std::string> Dialled() const {
        std::vector<std::string> out;
        for (const std::string& entry : fake_->log)
            if (entry.rfind("lineMakeCall", 0) == 0 || entry.rfind("lineDial ", 0) == 0) out.push_back(entry);
        return out;
    }

    std::shared_ptr<ui::RecordingMessageBoxPresenter> boxes_ = std::make_shared<ui::RecordingMessageBoxPresenter>();
    ui::ScopedMessageBoxPresenter scoped_{boxes_};
    debug::Capture debug_;
    RecordingHost host_;
    FakeTelephony* fake_ = nullptr;
    std::unique_ptr<Dialler> dialler_;
};

}  // namespace quorvex::dialler::testing
