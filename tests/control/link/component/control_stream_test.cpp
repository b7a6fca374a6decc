// QX30Control streaming from the simulated unit over a pseudo-terminal, as a viewer uses it:
// camera search, picture sizes and qualities, live video from six cameras while commands run,
// full-size snapshots downloaded and saved as JPEG files, previews and file names.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/control/link/component/control_fixture.h"
#include "tests/control/link/component/picture_sink.h"
#include "tests/control/link/wait_until.h"
#include "tools/quorvex-sim/sim_launcher.h"

namespace quorvex::control::testing {
namespace {

using namespace quorvex::win;
using Clock = std::chrono::steady_clock;
using quorvex::testing::WaitUntil;

constexpr int kPort = 7;
constexpr int kPal = 2, kNtsc = 4;

// A picture read back by djpeg (an independent reader of our files).
struct Ppm {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

bool ReadWithDjpeg(const std::string& jpeg, Ppm* out) {
    const std::string command = "djpeg -pnm '" + jpeg + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    char magic[3] = {};
    int maxval = 0;
    const bool header = std::fscanf(pipe, "%2s %d %d %d", magic, &out->width, &out->height, &maxval) == 4 &&
                        std::string(magic) == "P6" && maxval == 255 && std::fgetc(pipe) != EOF;
    if (header) {
        out->rgb.resize(size_t(out->width) * size_t(out->height) * 3);
        if (std::fread(out->rgb.data(), 1, out->rgb.size(), pipe) != out->rgb.size()) out->rgb.clear();
    }
    return ::pclose(pipe) == 0 && header && !out->rgb.empty();
}

// Stamp green (0, 200, 0) after JPEG coding, not the scene's own greens.
int GreenPixels(const Ppm& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) {
            const uint8_t* c = p.At(x, y);
            n += c[1] > 150 && c[0] < 90 && c[2] < 90;
        }
    return n;
}

std::vector<std::string> JpegFiles(const std::string& folder) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".jpg") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ControlStreamTest : public ControlTest {
protected:
    void TearDown() override {
        if (control_) {
            LONG result = 0;
            control_->QX_StreamStop(0, &result);
            control_.Reset();
        }
        if (pictures_) pictures_->Release();
        if (sim_) {
            EXPECT_EQ(sim_->Stop(), 0);
        }
        ControlTest::TearDown();
    }

    // Starts the unit with these options, opens the port, connects a recording sink and the
    // picture sink.
    void Open(std::vector<std::string> args) {
        args.insert(args.end(), {"--port", std::to_string(kPort), "--unpaced", "--sensor-period", "0"});
        std::string error;
        sim_ = sim::SimProcess::Start(QUORVEX_SIM_PROGRAM, home_, args, &error);
        ASSERT_NE(sim_, nullptr) << error;
        control_ = CreateControl();
        ASSERT_TRUE(control_);
        Connect(control_.Get());
        pictures_ = new PictureSink;
        Advise(control_.Get(), pictures_);
        ASSERT_EQ(control_->ComportOpen(kPort), S_OK);
        ASSERT_EQ(timeline_.Events(DISPID_StatusLine).size(), 1u);
        ASSERT_EQ(timeline_.Events(DISPID_StatusLine)[0].args[1].number, 1) << "connected";
    }

    // Full search; returns the camera mask (576-line cameras << 8 | 486-line cameras).
    LONG Search() {
        LONG cameras = 0, result = -1;
        EXPECT_EQ(control_->QX_SearchCam(0, AddressArg(&cameras), &result), S_OK);
        EXPECT_EQ(result, 0);
        for (int c = 0; c < 6; ++c) pictures_->SetStandard(c, (cameras >> 8) & (1 << c) ? kPal : kNtsc);
        return cameras;
    }

    void SetLevel(int camera, int level, int standard) {
        LONG result = -1;
        ASSERT_EQ(control_->QX_SetCamImageSize(camera, level << 8, &result), S_OK);
        ASSERT_EQ(result, 0);
        pictures_->Expect(camera, level, standard);
    }

    void StartStream() {
        LONG result = -1;
        ASSERT_EQ(control_->QX_StreamStart(0, &result), S_OK);
        ASSERT_EQ(result, 0);
    }

    void StopStream() {
        LONG result = -1;
        ASSERT_EQ(control_->QX_StreamStop(0, &result), S_OK);
        EXPECT_EQ(result, 0);
    }

    // Waits until every camera in the list has delivered at least n live pictures.
    bool WaitForLive(const std::vector<int>& cameras, size_t n, int timeout_ms) {
        return pictures_->WaitFor([&] {
            for (int c : cameras)
                if (pictures_->LiveCountLocked(c) < n) return false;
            return true;
        }, timeout_ms);
    }

    // The port drops a completed frame when no other slot is free for the next one, as when the
    // decoder has not yet taken the first live pictures of a new stream. Snapshots and previews
    // are requested once live pictures of cameras 0 and 1 flow (at a field rate the decoder
    // keeps up with).
    void WaitUntilDecoding() { ASSERT_TRUE(WaitForLive({0, 1}, 2, 20000)); }

    // No failure box appeared.
    void ExpectNoBoxes() {
        for (const TimelineEntry& e : timeline_.Entries())
            EXPECT_NE(e.kind, TimelineEntry::kBox) << e.caption << ": " << e.text;
    }

    std::unique_ptr<sim::SimProcess> sim_;
    ControlPtr control_;
    PictureSink* pictures_ = nullptr;
};

// Every live picture of a camera matches the level and standard it was set to and shows that
// camera's scene.
void ExpectLivePictures(const std::vector<LiveRecord>& live, const std::map<int, std::pair<int, int>>& expected) {
    for (const LiveRecord& r : live) {
        const auto it = expected.find(r.camera);
        ASSERT_NE(it, expected.end()) << "picture from camera " << r.camera;
        const auto [level, standard] = it->second;
        EXPECT_TRUE(FitsPicture(r.used, level, standard))
            << "camera " << r.camera << ": " << r.used << " bytes used, picture of level " << level << " has "
            << PictureBytes(level, standard);
        if (PictureWidth(level) >= 45) {
            EXPECT_EQ(r.scene, r.camera) << "camera " << r.camera << " delivered another camera's scene";
        }
        EXPECT_GT(r.compressed, 0);
    }
}

TEST_F(ControlStreamTest, SearchReportsMixedStandardsAndAbsentCamerasStaySilent) {
    Open({"--version", "3148", "--cameras", "0:pal,1:ntsc,2:none,3:pal,4:ntsc"});
    BSTR version = nullptr;
    ASSERT_EQ(control_->QX_GetVersion(&version), S_OK);
    EXPECT_EQ(Utf8FromUtf16(std::u16string_view(version, 8)), "MC3148\n\r");
    SysFreeString(version);

    EXPECT_EQ(Search(), (0b001001 << 8) | 0b010010) << "cameras 0, 3 576-line; 1, 4 486-line; 2, 5 absent";
    // Asking two cameras again changes nothing: the others keep their standards.
    LONG cameras = 0b000110, result = -1;
    ASSERT_EQ(control_->QX_SearchCam(1, AddressArg(&cameras), &result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(cameras, (0b001001 << 8) | 0b010010);

    // The standards reach the decoder: 486-line cameras arrive with 122 lines at level 2.
    pictures_->Expect(0, 2, kPal);
    pictures_->Expect(1, 2, kNtsc);
    pictures_->Expect(3, 2, kPal);
    pictures_->Expect(4, 2, kNtsc);
    StartStream();
    EXPECT_TRUE(WaitForLive({0, 1, 3, 4}, 4, 20000));
    StopStream();
    // A stopped stream starts again.
    const size_t first_run = pictures_->Live().size();
    StartStream();
    EXPECT_TRUE(pictures_->WaitFor([&] { return pictures_->LiveTotalLocked() >= first_run + 8; }, 20000));
    StopStream();
    ExpectLivePictures(pictures_->Live(), {{0, {2, kPal}}, {1, {2, kNtsc}}, {3, {2, kPal}}, {4, {2, kNtsc}}});
    EXPECT_EQ(pictures_->LiveCount(2), 0u);
    EXPECT_EQ(pictures_->LiveCount(5), 0u);
    ExpectNoBoxes();
}

TEST_F(ControlStreamTest, ImageSizeAndQualityChangeWhatArrives) {
    // Cameras 1 and 2, whose pictures change, get three turns each in the cycle.
    Open({"--cameras", "0:pal,1:3:pal,2:3:pal,3:pal,4:pal,5:ntsc", "--field-rate", "15"});
    Search();
    const std::map<int, std::pair<int, int>> levels = {
        {0, {1, kPal}}, {1, {2, kPal}}, {2, {3, kPal}}, {3, {4, kPal}}, {4, {5, kPal}}, {5, {1, kNtsc}}};
    for (const auto& [camera, ls] : levels) SetLevel(camera, ls.first, ls.second);
    LONG result = -1;
    ASSERT_EQ(control_->QX_SetCamQuality(1, 3000, &result), S_OK);
    ASSERT_EQ(result, 0);
    StartStream();
    ASSERT_TRUE(WaitForLive({0, 1, 2, 3, 4, 5}, 3, 20000));
    ExpectLivePictures(pictures_->Live(), levels);

    // Camera 2 grows from 90 x 72 to 360 x 288; camera 1 drops to the coarsest quality.
    const size_t before = pictures_->Live().size();
    const size_t camera1_before = pictures_->LiveCount(1), camera2_before = pictures_->LiveCount(2);
    SetLevel(2, 1, kPal);
    ASSERT_EQ(control_->QX_SetCamQuality(1, 50, &result), S_OK);
    ASSERT_EQ(result, 0);
    ASSERT_TRUE(pictures_->WaitFor([&] {
        return pictures_->LiveCountLocked(1) >= camera1_before + 8 && pictures_->LiveCountLocked(2) >= camera2_before + 8;
    }, 30000));
    StopStream();

    const std::vector<LiveRecord> live = pictures_->Live();
    // Pictures of camera 2 decoded before the change were 90 x 72; once the first 360 x 288 one
    // came, no smaller one was delivered again.
    bool grown = false;
    int grown_count = 0;
    for (size_t i = before; i < live.size(); ++i) {
        if (live[i].camera != 2) continue;
        if (FitsPicture(live[i].used, 1, kPal)) {
            grown = true;
            ++grown_count;
        } else {
            EXPECT_FALSE(grown) << "a 90 x 72 picture after a 360 x 288 one";
            EXPECT_TRUE(FitsPicture(live[i].used, 3, kPal));
        }
    }
    EXPECT_GE(grown_count, 4);

    // Compressed sizes of camera 1 at quality 3000 and at 50.
    std::vector<int32_t> fine, coarse;
    for (size_t i = 0; i < live.size(); ++i)
        if (live[i].camera == 1) (i < before ? fine : coarse).push_back(live[i].compressed);
    ASSERT_GE(fine.size(), 3u);
    ASSERT_GE(coarse.size(), 4u);
    auto median_of_last3 = [](std::vector<int32_t> v) {
        std::vector<int32_t> last(v.end() - 3, v.end());
        std::sort(last.begin(), last.end());
        return last[1];
    };
    EXPECT_GT(median_of_last3(fine), 2 * median_of_last3(coarse)) << "quality 3000 against 50";
    ExpectNoBoxes();
}

// Thirty seconds of six cameras at three sizes while a client keeps sending commands.
TEST_F(ControlStreamTest, LiveVideoFromSixCamerasWhileCommandsRun) {
    Open({"--cameras", "0:pal,1:ntsc,2:pal,3:ntsc,4:pal,5:ntsc", "--field-rate", "12"});
    EXPECT_EQ(Search(), (0b010101 << 8) | 0b101010);
    const std::map<int, std::pair<int, int>> levels = {
        {0, {1, kPal}}, {1, {1, kNtsc}}, {2, {2, kPal}}, {3, {2, kNtsc}}, {4, {3, kPal}}, {5, {3, kNtsc}}};
    for (const auto& [camera, ls] : levels) SetLevel(camera, ls.first, ls.second);
    StartStream();

    const auto until = Clock::now() + std::chrono::seconds(30);
    int rounds = 0;
    while (Clock::now() < until) {
        SCOPED_TRACE("round " + std::to_string(rounds));
        const LONG relays = rounds % 16;
        LONG result = -1, got = -1;
        ASSERT_EQ(control_->QX_RelayStateSet(relays, &result), S_OK);
        ASSERT_EQ(result, 0);
        ASSERT_EQ(control_->QX_RelayStateGet(AddressArg(&got), &result), S_OK);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(got, relays);
        LONG t[7] = {-1, -1, -1, -1, -1, -1, -1};
        ASSERT_EQ(control_->QX_TimerGet(AddressArg(&t[0]), AddressArg(&t[1]), AddressArg(&t[2]), AddressArg(&t[3]),
                                        AddressArg(&t[4]), AddressArg(&t[5]), AddressArg(&t[6]), &result),
                  S_OK);
        ASSERT_EQ(result, 0);
        EXPECT_TRUE(t[0] < 60 && t[1] < 60 && t[2] < 24 && t[3] < 7 && t[4] >= 1 && t[4] <= 31 && t[5] >= 1 &&
                    t[5] <= 12)
            << t[2] << ":" << t[1] << ":" << t[0] << " weekday " << t[3] << ", " << t[4] << "." << t[5];
        LONG free_memory = -1, count = -1;
        ASSERT_EQ(control_->QX_SnapshotInfoGet(AddressArg(&free_memory), AddressArg(&count), &result), S_OK);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(free_memory, 0);
        EXPECT_EQ(count, 0);
        ++rounds;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    StopStream();

    const std::vector<LiveRecord> live = pictures_->Live();
    ExpectLivePictures(live, levels);
    // About 60 pictures per camera; fewer when sanitizers slow the decoder down and the
    // port drops what it cannot hand over.
    for (int c = 0; c < 6; ++c) EXPECT_GE(pictures_->LiveCount(c), 10u) << "camera " << c;
    EXPECT_GE(rounds, 30);
    RecordProperty("live_pictures", int(live.size()));
    RecordProperty("command_rounds", rounds);
    ExpectNoBoxes();
}

// A picture handler runs on the decoder thread inside its use of the frame slots; closing the
// port from there must not wait for that use to end (it cannot), nor take the process down.
TEST_F(ControlStreamTest, PictureHandlerClosesThePortAtOnce) {
    Open({"--cameras", "0,1"});
    Search();
    std::atomic<int64_t> close_ms{-1};
    IQX30Control* const control = control_.Get();
    auto* closer = new ActingSink(DISPID_Decompressed, [&] {
        const auto start = Clock::now();
        control->ComportClose(kPort);
        close_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    });
    Advise(control, closer);
    closer->Release();  // the connection holds it now
    StartStream();
    ASSERT_TRUE(timeline_.WaitForEvent(DISPID_Status, 20000));
    for (int i = 0; i < 1000 && close_ms.load() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(close_ms.load(), 0);
    // Far below the 5 s a close gives the requests in flight.
    EXPECT_LT(close_ms.load(), 3000);
    LONG result = -1;
    EXPECT_EQ(control_->QX_RelayStateSet(1, &result), S_OK);
    EXPECT_EQ(result, 1);
}

// The last reference let go of in a picture handler: the control cannot stop and wait for the
// thread it is called on, so it must go without taking the process down, and the port must be
// free again once it has gone.
TEST_F(ControlStreamTest, PictureHandlerReleasesTheLastReference) {
    Open({"--cameras", "0,1"});
    Search();
    std::atomic<IQX30Control*> raw{nullptr};
    auto* releaser = new ActingSink(DISPID_Decompressed, [&] { raw.load()->Release(); });
    releaser->AddRef();  // watched after the control let go of it
    Advise(control_.Get(), releaser);
    releaser->Release();  // the connection holds it now
    StartStream();
    raw = control_.Detach();
    ASSERT_TRUE(WaitUntil([&] { return releaser->Done(); }, 20000));
    releaser->Release();
    ASSERT_TRUE(WaitUntil([] { return Quorctl().DllCanUnloadNow() == S_OK; }, 10000));

    control_ = CreateControl();
    ASSERT_TRUE(control_);
    Connect(control_.Get());
    ASSERT_EQ(control_->ComportOpen(kPort), S_OK);
    EXPECT_EQ(timeline_.Events(DISPID_StatusLine).back().args[1].number, 1) << "connected";
}

TEST_F(ControlStreamTest, FullSizeSnapshotsDownloadedOnceAndSavedAsJpeg) {
    Open({"--cameras", "0:pal,1:ntsc", "--clock", "2024-05-06 07:08:09", "--field-rate", "10"});
    Search();
    const std::string folder = home_ + "/snapshots/";
    LONG result = -1;
    for (int c = 0; c < 2; ++c) ASSERT_EQ(control_->QX_SaveJpg(c, AddressArg(folder.c_str()), 2, &result), S_OK);
    ASSERT_TRUE(std::filesystem::is_directory(folder));

    LONG free_memory = -1, count = -1;
    ASSERT_EQ(control_->QX_SnapshotCapture(0, 0, 1000, 0, AddressArg(&free_memory), AddressArg(&count), &result), S_OK);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(count, 1);
    EXPECT_GT(free_memory, 0);
    ASSERT_EQ(control_->QX_SnapshotCapture(1, 0, 1000, 0, AddressArg(&free_memory), AddressArg(&count), &result), S_OK);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(count, 2);

    SetLevel(0, 4, kPal);  // few live bytes beside the snapshots
    SetLevel(1, 4, kNtsc);
    StartStream();
    WaitUntilDecoding();
    for (int n = 0; n < 2; ++n) {
        ASSERT_EQ(control_->QX_SnapshotDownload(n, &result), S_OK);
        ASSERT_EQ(result, 0);
        ASSERT_TRUE(pictures_->WaitFor([&] { return pictures_->FotoCountLocked() >= size_t(n + 1); }, 20000));
    }
    ASSERT_EQ(control_->QX_SnapshotDownload(2, &result), S_OK);
    EXPECT_EQ(result, 11) << "no third snapshot";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // room for a second delivery
    StopStream();

    const std::vector<FotoRecord> fotos = pictures_->Fotos();
    ASSERT_EQ(fotos.size(), 2u) << "each full-size snapshot is delivered once, after its second field";
    for (int n = 0; n < 2; ++n) {
        const FotoRecord& f = fotos[size_t(n)];
        const int standard = n == 0 ? kPal : kNtsc;
        SCOPED_TRACE("snapshot of camera " + std::to_string(n));
        EXPECT_EQ(f.camera, n);
        EXPECT_EQ(f.level, 0);
        EXPECT_GT(f.compressed, 0);
        EXPECT_TRUE(FitsPicture(f.used, 0, standard)) << f.used << " bytes used";
        EXPECT_EQ(f.scene, n);
        // The unit's clock ran on from 07:08:09 for the moment of capture.
        EXPECT_TRUE(std::regex_match(f.time, std::regex("07:08:(09|1[0-9])"))) << f.time;
        EXPECT_EQ(f.date_time.rfind("May 06,2024 Monday, ", 0), 0u) << f.date_time;
    }

    // One JPEG per snapshot, named by the PC's clock and the camera, read back at full size with
    // the green stamp: camera label at the top left, date line at the bottom.
    const std::vector<std::string> files = JpegFiles(folder);
    ASSERT_EQ(files.size(), 2u);
    const std::regex name("[A-Z][a-z]+_\\d\\d_\\d{4}_\\d\\dh_\\d\\dm_\\d\\ds_cam([12])(_\\d+)?\\.jpg");
    for (const std::string& file : files) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(file, m, name)) << file;
        const bool ntsc = m[1] == "2";
        Ppm picture;
        ASSERT_TRUE(ReadWithDjpeg(folder + file, &picture)) << file;
        EXPECT_EQ(picture.width, 720) << file;
        EXPECT_EQ(picture.height, ntsc ? 486 : 576) << file;
        EXPECT_GT(GreenPixels(picture, 10, 0, 140, 30), 20) << file << ": camera label";
        EXPECT_GT(GreenPixels(picture, 10, picture.height - 40, 400, picture.height), 40) << file << ": date line";
        EXPECT_EQ(GreenPixels(picture, 400, 100, 700, 300), 0) << file << ": no stamp in the middle";
    }
    ExpectNoBoxes();
}

TEST_F(ControlStreamTest, PreviewsArriveWithTheirFileNumbers) {
    Open({"--cameras", "0:pal,1:ntsc", "--field-rate", "10"});
    Search();
    struct Shot {
        int camera, level, standard;
    };
    const Shot shots[] = {{0, 0, kPal}, {1, 1, kNtsc}, {0, 2, kPal}};
    LONG result = -1, free_memory = -1, count = -1;
    for (const Shot& s : shots) {
        ASSERT_EQ(control_->QX_SnapshotCapture(s.camera, s.level, 700, 0, AddressArg(&free_memory), AddressArg(&count),
                                               &result),
                  S_OK);
        ASSERT_EQ(result, 0);
    }
    EXPECT_EQ(count, 3);
    SetLevel(0, 5, kPal);
    SetLevel(1, 5, kNtsc);
    StartStream();
    WaitUntilDecoding();
    ASSERT_EQ(control_->QX_SnapshotPreviewsSend(&result), S_OK);
    ASSERT_EQ(result, 0);
    // The unit sends the next preview after the previous one's acknowledgement.
    for (size_t n = 0; n < 3; ++n) {
        ASSERT_TRUE(pictures_->WaitFor([&] { return pictures_->PreviewCountLocked() > n; }, 2500))
            << "preview " << n << " within the unit's acknowledgement wait";
        const PreviewRecord p = pictures_->Previews()[n];
        ASSERT_EQ(control_->QX_SnapshotPreviewAck(p.file_number, &result), S_OK);
        EXPECT_EQ(result, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    StopStream();

    const std::vector<PreviewRecord> previews = pictures_->Previews();
    ASSERT_EQ(previews.size(), 3u);
    int previous_end = 0;
    for (size_t n = 0; n < 3; ++n) {
        const PreviewRecord& p = previews[n];
        SCOPED_TRACE("preview " + std::to_string(n));
        EXPECT_EQ(p.file_number, int(n));
        EXPECT_EQ(p.camera, shots[n].camera);
        EXPECT_EQ(p.original_level, shots[n].level);
        EXPECT_GT(p.memory_end, previous_end);
        previous_end = p.memory_end;
        // Always 45 pixels wide: 36 lines from a 576-line camera, 31 from a 486-line one.
        EXPECT_TRUE(FitsPicture(p.used, 4, shots[n].standard)) << p.used << " bytes used";
    }
    EXPECT_EQ(previous_end, free_memory) << "the last snapshot ends where the free memory begins";
    EXPECT_TRUE(pictures_->Fotos().empty());
    ExpectNoBoxes();
}

TEST_F(ControlStreamTest, LivePicturesSavedNowTakeTheRepeatCounter) {
    Open({"--cameras", "0:pal,1:ntsc"});
    Search();
    SetLevel(0, 2, kPal);
    SetLevel(1, 3, kNtsc);
    StartStream();
    ASSERT_TRUE(WaitForLive({0, 1}, 2, 20000));
    const std::string folder = home_ + "/live/";
    LONG result = -1;
    // Three saves of camera 0 in quick succession: at least two fall into the same second.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(control_->QX_SaveJpg(0, AddressArg(folder.c_str()), 0, &result), S_OK);
    ASSERT_EQ(control_->QX_SaveJpg(1, AddressArg(folder.c_str()), 0, &result), S_OK);
    StopStream();

    const std::vector<std::string> files = JpegFiles(folder);
    ASSERT_EQ(files.size(), 4u);
    const std::regex name("([A-Z][a-z]+_\\d\\d_\\d{4}_\\d\\dh_\\d\\dm_\\d\\ds)_cam([12])(_(\\d+))?\\.jpg");
    std::map<std::string, std::set<int>> repeats;  // base name of camera 0 -> counters
    int camera1 = 0;
    for (const std::string& file : files) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(file, m, name)) << file;
        Ppm picture;
        ASSERT_TRUE(ReadWithDjpeg(folder + file, &picture)) << file;
        if (m[2] == "2") {
            ++camera1;
            EXPECT_FALSE(m[3].matched) << file;
            EXPECT_EQ(picture.width, 90);
            EXPECT_EQ(picture.height, 61);
        } else {
            repeats[m[1]].insert(m[3].matched ? std::stoi(m[4]) : 0);
            EXPECT_EQ(picture.width, 180);
            EXPECT_EQ(picture.height, 144);
        }
    }
    EXPECT_EQ(camera1, 1);
    bool repeated = false;
    for (const auto& [base, counters] : repeats) {
        // Within one second: the base name, then _1, _2 ...
        int expect = 0;
        for (int n : counters) EXPECT_EQ(n, expect++) << base;
        repeated = repeated || counters.size() > 1;
    }
    EXPECT_TRUE(repeated);
    ExpectNoBoxes();
}

}  // namespace
}  // namespace quorvex::control::testing
