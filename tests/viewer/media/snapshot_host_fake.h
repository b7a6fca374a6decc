#pragma once
// A recording SnapshotHost for the snapshot memory's tests: it plays the main window and the
// unit (accepting or refusing downloads and deletes) and runs the snapshot timer on a fake
// clock.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "viewer/media/snapshot_memory.h"

namespace quorvex::viewer {

// The main window, the unit and the snapshot timer. Every call is logged in one line:
// "D2" download 2, "X1" delete 1 ("X1!" refused), "A" delete all, "H" window hidden,
// "R" resume timer, "E:text" message.
class FakeSnapshotHost : public SnapshotHost {
public:
    SnapshotMemory* memory = nullptr;
    bool connected = true;
    bool callback = false;
    bool resume = false;
    std::set<int> refusedDeletes;    // ordinal of the delete call (0-based) that fails
    std::set<int> refusedDownloads;  // likewise for download requests
    std::string log;
    std::vector<std::string> debug;
    int64_t now = 0;
    int64_t deadline = -1;  // the snapshot timer; -1 when stopped

    bool Connected() override { return connected; }
    bool CallbackMode() override { return callback; }
    void RequestDownload(int number) override {
        const bool refused = refusedDownloads.count(downloads_++) != 0;
        Log('D', number, refused);
        if (!refused) memory->BeginDownload(number, false);
    }
    void RequestDownloadAll() override {
        Log("D0*");
        memory->BeginDownload(0, true);
    }
    bool RequestDelete(int number) override {
        const bool refused = refusedDeletes.count(deletes_++) != 0;
        Log('X', number, refused);
        return !refused;
    }
    bool RequestDeleteAll() override {
        Log("A");
        return true;
    }
    void ShowError(const char* text) override {
        std::string entry = "E:";
        entry += text;
        Log(entry);
    }
    void DebugText(const char* text) override { debug.emplace_back(text); }
    void StartSnapshotTimer(int ms) override { deadline = now + ms; }
    void StopSnapshotTimer() override { deadline = -1; }
    void HideSnapshotWindow() override { Log("H"); }
    bool ResumeAfterDownload() override { return resume; }
    void StartResumeTimer() override { Log("R"); }
    void ArchiveSnapshot(int, int) override {}
    void PanelChanged() override {}

    // Moves the clock on, firing the timer whenever it falls due.
    void Advance(int64_t ms) {
        const int64_t end = now + ms;
        while (deadline >= 0 && deadline <= end) {
            now = deadline;
            deadline = -1;
            memory->OnTimer();
        }
        now = end;
    }

private:
    void Log(const std::string& entry) {
        if (!log.empty()) log += ' ';
        log += entry;
    }
    void Log(char what, int number, bool refused) {
        std::string entry(1, what);
        entry += std::to_string(number);
        if (refused) entry += '!';
        Log(entry);
    }
    int downloads_ = 0;
    int deletes_ = 0;
};

struct SnapshotRig {
    ThumbnailList list;
    FakeSnapshotHost host;
    SnapshotMemory memory{list, host};
    SnapshotRig() { host.memory = &memory; }

    // Entries whose cameras are their numbers, 100 memory units each.
    void Fill(int n) {
        for (int i = 0; i < n; ++i) memory.AddEntry(i % 6, 100 * (i + 1), 1);
    }
    std::vector<int> Cameras() const {
        std::vector<int> cameras;
        SnapshotThumbnail entry;
        for (int i = 0; list.Read(i, &entry); ++i) cameras.push_back(entry.camera);
        return cameras;
    }
    // The picture of the entry being downloaded arrives.
    void Arrive() {
        SnapshotThumbnail entry;
        list.Read(memory.Current(), &entry);
        memory.OnSnapshotEvent();
        memory.OnPictureArrived(entry.camera, entry.scaleLevel);
    }
    // Pictures arrive at these moments (ms from now); then a minute passes.
    void Play(const std::vector<int>& arrivals) {
        int64_t t = 0;
        for (int at : arrivals) {
            host.Advance(at - t);
            t = at;
            Arrive();
        }
        host.Advance(60000);
    }
};

}  // namespace quorvex::viewer
