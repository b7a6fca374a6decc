#pragma once
// Test doubles for the event handling: windows that write down what they are told, the
// control calls, and a GUI queue that runs posted jobs when the test (or its GUI thread)
// says so.
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "viewer/media/curent_set.h"
#include "viewer/shell/events/viewer_events.h"
#include "viewer/shell/events/viewer_windows.h"

namespace quorvex::viewer::testing {

// The record's picture-size tables, for records that do not fill them themselves.
inline void FillFrameTables(CCurentSet& set) {
    const int width[] = {720, 360, 180, 90, 45, 23};
    const int pal[] = {576, 288, 144, 72, 36, 18};
    const int ntsc[] = {486, 243, 122, 61, 31, 16};
    for (int i = 0; i < kScaleLevelCount; ++i) {
        set.frameWidth[i] = width[i];
        set.palHeight[i] = pal[i];
        set.ntscHeight[i] = ntsc[i];
    }
}

// Jobs posted "to the GUI thread", run by RunAll() on whichever thread acts as the GUI, or
// at once when `immediate` is set (a test that plays both threads in one).
class GuiQueue {
public:
    bool immediate = false;
    int posted = 0;

    PostToGui Poster() {
        return [this](std::function<void()> job) {
            if (immediate) {
                job();
                return;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            ++posted;
            jobs_.push_back(std::move(job));
            ready_.notify_all();
        };
    }
    // Runs jobs until the queue is empty (jobs may post more); returns how many ran.
    int RunAll() {
        int ran = 0;
        for (std::function<void()> job; TakeOne(&job); ++ran) job();
        return ran;
    }
    // Waits for one job and runs it; false when `stop` returned true first.
    bool RunOne(const std::function<bool()>& stop) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ready_.wait(lock, [&] { return !jobs_.empty() || stop(); });
            if (jobs_.empty()) return false;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        return true;
    }
    void Wake() {
        std::lock_guard<std::mutex> lock(mutex_);
        ready_.notify_all();
    }
    size_t Pending() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return jobs_.size();
    }

private:
    bool TakeOne(std::function<void()>* job) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (jobs_.empty()) return false;
        *job = std::move(jobs_.front());
        jobs_.pop_front();
        return true;
    }

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
};

// Every call as one line of text, in order; a few answers the handlers ask for.
class RecordingWindows : public ViewerWindows {
public:
    std::vector<std::string> calls;
    bool mainVisible = true;
    bool snapshotVisible = false;
    // Alarm mark per camera as the windows show it: -1 none, else the input number.
    int alarmMark[6] = {-1, -1, -1, -1, -1, -1};
    int sensorIndicator[8] = {};
    int relayButton[4] = {};
    std::function<void(int, const HeldPicture&)> onPicture;

    void Say(std::string line) { calls.push_back(std::move(line)); }
    static std::string Hex(uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "%X", v);
        return text;
    }
    void Clear() { calls.clear(); }

    void SetStatusText(const std::string& text, uint32_t colour) override { Say("status " + text + " " + Hex(colour)); }
    void SetConnectButtonConnected(bool connected) override {
        Say(connected ? "button connected" : "button disconnected");
    }
    void StartTimer(int id, int periodMs) override {
        Say("timer " + std::to_string(id) + " " + std::to_string(periodMs));
    }
    void LeaveTray() override { Say("leave tray"); }
    void DeleteStartupEntry() override { Say("delete startup entry"); }
    void PlayNotifySound() override { Say("notify sound"); }
    void HideBottomPanels() override { Say("hide panels"); }
    void DestroySensorsDialog() override { Say("destroy sensors dialog"); }
    void DestroyPropertySheet() override { Say("destroy property sheet"); }
    void RefreshToolTips() override { Say("refresh tool tips"); }
    bool MainWindowVisible() const override { return mainVisible; }

    void ShowAlarmMark(int camera, int input) override {
        alarmMark[camera] = input;
        Say("alarm " + std::to_string(camera) + " " + std::to_string(input));
    }
    void ClearAlarmMark(int camera) override {
        alarmMark[camera] = -1;
        Say("alarm " + std::to_string(camera) + " off");
    }
    void ShowMotionMark(int camera) override { Say("motion mark " + std::to_string(camera)); }
    void ShowFrameProgress(int camera, int data, int maxdata) override {
        Say("progress " + std::to_string(camera) + " " + std::to_string(data) + "/" + std::to_string(maxdata));
    }
    void SetQualitySteps(int camera, int steps) override {
        Say("quality steps " + std::to_string(camera) + " " + std::to_string(steps));
    }
    void DrawCameraPicture(int camera, const HeldPicture& picture) override {
        if (onPicture) onPicture(camera, picture);
        Say("draw " + std::to_string(camera));
    }

    void SetSensorIndicator(int input, bool alarm) override { sensorIndicator[input] = alarm ? 1 : 0; }
    void SetRelayButton(int relay, bool on) override {
        relayButton[relay] = on ? 1 : 0;
        Say("relay " + std::to_string(relay) + (on ? " on" : " off"));
    }
    void NotifySensorsDialog() override { Say("sensors dialog 0x8014"); }
    void PostMotionReport(uint32_t wParam, uint32_t lParam) override {
        Say("motion " + Hex(wParam) + " " + Hex(lParam));
    }

    bool SnapshotWindowVisible() const override { return snapshotVisible; }
    void SetSnapshotProgress(int x, int maxx) override {
        Say("snapshot bar " + std::to_string(x) + "/" + std::to_string(maxx));
    }
    void SetImageMemoryProgress(int x, int maxx) override {
        Say("memory bar " + std::to_string(x) + "/" + std::to_string(maxx));
    }
    void SetSnapshotTexts(int camera, int comprSize, const std::string& time, const std::string& dateTime) override {
        Say("snapshot texts " + std::to_string(camera) + " " + std::to_string(comprSize) + " " + time + " | " +
            dateTime);
    }
    void CentreSnapshotWindow(int width, int height) override {
        Say("centre snapshot " + std::to_string(width) + "x" + std::to_string(height));
    }
    void RestoreSnapshotWindow() override { Say("restore snapshot"); }
    void ShowSnapshotWindowOnTop() override { Say("snapshot on top"); }
    void DrawSnapshotPicture(const HeldPicture& picture) override {
        if (onPicture) onPicture(-1, picture);
        Say("draw snapshot");
    }
    void RedrawThumbnail(int fileNum) override { Say("redraw thumbnail " + std::to_string(fileNum)); }
    void InvalidateMemoryGauge() override { Say("gauge"); }
};

class RecordingControl : public EventControlCalls {
public:
    int32_t rate = 115200;
    std::vector<int32_t> acks;
    int32_t RateConnect() override { return rate; }
    void SnapshotPreviewAck(int32_t fileNum) override { acks.push_back(fileNum); }
};

// What ViewerEvents works over, recorded, with the record's frame tables filled.
struct ViewerRig {
    ViewerState state;
    CCurentSet set;
    RecordingWindows windows;
    RecordingControl control;
    ThumbnailList thumbnails;

    ViewerRig() { FillFrameTables(set); }
    std::unique_ptr<ViewerEvents> MakeEvents(PostToGui post) {
        return std::make_unique<ViewerEvents>(state, set, windows, control, thumbnails, std::move(post));
    }
};

}  // namespace quorvex::viewer::testing
