/*
 * Provides recording doubles for the two views the connection flow drives, plus a starting
 * settings record. RecordingWindows turns each window action into a text entry in log and keeps
 * just enough state (visible panel, wait-cursor balance, layout count) for later queries to agree
 * with earlier actions. RecordingSnapshots does the same for the snapshot list. Tests seed the
 * answering fields (password_answers, recording, hovered, downloading) before the flow runs and
 * then check entries with Has.
 */
#pragma once
// Windows and a snapshot list that write down what the connection flow asks of them, and a
// settings record with the values a fresh start has where the flow reads them.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "viewer/media/curent_set.h"
#include "viewer/shell/connection/connection_flow.h"
#include "viewer/shell/viewer_state.h"

namespace quorvex::viewer::testing {

class RecordingWindows : public ConnectionWindows {
public:
    std::vector<std::string> log;      // "status:TEXT", "look:1", "panel:3", "timer:3091:1500", ...
    // Each run logs "password dialog" and pops one code, even when none is left and 0 is returned.
    std::deque<int> password_answers;  // dialog 113's closing codes, in turn; 0 when none left
    std::vector<int> recording;        // cameras with an open recording
    std::vector<int> hovered;          // cameras with the pointer over their image
    // A balanced flow leaves 0; two shows and one hide leave 1.
    int wait_cursor = 0;               // shown minus hidden
    // Each RunLayout also logs layout:N with its argument.
    int layouts = 0;

    // Whole-entry match, unlike FakeControl's prefix match; "timer:3091" does not find
    // "timer:3091:1500".
    bool Has(const std::string& entry) const {
        for (const std::string& e : log)
            if (e == entry) return true;
        return false;
    }

    void* Owner() override { return this; }
    void SetStatusLine(const std::string& text, uint32_t) override { log.push_back("status:" + text); }
    void SetConnectLook(bool connected) override { log.push_back(std::string("look:") + (connected ? "1" : "0")); }
    // PanelVisible answers true for this panel until another is selected or CloseBottomPanels sets
    // 0.
    void SelectPanel(int panel) override {
        log.push_back("panel:" + std::to_string(panel));
        visible_panel = panel;
    }
    void CloseBottomPanels() override {
        log.push_back("panels closed");
        visible_panel = 0;
    }
    // visible_panel starts at 0, so PanelVisible(0) is true before any panel is chosen.
    bool PanelVisible(int panel) override { return visible_panel == panel; }
    void EnterTray() override { log.push_back("tray"); }
    void SetWaitCursor(bool on) override { wait_cursor += on ? 1 : -1; }
    int RunPasswordDialog() override {
        log.push_back("password dialog");
        if (password_answers.empty()) return 0;
        const int code = password_answers.front();
        password_answers.pop_front();
        return code;
    }
    void RunRebootWait() override { log.push_back("reboot wait"); }
    void RunLayout(int recompute) override {
        ++layouts;
        log.push_back("layout:" + std::to_string(recompute));
    }
    bool Recording(int camera) override {
        for (int c : recording)
            if (c == camera) return true;
        return false;
    }
    void StopRecording(int camera) override { log.push_back("stop recording:" + std::to_string(camera)); }
    void StartRecording(int camera) override { log.push_back("start recording:" + std::to_string(camera)); }
    void RestartContinuousJpeg(int camera) override { log.push_back("jpeg restart:" + std::to_string(camera)); }
    // Neither logs nor changes state.
    void ClearCameraProgress(int) override {}
    // Any listed camera counts; which ones are listed does not matter.
    bool AnyCameraImageHovered() override { return !hovered.empty(); }
    void StartTimer(int id, int period) override {
        log.push_back("timer:" + std::to_string(id) + ":" + std::to_string(period));
    }
    void KillTimer(int id) override { log.push_back("kill:" + std::to_string(id)); }

    int visible_panel = 0;
};

class RecordingSnapshots : public SnapshotListView {
public:
    std::vector<std::string> log;
    // AddEmptyEntries and AddEntry raise it and Clear sets it to 0. AddEmptyEntries leaves no log
    // entry, so only the count shows it ran.
    int entries = 0;
    bool downloading = false;

    void AddEmptyEntries(int count) override { entries += count; }
    void AddEntry(int camera, int pointer, int level) override {
        ++entries;
        log.push_back("entry:" + std::to_string(camera) + "," + std::to_string(pointer) + "," + std::to_string(level));
    }
    void MarkAllForSaving() override { log.push_back("mark all"); }
    void BeginDownload(int number, bool all) override {
        // Logged as download:N with ",all" appended when all is set, e.g. download:4,all.
        log.push_back("download:" + std::to_string(number) + (all ? ",all" : ""));
    }
    bool DownloadRunning() override { return downloading; }
    void Clear() override {
        entries = 0;
        log.push_back("clear");
    }
};

// The values of a fresh start that the flow reads.
inline void FreshSettings(CCurentSet& set, const std::string& picture_folder) {
    // Starts from a value-initialised record so nothing carries over from an earlier test.
    set = CCurentSet{};
    // Number and text match the first version FakeControl answers by default, so a default fake
    // passes the version check.
    set.expectedVersion = 3148;
    std::strcpy(set.expectedVersionText, "MC3148\n\r");
    const int32_t quality[10] = {50, 150, 200, 500, 700, 1000, 1000, 1000, 1000, 3000};
    std::copy(quality, quality + 10, set.IMAGE_QUALITY_ARR);
    // Each level gets one value for every camera: all cameras get 6 at level 1 and 1 at level 3.
    const uint8_t rows[4] = {0, 6, 3, 1};
    for (int level = 0; level < 4; ++level)
        for (int c = 0; c < kCameraCount; ++c) set.P_BL_SK_MASK_ARR[level][c] = rows[level];
    for (int q = 0; q < kQualityLevelCount; ++q)
        for (int b = 0; b < 6; ++b) set.BL_SK_MASK_ARR[q][b] = static_cast<uint8_t>(q * 16 + b);
    for (int c = 0; c < kCameraCount; ++c) {
        set.SCALE_LEVEL[c] = 1;
        set.CAMERASHOWN[c] = 1;
        set.CAMERA_VIDEO_ACTIVE[c] = 1;
        // Values differ per camera: camera 0 gets priority 1 and threshold 100, camera 5 gets 6
        // and 105.
        set.CYCLE_PRIORITY[c] = static_cast<uint8_t>(c + 1);
        set.MOTION_THRESHOLD[c] = 100 + c;
    }
    set.FOTO_QUALITY[0] = set.FOTO_QUALITY[1] = set.FOTO_QUALITY[2] = 2000;
    // Copying at most size - 1 bytes leaves the last byte as the zero from the reset record, so an
    // overlong folder is cut but stays terminated.
    std::strncpy(set.PATH_JPG, picture_folder.c_str(), sizeof set.PATH_JPG - 1);
    std::strncpy(set.CALLBACKPATH, (picture_folder + "/callback").c_str(), sizeof set.CALLBACKPATH - 1);
}

}  // namespace quorvex::viewer::testing
