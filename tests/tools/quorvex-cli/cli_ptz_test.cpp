// quorvex-cli ptz against quorvex-sim: the bytes that reach the PTZ pass-through for each
// camera model (from the stored camera records or from the command line), what is stored
// back, presets, and the refusals that must not send anything; and the simulator's moving
// cameras, whose pictures (saved by quorvex-cli stream, read back by djpeg) turn with them.
#include <chrono>
#include <cmath>
#include <thread>

#include "tests/tools/quorvex-cli/cli_process.h"
#include "tools/quorvex-sim/encoder/scene.h"
#include "viewer/media/curent_set.h"

namespace quorvex::cli {
namespace {

using viewer::PtzCameraRecord;

constexpr int kPort = 6;

class CliPtzTest : public CliProcessTest {
protected:
    void SetUp() override { SetUpWith({}); }
    void SetUpWith(const std::vector<std::string>& sim_options) {
        CliProcessTest::SetUp();
        // Camera 1 a D30 at address 1, 2 a KALATEL with identifier 123, 3 a TC700 at address
        // 1, 4 without a model.
        viewer::CCurentSet set;
        set.LoadDefaults();
        PtzCameraRecord r = viewer::ReadCamRecord(set, 0);
        r.model = 2;
        viewer::WriteCamRecord(set, 0, r);
        r = viewer::ReadCamRecord(set, 1);
        r.model = 3;
        r.kalatelHundreds = 1, r.kalatelTens = 2, r.kalatelUnits = 3;
        viewer::WriteCamRecord(set, 1, r);
        r = viewer::ReadCamRecord(set, 2);
        r.model = 4;
        viewer::WriteCamRecord(set, 2, r);
        ASSERT_TRUE(set.Save());
        std::vector<std::string> args = {"--port", std::to_string(kPort), "--cameras", "0", "--ptz-log", Path("ptz.log")};
        args.insert(args.end(), sim_options.begin(), sim_options.end());
        StartSimWith(args);
    }
    void RestartSim(const std::vector<std::string>& sim_options) {
        ASSERT_EQ(sim_->Stop(), 0);
        sim_.reset();
        SetUpWith(sim_options);
    }
    Outcome Cli(const std::vector<std::string>& words) {
        std::vector<std::string> all = {"--port", std::to_string(kPort), "ptz"};
        all.insert(all.end(), words.begin(), words.end());
        return Finish(Spawn(all));
    }
    std::string Log() { return ReadText(Path("ptz.log")); }
    static PtzCameraRecord Stored(int camera) {
        viewer::CCurentSet set;
        set.Load();
        return viewer::ReadCamRecord(set, camera);
    }
};

TEST_F(CliPtzTest, EachModelsBytesReachThePassThrough) {
    const struct {
        std::vector<std::string> words;
        const char* sent;
    } cases[] = {
        {{"--camera", "1", "goto", "128", "128"}, "81 01 06 02 64 64 0F 0F 09 00 0F 0F 0D 04 FF\n"},
        {{"--camera", "1", "zoom", "255"}, "81 01 04 47 00 03 0F 0C FF\n"},
        {{"--camera", "1", "autofocus", "off"}, "81 01 04 38 03 FF\n81 01 04 48 01 00 00 00 FF\n"},
        {{"--camera", "1", "--model", "g20", "--address", "2", "goto", "128", "128"},
         "82 01 06 02 64 64 00 00 02 08 00 00 01 03 FF\n"},
        {{"--camera", "2", "move", "up", "start"}, "32 35 55 31 32 33 7E\n"},
        {{"--camera", "2", "move", "up", "stop"}, "32 35 75 31 32 33 7E\n"},
        {{"--camera", "2", "move", "right-down", "stop"}, "32 35 72 31 32 33 7E\n32 35 64 31 32 33 7E\n"},
        {{"--camera", "2", "--id", "509", "focus", "minus", "start"}, "30 30 46 35 30 39 7E\n"},
        {{"--camera", "3", "zoom", "in", "start"}, "87 00 00 05 37 70 20 53\n"},
        {{"--camera", "3", "zoom", "in", "stop"}, "87 00 00 05 37 70 00 33\n"},
        {{"--camera", "4", "--model", "philips", "--address", "3", "move", "up", "start"}, "87 00 02 05 37 70 08 3D\n"},
    };
    std::string expected;
    for (const auto& c : cases) {
        const Outcome o = Cli(c.words);
        EXPECT_EQ(o.status, 0) << c.sent << o.out << o.err;
        expected += c.sent;
        EXPECT_EQ(Log(), expected) << c.sent;
    }
    // Positions are stored; the model and address given for one run are not.
    const PtzCameraRecord r = Stored(0);
    EXPECT_EQ(r.model, 2);
    EXPECT_EQ(r.address, 1);
    EXPECT_EQ(r.pan, 128);
    EXPECT_EQ(r.zoom, 255);
    EXPECT_EQ(r.autoFocus, 0);
    EXPECT_EQ(Stored(3).model, 0);
}

TEST_F(CliPtzTest, PresetsAndRefusalsThatSendNothing) {
    Outcome o = Cli({"--camera", "2", "preset", "save", "1", "--name", "Gate"});
    EXPECT_EQ(o.status, 0) << o.err;
    o = Cli({"--camera", "2", "preset", "save", "3", "--name", "Yard"});
    EXPECT_EQ(o.status, 0) << o.err;
    o = Cli({"--camera", "2", "preset", "go", "3"});
    EXPECT_EQ(o.status, 0) << o.err;
    o = Cli({"--camera", "2", "preset", "list"});
    EXPECT_EQ(o.out, "1: Gate\n3: Yard\n");
    const std::string presets = "30 30 51 31 32 33 7E\n30 31 51 31 32 33 7E\n30 31 45 31 32 33 7E\n";
    EXPECT_EQ(Log(), presets);

    const struct {
        std::vector<std::string> words;
        int status;
        const char* said;
    } refused[] = {
        {{"--camera", "4", "move", "up", "start"}, 1, "has no PTZ model"},
        {{"--camera", "2", "preset", "save", "2"}, 2, "needs --name"},
        {{"--camera", "2", "preset", "save", "1", "--name", "Again"}, 2, "in use"},
        {{"--camera", "2", "preset", "go", "2"}, 2, "not set"},
        {{"--camera", "2", "goto", "1", "2"}, 2, "needs a VISCA camera"},
        {{"--camera", "1", "move", "left", "start"}, 2, "VISCA cameras move with goto"},
        {{"--camera", "1", "goto", "256", "0"}, 2, "from 0 to 255"},
        {{"--camera", "2", "--id", "600", "move", "up", "start"}, 2, "--id"},
        {{"--camera", "7", "move", "up", "start"}, 2, "--camera"},
    };
    for (const auto& c : refused) {
        o = Cli(c.words);
        EXPECT_EQ(o.status, c.status) << c.said << "\n" << o.err;
        EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
    }
    EXPECT_EQ(Log(), presets);
}

TEST_F(CliPtzTest, SearchCountsTheAnsweringViscaCameras) {
    const struct {
        std::vector<std::string> sim;
        const char* shown;
    } cases[] = {
        {{}, "Detected cameras: NONE\n"},  // an echoing line is no camera
        {{"--ptz-visca", "3"}, "Detected cameras: 3\n"},
        {{"--ptz-visca", "6", "--ptz-late"}, "Detected cameras: 6\n"},
        {{"--ptz-visca", "0"}, "Detected cameras: NONE\n"},
    };
    for (const auto& c : cases) {
        RestartSim(c.sim);
        const Outcome o = Cli({"--camera", "1", "search"});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.out.find(c.shown), std::string::npos) << o.out;
        EXPECT_EQ(Log(), "88 30 01 FF\n");
    }
    EXPECT_EQ(Cli({"--camera", "2", "search"}).status, 2);  // not a VISCA camera
}

// The one JPEG file in a folder as djpeg reads it.
encoder::RgbPicture ReadOnlyJpeg(const fs::path& folder) {
    encoder::RgbPicture picture;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        FILE* pipe = ::popen(("djpeg -pnm '" + e.path().string() + "'").c_str(), "r");
        if (!pipe) break;
        int w = 0, h = 0, max = 0;
        if (std::fscanf(pipe, "P6 %d %d %d", &w, &h, &max) == 3 && std::fgetc(pipe) != EOF) {
            picture = encoder::RgbPicture(w, h);
            if (std::fread(picture.rgb.data(), 1, picture.rgb.size(), pipe) != picture.rgb.size()) picture = {};
        }
        ::pclose(pipe);
    }
    return picture;
}

// Mean difference per channel from the scene through a view, at the picture's size, over the
// world between the overlays (the clock, the badge, the view's text and the saved file's stamps).
double DifferenceFrom(const encoder::RgbPicture& picture, int camera, const encoder::CameraView& view) {
    const encoder::RgbPicture scene =
        encoder::RenderScene({camera, encoder::Standard::k576, 14 * 3600 + 5 * 60}, picture.width, picture.height, view);
    double sum = 0;
    long count = 0;
    for (int y = picture.height * 26 / 100; y < picture.height * 87 / 100; ++y)
        for (int x = picture.width * 3 / 100; x < picture.width * 75 / 100; ++x)
            for (int k = 0; k < 3; ++k, ++count) sum += std::abs(int(scene.Pixel(x, y)[k]) - int(picture.Pixel(x, y)[k]));
    return sum / double(count);
}

// Where the simulator's log last said a camera (1..6) looks: P T Z and whether it still moves.
struct Logged {
    encoder::CameraView view;
    bool moving = true;
};
Logged LastLogged(const std::string& log, int camera) {
    Logged last;
    const std::string tag = "quorvex-sim: PTZ camera " + std::to_string(camera) + " (";
    for (size_t at = log.find(tag); at != std::string::npos; at = log.find(tag, at + 1)) {
        const size_t colon = log.find("): ", at);
        const std::string line = log.substr(colon + 3, log.find('\n', colon) - colon - 3);
        encoder::CameraView v;
        if (std::sscanf(line.c_str(), "P%d T%d Z%d F%d", &v.pan, &v.tilt, &v.zoom, &v.focus) != 4) continue;
        v.auto_focus = line.find(" auto") != std::string::npos;
        last = {v, line.find("moving") != std::string::npos};
    }
    return last;
}

TEST_F(CliPtzTest, MovedCamerasShowInTheirPictures) {
    // Camera 1 a D30 at address 1, camera 2 a KALATEL 123, as the stored records say.
    RestartSim({"--cameras", "0,1", "--ptz-camera", "0:d30:1", "--ptz-camera", "1:kalatel:123", "--clock",
                "2025-03-09 14:05:00", "--log", Path("sim.log")});
    int round = 0;
    const auto pictures = [&] {
        const fs::path out = fs::path(Path("pictures")) / std::to_string(++round);
        const Outcome o =
            Finish(Spawn({"--port", std::to_string(kPort), "stream", "--count", "1", "--scale", "1", "--out", out.string()}));
        EXPECT_EQ(o.status, 0) << o.err << o.out;
        return std::array<encoder::RgbPicture, 2>{ReadOnlyJpeg(out / "Cam1"), ReadOnlyJpeg(out / "Cam2")};
    };
    const encoder::CameraView home{};
    const auto before = pictures();
    for (int c = 0; c < 2; ++c) ASSERT_EQ(before[c].width, 360) << c;

    // VISCA: straight to the position sent.
    ASSERT_EQ(Cli({"--camera", "1", "goto", "200", "60"}).status, 0);
    ASSERT_EQ(Cli({"--camera", "1", "zoom", "60"}).status, 0);
    const Logged visca = LastLogged(ReadText(Path("sim.log")), 1);
    EXPECT_EQ(visca.view, (encoder::CameraView{200, 60, 60, 0, true}));
    EXPECT_FALSE(visca.moving);

    // KALATEL: turning up from the start until the stop.
    ASSERT_EQ(Cli({"--camera", "2", "move", "up", "start"}).status, 0);
    EXPECT_TRUE(LastLogged(ReadText(Path("sim.log")), 2).moving);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(Cli({"--camera", "2", "move", "up", "stop"}).status, 0);
    const Logged kalatel = LastLogged(ReadText(Path("sim.log")), 2);
    EXPECT_FALSE(kalatel.moving);
    EXPECT_EQ(kalatel.view.pan, 128);
    EXPECT_GT(kalatel.view.tilt, 128 + 10);  // 64 steps a second for at least 0.3 s
    EXPECT_EQ(kalatel.view.zoom, 0);

    // Each picture was the unturned scene and is now the scene through where the camera looks
    // (the codec and the saved file's JPEG leave some difference either way).
    const auto after = pictures();
    const encoder::CameraView now[2] = {visca.view, kalatel.view};
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(after[c].width, 360) << c;
        const double was_home = DifferenceFrom(before[c], c, home), was_moved = DifferenceFrom(before[c], c, now[c]);
        const double is_home = DifferenceFrom(after[c], c, home), is_moved = DifferenceFrom(after[c], c, now[c]);
        EXPECT_GT(was_moved, was_home + 5) << c << ": " << was_home << " vs " << was_moved;
        EXPECT_GT(is_home, is_moved + 5) << c << ": " << is_moved << " vs " << is_home;
    }
}

}  // namespace
}  // namespace quorvex::cli
