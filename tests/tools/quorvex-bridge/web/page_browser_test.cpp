// The bridge's web page in a real browser: headless Chromium loads it from quorvex-bridge
// against quorvex-sim, and the test looks at what the browser shows (its screenshot and DOM).
// QUORVEX_BRIDGE_SHOTS=DIR keeps the screenshots there, to look at them.
#include <QColor>
#include <QImage>
#include <cmath>
#include <set>

#include "tests/tools/quorvex-bridge/bridge_process.h"
#include "tests/tools/quorvex-bridge/web/headless_browser.h"

namespace quorvex::bridge::test {
namespace {

using nlohmann::json;

constexpr const char* kToken = "page-token-42";
// Cam1 PAL, Cam2 NTSC, Cam3 PAL, Cam4 nothing connected, Cam5 and Cam6 absent; a modest
// field rate keeps the machine free for the browser.
const std::vector<std::string> kSim = {"--unpaced", "--field-rate", "12", "--cameras", "0,1:ntsc,2,3:none"};

struct Shown {
    int camera, width, height;
    const char* standard;
} const kShown[] = {{1, 360, 288, "PAL"}, {2, 360, 243, "NTSC"}, {3, 360, 288, "PAL"}};

// A region shows a picture when it has colour and detail: the page's own surfaces (the
// placeholder's stripes, a broken-image icon, grey text) give a handful of grey shades.
struct RegionLook {
    int colours = 0;         // distinct colours at 4 bits a channel
    double luma_spread = 0;  // standard deviation of luminance
};

RegionLook Look(const QImage& image, int x0, int y0, int width, int height) {
    std::set<int> colours;
    double sum = 0, squares = 0;
    int count = 0;
    for (int y = y0; y < y0 + height && y < image.height(); ++y)
        for (int x = x0; x < x0 + width && x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            colours.insert((qRed(p) >> 4) << 8 | (qGreen(p) >> 4) << 4 | (qBlue(p) >> 4));
            const double luma = 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
            sum += luma;
            squares += luma * luma;
            ++count;
        }
    RegionLook look;
    look.colours = int(colours.size());
    if (count > 0) look.luma_spread = std::sqrt(std::max(0.0, squares / count - (sum / count) * (sum / count)));
    return look;
}

// The screenshot shows a picture where the card's image is.
void ExpectPicture(const QImage& shot, const json& card) {
    const RegionLook look = Look(shot, int(card["x"].get<double>()), int(card["y"].get<double>()),
                                 int(card["width"].get<double>()), int(card["height"].get<double>()));
    EXPECT_GE(look.colours, 100) << card.dump();
    EXPECT_GE(look.luma_spread, 20.0) << card.dump();
}

class PageBrowserTest : public BridgeSimTest {
protected:
    void StartAll(std::vector<std::string> sim_extra = {}, std::vector<std::string> bridge_args = {}) {
        std::vector<std::string> sim = kSim;
        sim.insert(sim.end(), sim_extra.begin(), sim_extra.end());
        StartSim(sim);
        StartBridge(bridge_args);
        ASSERT_TRUE(WaitForLinkUp()) << Log();
    }

    void OpenPage(int width, int height, bool phone = false) {
        std::string error;
        browser_ = HeadlessBrowser::Start("chromium", Path("chromium-profile"), width, height, &error);
        ASSERT_NE(browser_, nullptr) << error;
        ASSERT_TRUE(browser_->Open(Url("/"), phone)) << browser_->LastError();
        ASSERT_TRUE(browser_->WaitFor("document.readyState === 'complete'", 15000)) << browser_->LastError();
    }

    // Every shown camera's picture decoded by the browser.
    bool WaitForPictures(int timeout_ms) {
        return browser_->WaitFor(
            "[1,2,3].every(n => { const i = document.querySelector('#camera-' + n + ' img');"
            " return i && i.complete && i.naturalWidth > 0; })",
            timeout_ms);
    }

    // Per camera card: where its picture is, the picture's own size and the caption.
    json Cards() {
        return browser_->Evaluate(
            "[...document.querySelectorAll('#cameras .cam')].map(c => { const i = c.querySelector('img');"
            " const r = i.getBoundingClientRect();"
            " return {camera: +c.dataset.camera, x: r.x, y: r.y, width: r.width, height: r.height,"
            " natural: [i.naturalWidth, i.naturalHeight], caption: c.querySelector('figcaption').innerText,"
            " card: c.getBoundingClientRect().toJSON()}; })");
    }

    void Keep(const QImage& shot, const std::string& name) {
        if (const char* dir = std::getenv("QUORVEX_BRIDGE_SHOTS"); dir != nullptr && *dir != '\0') {
            fs::create_directories(dir);
            shot.save(QString::fromStdString((fs::path(dir) / name).string()), "PNG");
        }
    }

    std::string Text(const std::string& selector) {
        const json t = browser_->Evaluate("document.querySelector('" + selector + "').innerText");
        return t.is_string() ? t.get<std::string>() : std::string();
    }

    std::unique_ptr<HeadlessBrowser> browser_;
};

TEST_F(PageBrowserTest, EveryCameraLiveAtItsPictureSize) {
    StartAll();
    OpenPage(1280, 1000);
    ASSERT_TRUE(WaitForPictures(30000)) << browser_->LastError();
    // Refreshed status has a picture rate for every camera by now.
    ASSERT_TRUE(browser_->WaitFor("[...document.querySelectorAll('.cam .fps')].every(f => /[1-9]/.test(f.textContent))",
                                  15000));
    const json cards = Cards();
    const QImage shot = browser_->Screenshot();
    ASSERT_FALSE(shot.isNull()) << browser_->LastError();
    Keep(shot, "bridge-page.png");

    ASSERT_EQ(cards.size(), std::size(kShown)) << cards.dump();
    for (size_t i = 0; i < std::size(kShown); ++i) {
        const Shown& want = kShown[i];
        const json& card = cards[i];
        SCOPED_TRACE(card.dump());
        EXPECT_EQ(card["camera"], want.camera);
        EXPECT_EQ(card["width"], want.width);
        EXPECT_EQ(card["height"], want.height);
        EXPECT_EQ(card["natural"], json::array({want.width, want.height}));
        const std::string caption = card["caption"];
        EXPECT_TRUE(std::regex_search(caption, std::regex("^Camera " + std::to_string(want.camera) + "\\b")))
            << caption;
        EXPECT_NE(caption.find(want.standard), std::string::npos) << caption;
        EXPECT_TRUE(std::regex_search(caption, std::regex("[0-9]+\\.[0-9] fps"))) << caption;

        // The screenshot has the camera's picture where its image is.
        ExpectPicture(shot, card);
    }
    // The page's own surface beside the pictures is what the picture check tells apart.
    const RegionLook header = Look(shot, 0, 0, 1280, 40);
    EXPECT_LT(header.colours, 100);

    EXPECT_EQ(Text("#absent"), "Not connected: camera 4, 5, 6");
    EXPECT_EQ(Text("#link-text"), "Link up · 115200 baud");
    EXPECT_EQ(Text("#memory"), "0 of 89 stored");
}

TEST_F(PageBrowserTest, SixCamerasAllLiveWithinTheBrowsersConnections) {
    // A browser opens six connections to a host: six streams would leave the events and the
    // status none.
    StartSim({"--unpaced", "--field-rate", "24", "--sensor-period", "1500"});
    StartBridge();
    ASSERT_TRUE(WaitForLinkUp()) << Log();
    OpenPage(1280, 1000);
    ASSERT_TRUE(browser_->WaitFor("[1,2,3,4,5,6].every(n => { const i = document.querySelector('#camera-' + n + ' img');"
                                  " return i && i.complete && i.naturalWidth === 360; })",
                                  30000))
        << Cards().dump();
    const json cards = Cards();
    const QImage shot = browser_->Screenshot();
    ASSERT_EQ(cards.size(), 6u);
    for (const json& card : cards) ExpectPicture(shot, card);
    Keep(shot, "bridge-page-six.png");
    EXPECT_NE(Http(http_port_, "GET", "/metrics").body.find("quorvex_http_clients{kind=\"stream\"} 4\n"),
              std::string::npos);

    // Camera 6 gets picture after picture, and the events get through beside the pictures.
    const json first = browser_->Evaluate("document.querySelector('#camera-6 img').src");
    EXPECT_TRUE(browser_->WaitFor("document.querySelector('#camera-6 img').src !== " + first.dump(), 10000));
    EXPECT_TRUE(browser_->WaitFor("document.getElementById('log').innerText.includes('Sensor')", 15000));
}

TEST_F(PageBrowserTest, PictureSizeFollowsTheCamerasScale) {
    std::ofstream(Path("token")) << kToken << "\n";
    StartAll({}, {"--token-file", Path("token")});
    OpenPage(1280, 1000);
    ASSERT_TRUE(WaitForPictures(30000)) << browser_->LastError();
    const HttpAnswer a = Http(http_port_, "POST", "/cameras/2/scale",
                              "Authorization: Bearer " + std::string(kToken) + "\r\n", "{\"level\":2}");
    ASSERT_EQ(a.status, 200) << a.body;
    // The NTSC camera at level 2: 180 x 122, the picture and its frame on the page alike.
    EXPECT_TRUE(
        browser_->WaitFor("(() => { const i = document.querySelector('#camera-2 img');"
                          " const r = i.getBoundingClientRect();"
                          " return i.naturalWidth === 180 && i.naturalHeight === 122 &&"
                          " r.width === 180 && r.height === 122; })()",
                          20000))
        << Cards().dump();
    EXPECT_EQ(Text("#camera-2 .size"), "180×122");
    EXPECT_EQ(Text("#camera-1 .size"), "360×288");
}

TEST_F(PageBrowserTest, PicturesResumeWhenTheLinkComesBack) {
    StartAll();
    OpenPage(1280, 1000);
    ASSERT_TRUE(WaitForPictures(30000)) << browser_->LastError();
    const auto region = [&] {
        const json card = Cards()[0];
        return browser_->Screenshot().copy(int(card["x"].get<double>()), int(card["y"].get<double>()), 360, 288);
    };

    ASSERT_EQ(sim_->Stop(), 0);
    EXPECT_TRUE(browser_->WaitFor("document.getElementById('link').dataset.state === 'down'", 20000)) << Log();
    EXPECT_EQ(Text("#camera-1 .veil"), "Link down: the picture resumes with the link");
    EXPECT_NE(Text("#log").find("Link down"), std::string::npos);

    StartSim(kSim);
    EXPECT_TRUE(browser_->WaitFor("document.getElementById('link').dataset.state === 'up'", 30000)) << Log();
    EXPECT_TRUE(
        browser_->WaitFor("getComputedStyle(document.querySelector('#camera-1 .veil')).display === 'none'", 5000));
    // The same stream goes on: the picture changes again (its clock and scene move on).
    const QImage back = region();
    bool moved = false;
    for (int i = 0; i < 100 && !moved; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        moved = region() != back;
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(browser_->Evaluate("document.querySelector('#camera-1 img').src.includes('retry')"), json(false));
}

TEST_F(PageBrowserTest, PageComesBackWithARestartedBridge) {
    StartAll();
    OpenPage(1280, 1000);
    ASSERT_TRUE(WaitForPictures(30000)) << browser_->LastError();
    ASSERT_EQ(StopBridge(), 0);
    EXPECT_TRUE(browser_->WaitFor("document.getElementById('link').dataset.state === 'unreachable'", 15000));

    // The same address again: the page finds its events, status and streams there by itself.
    bridge_pid_ = SpawnProgram(
        {QUORVEX_BRIDGE, "--port", std::to_string(kPort), "--listen", "127.0.0.1:" + std::to_string(http_port_)},
        "/dev/null", Path("bridge.err"));
    ASSERT_TRUE(WaitForLog(std::regex("msg=listening"), 10000)) << Log();
    EXPECT_TRUE(browser_->WaitFor("document.getElementById('link').dataset.state === 'up'", 30000)) << Log();
    EXPECT_TRUE(
        browser_->WaitFor("[1,2,3].every(n => { const i = document.querySelector('#camera-' + n + ' img');"
                          " return i.src.includes('retry') && i.complete && i.naturalWidth > 0; })",
                          30000))
        << Cards().dump();
    // One stream per camera: the ones the bridge ended are not open twice.
    EXPECT_NE(Http(http_port_, "GET", "/metrics").body.find("quorvex_http_clients{kind=\"stream\"} 3\n"),
              std::string::npos);
}

TEST_F(PageBrowserTest, PhoneShowsOneCameraPerRow) {
    StartAll();
    constexpr int kWidth = 390;
    OpenPage(kWidth, 844, true);
    ASSERT_TRUE(WaitForPictures(30000)) << browser_->LastError();
    const json cards = Cards();
    ASSERT_EQ(cards.size(), std::size(kShown)) << cards.dump();
    double bottom = 0;
    for (const json& card : cards) {
        SCOPED_TRACE(card.dump());
        const json& box = card["card"];
        EXPECT_EQ(box["x"], cards[0]["card"]["x"]);
        EXPECT_GE(box["width"].get<double>(), kWidth - 40);
        EXPECT_LE(box["x"].get<double>() + box["width"].get<double>(), kWidth);
        EXPECT_GE(box["y"].get<double>(), bottom);
        bottom = box["y"].get<double>() + box["height"].get<double>();
        // The picture keeps its shape at the screen's width.
        const double ratio = card["width"].get<double>() / card["height"].get<double>();
        EXPECT_NEAR(ratio, double(card["natural"][0]) / double(card["natural"][1]), 0.02);
    }
    EXPECT_LE(browser_->Evaluate("document.documentElement.scrollWidth").get<int>(), kWidth);
    const QImage shot = browser_->Screenshot();
    ASSERT_FALSE(shot.isNull()) << browser_->LastError();
    Keep(shot, "bridge-page-phone.png");
}

TEST_F(PageBrowserTest, SensorAlarmFromTheUnitAppearsOnThePage) {
    // Sensor 3 active with a low normal level and camera 2 named for it; its input leaves the
    // normal level 9 s after the simulator starts, for 2 s.
    StartAll({"--sensor-period", "0", "--alarm-at-ms", "9000:3", "--sensor-rules",
              "04000000020000000000000000000000000000000000"});
    OpenPage(1280, 1000);
    ASSERT_TRUE(browser_->WaitFor("document.querySelector('[data-sensor=\"3\"]').classList.contains('alarm')", 25000))
        << Log();
    const std::string dom = browser_->Dom();
    Keep(browser_->Screenshot(), "bridge-page-alarm.png");
    EXPECT_TRUE(
        std::regex_search(dom, std::regex("<li class=\"chip alarm\" title=\"Sensor 3: alarm\" data-sensor=\"3\">")))
        << dom;
    EXPECT_TRUE(std::regex_search(dom, std::regex("<time>[0-9:]+</time><span>Sensor 3 alarm</span>"))) << dom;
    EXPECT_NE(dom.find("<span id=\"alarm-text\">Alarm · sensor 3</span>"), std::string::npos);
    EXPECT_EQ(browser_->Evaluate("document.getElementById('alarm-banner').hidden"), json(false));
    // Only sensor 3.
    EXPECT_EQ(browser_->Evaluate("document.querySelectorAll('.chip.alarm').length"), json(1));

    // The alarm ends by itself; the camera it names saw motion meanwhile.
    EXPECT_TRUE(
        browser_->WaitFor("document.getElementById('log').innerText.includes('Sensor 3 back to normal')", 15000));
    EXPECT_EQ(browser_->Evaluate("document.getElementById('alarm-banner').hidden"), json(true));
    EXPECT_TRUE(browser_->WaitFor("document.getElementById('log').innerText.includes('Camera 2 motion')", 15000));
}

TEST_F(PageBrowserTest, RelaySwitchAsksForTheTokenOnce) {
    std::ofstream(Path("token")) << kToken << "\n";
    StartAll({}, {"--token-file", Path("token")});
    OpenPage(1280, 1000);
    ASSERT_TRUE(browser_->WaitFor("document.querySelectorAll('.switch').length === 4", 10000));
    const auto click = [&](int relay) {
        browser_->Evaluate("document.querySelector('[data-relay=\"" + std::to_string(relay) + "\"]').click()");
    };
    const std::string dialog_open = "document.getElementById('token-dialog').open";
    const auto answer = [&](const std::string& token, const char* button) {
        browser_->Evaluate("document.getElementById('token-input').value = '" + token +
                           "'; document.querySelector('#token-dialog button[value=\"" + button + "\"]').click()");
    };
    const auto relay_on = [&](int relay) { return Status()["relays"][relay - 1]["on"].get<bool>(); };
    // The switch shows the state and its request is done (the relay event may come first).
    const auto shows = [](int relay, bool on) {
        const std::string button = "document.querySelector('[data-relay=\"" + std::to_string(relay) + "\"]')";
        return "(" + button + ".getAttribute('aria-checked') === '" + (on ? "true" : "false") + "' && !" + button +
               ".disabled)";
    };

    // First switch: the page asks, then switches.
    click(2);
    ASSERT_TRUE(browser_->WaitFor(dialog_open, 5000));
    answer(kToken, "ok");
    EXPECT_TRUE(browser_->WaitFor(shows(2, true), 10000));
    EXPECT_TRUE(relay_on(2));

    // The token is kept for the session: no question the second time.
    click(2);
    EXPECT_TRUE(browser_->WaitFor(shows(2, false), 10000));
    EXPECT_EQ(browser_->Evaluate(dialog_open), json(false));
    EXPECT_FALSE(relay_on(2));

    // A token the bridge refuses (changed meanwhile) is asked for again; cancelling switches nothing.
    browser_->Evaluate("sessionStorage.setItem('quorvex-bridge-token', 'stale')");
    click(1);
    ASSERT_TRUE(browser_->WaitFor(dialog_open, 10000)) << Text("#relay-note");
    EXPECT_EQ(Text("#token-reason"), "The bridge did not accept that token. Try again.");
    answer("", "cancel");
    EXPECT_TRUE(browser_->WaitFor("!" + dialog_open, 5000));
    EXPECT_FALSE(relay_on(1));
    EXPECT_EQ(browser_->Evaluate("sessionStorage.getItem('quorvex-bridge-token')"), json());

    // A relay switched elsewhere shows on the page through the event stream.
    ASSERT_EQ(
        Http(http_port_, "POST", "/relays/4", "Authorization: Bearer " + std::string(kToken) + "\r\n", "{\"on\":true}")
            .status,
        200);
    EXPECT_TRUE(browser_->WaitFor(shows(4, true), 10000));
}

TEST_F(PageBrowserTest, RelaySwitchingOffWithoutATokenFileIsExplained) {
    StartAll();
    OpenPage(1280, 1000);
    ASSERT_TRUE(browser_->WaitFor("document.querySelectorAll('.switch').length === 4", 10000));
    browser_->Evaluate("document.querySelector('[data-relay=\"3\"]').click()");
    ASSERT_TRUE(browser_->WaitFor("document.getElementById('token-dialog').open", 5000));
    browser_->Evaluate(
        "document.getElementById('token-input').value = 'anything';"
        " document.querySelector('#token-dialog button[value=\"ok\"]').click()");
    EXPECT_TRUE(
        browser_->WaitFor("document.getElementById('relay-note').textContent.includes('no token file')", 10000));
    EXPECT_EQ(Text("#relay-note"), "Relay 3 not switched: relay switching is off (the bridge has no token file).");
    EXPECT_FALSE(Status()["relays"][2]["on"].get<bool>());
}

}  // namespace
}  // namespace quorvex::bridge::test
