/*
 * Checks the property page helpers that read and write unit settings through a control object.
 * FakeControl logs each call as text and answers from queued_results in order. The scoped
 * presenter records message boxes instead of showing them, so the tests compare the calls, the
 * settings record and the boxes.
 */
#include <gtest/gtest.h>

#include "platform/ui/recording_presenter.h"
#include "tests/viewer/shell/connection/fake_control.h"
#include "viewer/shell/properties/property_pages.h"

namespace quorvex::viewer {
namespace {

using testing::FakeControl;
using win::LONG;

class PropertyPagesTest : public ::testing::Test {
protected:
    // Each box becomes "text | caption".
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& request : boxes_->Requests()) texts.push_back(request.text + " | " + request.caption);
        return texts;
    }
    FakeControl control_;
    CCurentSet set_;
    std::shared_ptr<ui::RecordingMessageBoxPresenter> boxes_ = std::make_shared<ui::RecordingMessageBoxPresenter>();
    ui::ScopedMessageBoxPresenter scoped_{boxes_};
};

TEST_F(PropertyPagesTest, RingCountFieldAndItsSaving) {
    struct Case {
        const char* text;
        int count;
    } cases[] = {{"0", 1}, {"9", 4}, {"12", 1}, {"", 1}, {"x3", 1}, {"3", 3}, {"4", 4}};
    // 3 and 4 are kept and 9 is capped at 4. 0, 12, empty text and text not starting with a digit
    // give 1.
    for (const Case& c : cases) EXPECT_EQ(RingCountFromText(c.text), c.count) << c.text;

    set_.RINGCOUNT = 2;
    ApplyRingCount(&control_, set_, 2, nullptr, false);
    EXPECT_TRUE(control_.calls.empty());  // unchanged: nothing sent
    // A result of 2 fails the save, yet the call goes out and RINGCOUNT still takes 3.
    control_.queued_results = {2};
    ApplyRingCount(&control_, set_, 3, nullptr, false);
    EXPECT_EQ(control_.calls, (std::vector<std::string>{"QX_RingCountSet(3)"}));
    EXPECT_EQ(set_.RINGCOUNT, 3);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Failed to save num of ring count! | Internal Error"}));
}

// The unit keeps the year modulo 100, as the clock is set: 26 is 2026 (not 2016).
TEST_F(PropertyPagesTest, UnitClockYearsAndSunday) {
    struct Case {
        int weekday, year;
        int shownWeekday, shownYear;
    } cases[] = {{7, 8, 0, 2008}, {3, 9, 3, 2009}, {0, 0, 0, 2000}, {6, 26, 6, 2026}, {1, 95, 1, 1995}};
    // Weekday 7 shows as 0. Years 0 to 26 land in the 2000s and 95 in the 1990s.
    for (const Case& c : cases) {
        const UnitClock clock = UnitClockFromTimer(1, 2, 3, c.weekday, 4, 5, c.year);
        EXPECT_EQ(clock.weekday, c.shownWeekday);
        EXPECT_EQ(clock.year, c.shownYear) << c.year;
    }
    UnitClock clock;
    ASSERT_TRUE(ReadUnitClock(&control_, &clock));
    EXPECT_EQ(clock.year, 2008);
    EXPECT_EQ(clock.weekday, 0);
    EXPECT_EQ(clock.hours, 3);
}

TEST_F(PropertyPagesTest, CallbackNumberLimitAndRefusal) {
    struct Case {
        const char* name;
        std::string number;
        LONG unit;
        CallbackApply outcome;
        const char* box;
    } cases[] = {
        {"15 characters", std::string(15, '7'), 0, CallbackApply::kSaved, nullptr},
        {"16 characters", std::string(16, '7'), 0, CallbackApply::kTooLong, "String too long (16 chars max)! | Error"},
        {"refused", "555", 2, CallbackApply::kRefused, "Try again! | Error"},
    };
    // Each case resets the calls, the boxes and the number. A 16-character number is refused
    // before any call. A unit answer of 2 keeps "old". The pause goes out as 70010 - 65536 = 4474.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control_.calls.clear();
        boxes_->Clear();
        std::strcpy(set_.TELNUMBER[0], "old");
        control_.queued_results = {c.unit};
        EXPECT_EQ(ApplyCallbackSettings(&control_, set_, {3, 70000 + 10, false, c.number}, nullptr), c.outcome);
        EXPECT_EQ(BoxTexts(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        EXPECT_EQ(std::string(set_.TELNUMBER[0]), c.outcome == CallbackApply::kSaved ? c.number : "old");
        if (c.outcome != CallbackApply::kTooLong) {
            // The pause goes out in its low 16 bits, pulse dialling as 0.
            EXPECT_EQ(control_.calls, (std::vector<std::string>{"QX_CallbackSettingsSet(3,4474,0," + c.number + ")"}));
        } else {
            EXPECT_TRUE(control_.calls.empty());
        }
    }
    // Reading back fills NUMCALLTRY and DURATION as well as returning the number.
    const CallbackSettings read = ReadCallbackSettings(&control_, set_);
    EXPECT_EQ(read.number, "5551234");
    EXPECT_FALSE(read.tone);
    EXPECT_EQ(set_.NUMCALLTRY, 3);
    EXPECT_EQ(set_.DURATION, 10);
}

TEST_F(PropertyPagesTest, InitStringTwoAttempts) {
    struct Case {
        const char* name;
        std::string text;
        std::deque<LONG> unit;
        bool saved;
        size_t sets;
        std::vector<std::string> boxes;
    } cases[] = {
        {"39 characters", std::string(39, 'A'), {0}, true, 1, {}},
        {"40 characters", std::string(40, 'A'), {}, false, 0,
         {"MAX string length - 40 chars! | Error", "MAX string length - 40 chars! | Error",
          "Failed to save initstring correctly! | Error"}},
        {"empty", "", {}, true, 0, {}},
        {"refused once", "ATZ", {2, 0}, true, 2, {}},
        {"refused twice", "ATZ", {2, 2}, false, 2, {"Failed to save initstring correctly! | Error"}},
    };
    // A 40-character string fails both attempts without any call. A refusal (2) is retried once,
    // and an empty string is saved with no call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control_.calls.clear();
        boxes_->Clear();
        control_.queued_results = c.unit;
        EXPECT_EQ(ApplyModemInit(&control_, {57600, true, false, c.text}, nullptr), c.saved);
        EXPECT_EQ(control_.Calls("QX_ModemInitStringSet").size(), c.sets);
        if (c.sets > 0) {
            EXPECT_EQ(control_.calls[0], "QX_ModemInitStringSet(57600,1,0," + c.text + ")");
        }
        EXPECT_EQ(BoxTexts(), c.boxes);
    }
    // The last box, the failure box, carries the error icon.
    ASSERT_FALSE(boxes_->Requests().empty());
    EXPECT_EQ(boxes_->Requests().back().icon, ui::MessageIcon::kError);
}

TEST_F(PropertyPagesTest, CameraNameInThePtzRecord) {
    set_.LoadDefaults();
    EXPECT_EQ(CameraName(set_, 2), "Cam 3");
    // The name lives in the camera's PTZ record, cut to 18 characters. The memcpy reads that
    // record back to check pan.
    SetCameraName(set_, 2, "Loading bay north gate");  // 22 characters: 18 are kept
    EXPECT_EQ(CameraName(set_, 2), "Loading bay north ");
    PtzCameraRecord record;
    std::memcpy(&record, set_.CAM[2], sizeof record);
    EXPECT_EQ(record.pan, 128);  // the rest of the record is untouched
}

}  // namespace
}  // namespace quorvex::viewer
