/*
 * Drives MicrocodeUpdater against FakeLink, a scripted unit that records every exchange, and
 * RecordingView, which records what the updater shows, while boxes_ collects the message boxes it
 * raises. Each test opens an updater for target 3148 over a temp folder holding a generated image,
 * runs Update, and checks the bytes sent, their counts, and the resulting status, progress and
 * boxes. A unit already at 3148 gets framed requests: page writes start with 0x27, the checksum
 * request is 0x28 and the reprogram is 0x29. An older unit gets raw 0x72 page writes that it
 * echoes, then a 0xD9 reboot request. Tests that loop over cases reset link_ and boxes_ before
 * each run, because both keep what earlier runs recorded.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "control/link/microcode/microcode_updater.h"
#include "platform/ui/recording_presenter.h"
#include "tests/control/link/microcode/microcode_fixtures.h"

namespace quorvex::control::microcode {
namespace {

namespace fs = std::filesystem;

// A unit on the far side that answers from a script; every exchange is kept.
struct FakeLink : MicrocodeLink {
    // One exchange as the updater made it: whether it went through Raw or Request, the bytes sent,
    // and the answer size it waited for.
    struct Sent {
        bool raw;
        std::vector<uint8_t> bytes;
        int32_t awaited;
    };
    // Answers one exchange: fills `answer`, returns the count (or a negative code).
    std::function<int32_t(const Sent&, uint8_t* answer)> unit;
    std::vector<Sent> sent;
    std::vector<int> sleeps;
    int blockAfter = -1;  // the link is blocked once this many exchanges went out

    // This compares against exchanges already recorded. With blockAfter 100, the updater sees the
    // link blocked before its 101st exchange. The default of -1 never blocks.
    bool LinkBlocked() override { return blockAfter >= 0 && static_cast<int>(sent.size()) >= blockAfter; }
    int32_t Request(const uint8_t* payload, int32_t size, uint8_t* answer, int32_t answer_size) override {
        return Exchange(false, payload, size, answer, answer_size);
    }
    int32_t Raw(const uint8_t* bytes, int32_t size, uint8_t* answer, int32_t expected) override {
        return Exchange(true, bytes, size, answer, expected);
    }
    void Sleep(int ms) override { sleeps.push_back(ms); }

    // The request is recorded before the script is asked, so unit can read it through sent.back()
    // and LinkBlocked counts it at once.
    int32_t Exchange(bool raw, const uint8_t* bytes, int32_t size, uint8_t* answer, int32_t awaited) {
        sent.push_back({raw, std::vector<uint8_t>(bytes, bytes + size), awaited});
        return unit(sent.back(), answer);
    }
    // Counts exchanges by their first byte, which is how the tests tell page writes, checksum
    // requests and reprograms apart. Empty requests are not counted.
    size_t CountOf(uint8_t first) const {
        size_t n = 0;
        for (const Sent& s : sent) n += !s.bytes.empty() && s.bytes[0] == first;
        return n;
    }
};

// Stands in for the updater's window. Statuses and progress keep every call in order; the address
// and button state keep only the latest value.
struct RecordingView : MicrocodeView {
    std::vector<std::string> statuses;
    std::vector<int> progress;
    std::string address;
    bool buttons = true;
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
    void SetProgress(int position) override { progress.push_back(position); }
    void ShowPageAddress(const std::string& text) override { address = text; }
    void HidePageAddress() override { address.clear(); }
    void EnableButtons(bool enabled) override { buttons = enabled; }
};

class MicrocodeUpdaterTest : public ::testing::Test {
protected:
    // Writes a fresh image for every test, named for target version 3148. Byte i is i ^ (i >> 8),
    // so pages differ from one another and a page taken from the wrong place would not match.
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / "microcode_updater_test";
        fs::create_directories(dir_);
        std::vector<uint8_t> image(kImageBytes);
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i ^ (i >> 8));
        WriteFile("Qx3_mc3148.bin", image);
    }
    // Removes the whole folder, so an image replaced by one test leaves nothing behind for the
    // next.
    void TearDown() override { fs::remove_all(dir_); }

    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Builds an updater for target 3148 and opens it over the test folder with both flags false.
    // The EXPECT marks the test failed, without stopping it, if Update is not enabled.
    std::unique_ptr<MicrocodeUpdater> Opened(uint32_t unit_version) {
        auto updater = std::make_unique<MicrocodeUpdater>(unit_version, 3148);
        EXPECT_TRUE(updater->Open(false, false, dir_.string()).updateEnabled);
        return updater;
    }
    // A framed unit that takes every page and reports `checksum` (the image's by default).
    void FramedUnit(std::function<int32_t(const FakeLink::Sent&, uint8_t*)> page_answer = nullptr,
                    int32_t checksum_count = 2) {
        // page_answer and checksum_count are captured by value, but the fixture is captured by
        // pointer. So checksum_ is read when the checksum request arrives, not when the script is
        // set. Anything not starting with 0x27 or 0x28 gets a count of 0.
        link_.unit = [this, page_answer, checksum_count](const FakeLink::Sent& s, uint8_t* answer) -> int32_t {
            switch (s.bytes[0]) {
                case 0x27:
                    if (page_answer) return page_answer(s, answer);
                    // Without page_answer, every page is answered with status 0x30, which is how
                    // this unit takes every page.
                    answer[0] = 0x30;
                    return 1;
                case 0x28:
                    // The checksum goes out high byte first. A checksum_count of 1 instead of 2
                    // leaves the updater one byte short.
                    answer[0] = static_cast<uint8_t>(checksum_ >> 8);
                    answer[1] = static_cast<uint8_t>(checksum_);
                    return checksum_count;
                default: return 0;
            }
        };
    }

    fs::path dir_;
    FakeLink link_;
    RecordingView view_;
    uint16_t checksum_ = 0;
    // Declared before scoped_, so it is built first and exists when scoped_ is constructed from
    // it. scoped_ routes the updater's message boxes here for the life of the test.
    std::shared_ptr<ui::RecordingMessageBoxPresenter> boxes_ = std::make_shared<ui::RecordingMessageBoxPresenter>();
    ui::ScopedMessageBoxPresenter scoped_{boxes_};
};

TEST_F(MicrocodeUpdaterTest, OpeningFindsTheReleaseFile) {
    // With the first Open flag set, the result asks for an immediate end.
    MicrocodeUpdater blocked(3140, 3148);
    EXPECT_TRUE(blocked.Open(true, false, dir_.string()).endAtOnce);

    MicrocodeUpdater found(3140, 3148);
    OpeningState state = found.Open(false, false, dir_.string());
    EXPECT_TRUE(state.updateEnabled);
    EXPECT_FALSE(state.showPathControls);  // only this release's file may go out
    EXPECT_EQ(state.status, "Detected microcode version: MC3140 Version after update will be: MC3148");
    // Version 3140 is not framed, so its update would go out raw.
    EXPECT_FALSE(found.Framed());

    // A unit already at the target version is framed. With the second flag set, it gets the path
    // controls filled with the release file's path.
    MicrocodeUpdater pending(3148, 3148);
    state = pending.Open(false, true, dir_.string());
    EXPECT_TRUE(state.showPathControls);
    EXPECT_EQ(state.path, (dir_ / "Qx3_mc3148.bin").string());
    EXPECT_TRUE(pending.Framed());

    fs::remove(dir_ / "Qx3_mc3148.bin");
    // Replaces the image with 65535 zero bytes, one fewer than the 512 pages of 128 bytes a framed
    // update sends. After this, Open neither enables Update nor gives a path.
    WriteFile("Qx3_mc3148.bin", std::vector<uint8_t>(65535));
    MicrocodeUpdater missing(3141, 3148);
    state = missing.Open(false, true, dir_.string());
    EXPECT_FALSE(state.updateEnabled);
    EXPECT_EQ(state.path, "");
    EXPECT_EQ(state.status, "Find file Qx3_mc3148.bnm in application folder. Detected microcode version: MC3141 ");
    EXPECT_FALSE(missing.Framed());  // 3141 is still an old unit

    // Browse: a refused file disables Update.
    EXPECT_FALSE(missing.Load((dir_ / "Qx3_mc3148.bin").string()).Loaded());
    EXPECT_FALSE(missing.Loaded());
    // With no image loaded, Update returns end 0 and sends nothing at all.
    EXPECT_EQ(missing.Update(link_, view_).end, 0);
    EXPECT_TRUE(link_.sent.empty());
}

TEST_F(MicrocodeUpdaterTest, FramedUpdateSendsEveryPageThenChecksumThenReprogram) {
    auto updater = Opened(3148);
    checksum_ = updater->Image().Checksum();
    FramedUnit();
    const UpdateOutcome outcome = updater->Update(link_, view_);
    EXPECT_EQ(outcome.end, 1);
    EXPECT_FALSE(outcome.clearUpdate);
    // 512 page writes, then one checksum request and one reprogram: 514 exchanges.
    ASSERT_EQ(link_.sent.size(), 512u + 2);
    // Page 3 starts at 3 * 128 = 384 = 0x0180, sent high byte first after 0x27, followed by its
    // 128 bytes: 131 bytes in all.
    const FakeLink::Sent& page3 = link_.sent[3];
    ASSERT_EQ(page3.bytes.size(), 131u);
    EXPECT_EQ(page3.bytes[0], 0x27);
    EXPECT_EQ(page3.bytes[1], 0x01);
    EXPECT_EQ(page3.bytes[2], 0x80);
    EXPECT_TRUE(std::equal(page3.bytes.begin() + 3, page3.bytes.end(), updater->Image().Page(3).begin()));
    // Each page write waits for a one-byte status from the unit.
    EXPECT_EQ(page3.awaited, 1);
    EXPECT_EQ(link_.sent[512].bytes, std::vector<uint8_t>{0x28});
    // The reprogram carries the checksum the unit reported, high byte first, and waits for no
    // answer, which matches the script's count of 0 for it.
    EXPECT_EQ(link_.sent[513].bytes,
              (std::vector<uint8_t>{0x29, static_cast<uint8_t>(checksum_ >> 8), static_cast<uint8_t>(checksum_)}));
    EXPECT_EQ(link_.sent[513].awaited, 0);
    EXPECT_EQ(view_.statuses.back(), "Flash Reprogramming...\n");
    EXPECT_EQ(view_.progress.back(), 475);
    // A clean update raises no message box.
    EXPECT_TRUE(boxes_->Requests().empty());
}

TEST_F(MicrocodeUpdaterTest, FramedRefusalsStopWithTheirBox) {
    // Page 0 answered with a wrong status byte, then not at all, then wrong again.
    int page0_calls = 0;
    // Only page 0, whose address bytes are both zero, is refused with 0x31. page0_calls counts
    // those refusals, and the odd-numbered ones return -3 instead of an answer. Calls 0, 1 and 2
    // therefore give refusal, silence and refusal, and the updater stops after three page writes.
    const auto failing_page0 = [&page0_calls](const FakeLink::Sent& s, uint8_t* answer) -> int32_t {
        answer[0] = s.bytes[2] == 0 && s.bytes[1] == 0 ? 0x31 : 0x30;
        return answer[0] == 0x31 && page0_calls++ % 2 == 1 ? -3 : 1;
    };
    // checksum_count is how many checksum bytes the unit returns, checksum_delta is added to the
    // image's true checksum, and block_after feeds FakeLink::blockAfter.
    struct Case {
        const char* name;
        std::function<int32_t(const FakeLink::Sent&, uint8_t*)> page_answer;  // null: pages accepted
        int32_t checksum_count;
        int checksum_delta;
        int block_after;
        const char* box;
        bool error_icon;
        size_t checksum_requests;
        size_t page_writes;
    } cases[] = {
        {"three failed answers to page 0", failing_page0, 2, 0, -1, "Unable to load microcode file.", true, 0, 3},
        {"no checksum", nullptr, 1, 0, -1, "Unable to receive microcode checksum.", true, 1, 512},
        {"a wrong checksum", nullptr, 2, 1, -1, "Wrong microcode checksum received.", true, 1, 512},
        {"the link closes", nullptr, 2, 0, 100, "Communications was aborted! Try to connect again.", false, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto updater = Opened(3148);
        // Each case starts with an empty exchange log. view_ is kept across cases, since only its
        // buttons are checked.
        link_ = FakeLink{};
        boxes_->Clear();
        // A delta of 1 makes the reported checksum differ from the image's. The uint16_t cast
        // wraps it the same way as the unit's two bytes.
        checksum_ = static_cast<uint16_t>(updater->Image().Checksum() + c.checksum_delta);
        FramedUnit(c.page_answer, c.checksum_count);
        // With 100, the link reads as blocked once 100 page writes went out, so no checksum
        // request follows.
        link_.blockAfter = c.block_after;
        EXPECT_EQ(updater->Update(link_, view_).end, 0);
        ASSERT_EQ(boxes_->Requests().size(), 1u);
        EXPECT_EQ(boxes_->Requests()[0].text, c.box);
        EXPECT_EQ(boxes_->Requests()[0].caption, "Error");
        // Only the closed link shows its box without the error icon.
        EXPECT_EQ(boxes_->Requests()[0].icon, c.error_icon ? ui::MessageIcon::kError : ui::MessageIcon::kNone);
        EXPECT_EQ(link_.CountOf(0x27), c.page_writes);
        EXPECT_EQ(link_.CountOf(0x28), c.checksum_requests);
        // None of these failures reaches the reprogram.
        EXPECT_EQ(link_.CountOf(0x29), 0u);
        // Each refusal leaves the buttons enabled.
        EXPECT_TRUE(view_.buttons);
    }
}

TEST_F(MicrocodeUpdaterTest, FramedPageIsRetriedAfterAPause) {
    auto updater = Opened(3148);
    checksum_ = updater->Image().Checksum();
    int failures = 2;
    FramedUnit([&failures](const FakeLink::Sent& s, uint8_t* answer) -> int32_t {
        // Pages whose low address byte is 0x80 are the odd pages (128, 384, ...). The first two
        // such answers are 0x32, so page 1 is refused on its first two sends.
        answer[0] = (s.bytes[2] == 0x80 && failures-- > 0) ? 0x32 : 0x30;
        return 1;
    });
    EXPECT_EQ(updater->Update(link_, view_).end, 1);
    // 512 pages plus the two resends of page 1.
    EXPECT_EQ(link_.CountOf(0x27), 514u);
    // Each resend follows a 1000 ms pause, which the fake records instead of sleeping.
    EXPECT_EQ(std::count(link_.sleeps.begin(), link_.sleeps.end(), 1000), 2);
    EXPECT_NE(std::find(view_.statuses.begin(), view_.statuses.end(), "Packet Error occured\n"), view_.statuses.end());
}

// An old unit echoing what it wrote; `echo` may change an answer.
TEST_F(MicrocodeUpdaterTest, RawUpdateChecksEveryEchoThenReboots) {
    // fault sees the index of each page write (the reboot request is not counted) and may damage
    // the echo. reboot_answer is the unit's one-byte reply to the reboot request.
    struct Case {
        const char* name;
        std::function<int32_t(int call, uint8_t* echo)> fault;  // returns the count; may alter echo
        uint8_t reboot_answer;
        int end;
        const char* status;  // a status the update must have shown ("" none)
        size_t page_writes;
    };
    Case cases[] = {
        {"clean", nullptr, 0x31, 1, "", 512},
        {"one byte read back wrong", [](int call, uint8_t* echo) -> int32_t {
             // Echo bytes 0 and 1 are the address, so echo[2 + 7] is data byte 7 of the sixth page
             // write. The updater resends that page, giving 513 writes.
             if (call == 5) echo[2 + 7] ^= 0xFF;
             return 130;
         }, 0x31, 1, "Packet error byte 7 written ", 513},
        {"a wrong echoed address restarts from page 0", [](int call, uint8_t* echo) -> int32_t {
             // Flipping the top bit of the second echoed address byte on page 3 makes the updater
             // start over. Pages 0 to 3 go out once, then all 512 again, giving 516 writes.
             if (call == 3) echo[1] ^= 0x80;
             return 130;
         }, 0x31, 1, "Flash Page Address error on page 3 \n", 512 + 4},
        {"no answer once", [](int call, uint8_t*) -> int32_t { return call == 0 ? -3 : 130; }, 0x31, 1,
         "No packet responce from Quorvex unit\n", 513},
        {"a unit that never answers is given up", [](int, uint8_t*) -> int32_t { return -3; }, 0x31, 0,
         "No packet responce from Quorvex unit\n", MicrocodeUpdater::kRawPageAttempts},
        {"reboot refused", nullptr, 0x30, 0, "Can't initiate Quorvex rebooting\n", 512},
    };
    // A -3 from fault stands for no answer. Once, it costs one resend (513 writes). Every time,
    // the update ends with 0 after kRawPageAttempts page writes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto updater = Opened(3141);
        link_ = FakeLink{};
        view_ = RecordingView{};
        boxes_->Clear();
        int call = 0;
        // Plays an old unit: every exchange must be raw. A reboot request gets reboot_answer;
        // anything else must be a page write.
        link_.unit = [&](const FakeLink::Sent& s, uint8_t* answer) -> int32_t {
            EXPECT_TRUE(s.raw);
            if (s.bytes[0] == 0xD9) {
                EXPECT_EQ(s.bytes, (std::vector<uint8_t>{0xD9, 0x01, 0x02, 0x03}));
                answer[0] = c.reboot_answer;
                return 1;
            }
            // A page write is 0x72, two address bytes, five fixed bytes and 128 data bytes: 1 + 2
            // + 5 + 128 = 136. The awaited echo is the address and data only: 2 + 128 = 130.
            EXPECT_EQ(s.bytes.size(), 136u);
            EXPECT_EQ(s.awaited, 130);
            EXPECT_EQ(s.bytes[0], 0x72);
            EXPECT_EQ(std::vector<uint8_t>(s.bytes.begin() + 3, s.bytes.begin() + 8),
                      (std::vector<uint8_t>{0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));
            // The address and data are echoed unchanged first, and fault may then alter them.
            answer[0] = s.bytes[1];
            answer[1] = s.bytes[2];
            std::copy(s.bytes.begin() + 8, s.bytes.end(), answer + 2);
            return c.fault ? c.fault(call++, answer) : 130;
        };
        const UpdateOutcome outcome = updater->Update(link_, view_);
        EXPECT_EQ(outcome.end, c.end);
        // clearUpdate is set exactly when the update ends with 1.
        EXPECT_EQ(outcome.clearUpdate, c.end == 1);
        EXPECT_EQ(link_.CountOf(0x72), c.page_writes);
        // The status is matched as a prefix, using rfind at position 0, so text after it may vary.
        if (*c.status != '\0') {
            const bool shown = std::any_of(view_.statuses.begin(), view_.statuses.end(),
                                           [&](const std::string& s) { return s.rfind(c.status, 0) == 0; });
            EXPECT_TRUE(shown);
        }
        // Each failed case raises exactly one box; a successful one raises none.
        EXPECT_EQ(boxes_->Requests().size(), c.end == 1 ? 0u : 1u);
    }
}

}  // namespace
}  // namespace quorvex::control::microcode
