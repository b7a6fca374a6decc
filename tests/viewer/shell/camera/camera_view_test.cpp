// The camera window on the offscreen platform: pictures handed over from another thread and
// drawn with the crops, the background colour, the progress bar, the marks, the buttons and
// the mouse notifications.
#include "viewer/shell/camera/camera_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "control/decoder/wavelet_decoder.h"
#include "tests/control/decoder/encoded_slot.h"
#include "viewer/shell/events/picture_hand_over.h"
#include "viewer/widgets/skin_palette.h"
#include "tests/qt_test_environment.h"

namespace quorvex::viewer {
namespace {

using namespace std::chrono_literals;

// A bottom-up BGR picture whose every pixel differs from its neighbours.
std::vector<uint8_t> PatternPicture(const PictureGeometry& g, int seed) {
    // The rows are bottom-up, as written here. The seed shifts blue and red, so pictures with
    // different seeds can be told apart on screen.
    std::vector<uint8_t> bits(g.Bytes(), 0);
    for (int row = 0; row < g.height; ++row) {
        uint8_t* p = bits.data() + static_cast<size_t>(row) * g.Pitch();
        for (int x = 0; x < g.width; ++x) {
            p[3 * x + 0] = static_cast<uint8_t>(x * 7 + seed);
            p[3 * x + 1] = static_cast<uint8_t>(row * 5 + x);
            p[3 * x + 2] = static_cast<uint8_t>(row * 3 + seed * 11);
        }
    }
    return bits;
}

// Colour of source pixel (x, row from the picture's top) of a bottom-up BGR buffer.
QColor SourcePixel(const std::vector<uint8_t>& bits, const PictureGeometry& g, int x, int top_row) {
    // Picture row 0 is the last row in memory. Bytes are stored blue, green, red, so QColor
    // receives them reversed.
    const uint8_t* p = bits.data() + static_cast<size_t>(g.height - 1 - top_row) * g.Pitch() + 3 * x;
    return QColor(p[2], p[1], p[0]);
}

class CameraViewTest : public testing::Test {
protected:
    static constexpr int kCamera = 2;

    // Every camera starts at level 1. The background, caption and text colours are set to known
    // values so that drawn pixels can be compared exactly. The wait for exposure lets grab() paint
    // a real window.
    void SetUp() override {
        for (auto& level : set_.SCALE_LEVEL) level = 1;
        set_.skinColors.background = RGBColour(kBackground.red(), kBackground.green(), kBackground.blue());
        parent_ = std::make_unique<QWidget>();
        parent_->resize(800, 600);
        view_ = new CameraView(kCamera, set_, state_, parent_.get());
        view_->SetImageRect(QRect(30, 40, 360, 288));
        SkinPalette palette = kSkin2Palette;
        palette.caption = RGBColour(0x30, 0x30, 0x30);
        palette.text = RGBColour(0xE0, 0xE0, 0xE0);
        view_->SetArt(SkinArt::Build(2, palette, 1.0));
        parent_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(parent_.get()));
    }

    // Hands a picture over from a decoder thread, as the picture event does, and lets the
    // window collect and draw it on this (the GUI) thread.
    bool HandOver(PictureHandOver& hand_over, const std::vector<uint8_t>& bits, const PictureGeometry& g,
                  int32_t standard, int level) {
        // The ticket points at the caller's buffer, which must outlive the decoder thread. The
        // thread is joined before this returns.
        PictureTicket ticket{kCamera, bits.data(), level, standard, g.width, g.height};
        bool delivered = false;
        std::thread decoder([&] {
            // Deliver runs on the decoder thread with a 1000 ms limit. Its callback only queues
            // work onto the view's thread, so Collect and ShowHeldPicture run on the GUI thread,
            // as they would in the viewer.
            delivered = hand_over.Deliver(ticket, 1000ms, [&] {
                QMetaObject::invokeMethod(view_, [&] {
                    if (hand_over.Collect()) view_->ShowHeldPicture(hand_over.Latest());
                });
            });
        });
        // The queued call runs only while this thread spins its event loop. Waiting stops once the
        // copy count passes the last one seen or the hand-over has given up, so each call waits
        // for a fresh picture.
        while (!QTest::qWaitFor([&] { return hand_over.Copied() > copied_ || hand_over.GivenUp() > 0; }, 2000)) {
        }
        decoder.join();
        // Remembering the count makes the next HandOver wait for its own copy, not an earlier one.
        copied_ = hand_over.Copied();
        return delivered;
    }

    // Converting to RGB32 lets pixelColor be compared with plain QColor values whatever format
    // grab() returns.
    QImage Shot() { return view_->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    const QColor kBackground{0x12, 0x34, 0x56};
    CCurentSet set_;
    ViewerState state_;
    std::unique_ptr<QWidget> parent_;
    CameraView* view_ = nullptr;
    uint64_t copied_ = 0;
};

TEST_F(CameraViewTest, IdentityAndGeometry) {
    EXPECT_EQ(view_->objectName(), "60");
    EXPECT_EQ(view_->ControlId(), 60);
    EXPECT_EQ(view_->ImageRect(), QRect(30, 40, 360, 288));
    // The window adds 20 pixels above the image and 20 below it: y 40 − 20 = 20 and height 288 +
    // 40 = 328.
    EXPECT_EQ(view_->geometry(), QRect(30, 20, 360, 328));
    EXPECT_EQ(view_->QualitySteps(), 10);
    // Level 1 shows the decrease face, as SizeFaceFor(1) gives.
    EXPECT_EQ(view_->SizeButtonFace(), SizeFace::kDecrease);
}

TEST_F(CameraViewTest, DrawsTheHandedOverPictureWithTheCrops) {
    struct Row {
        int32_t standard;
        int level;
    };
    // The hand-over's buffer holds one level-1 PAL picture. Every level drawn here fits in it.
    PictureHandOver hand_over(360 * 288 * 3);
    for (const Row& r : {Row{kPal, 1}, Row{kNtsc, 1}, Row{kPal, 2}, Row{kNtsc, 3}}) {
        SCOPED_TRACE(testing::Message() << "standard " << r.standard << " level " << r.level);
        const PictureGeometry g = GeometryFor(set_, r.standard, r.level);
        // An image rectangle of the shown size: every drawn pixel is one source pixel.
        view_->SetImageRect(QRect(30, 40, g.ShownWidth(), g.ShownHeight()));
        const std::vector<uint8_t> bits = PatternPicture(g, r.level);
        ASSERT_TRUE(HandOver(hand_over, bits, g, r.standard, r.level));
        const QImage shot = Shot();
        const QRect image = view_->LocalImageRect();
        for (int y = 0; y < g.ShownHeight(); ++y) {
            for (int x = 0; x < g.ShownWidth(); ++x) {
                ASSERT_EQ(shot.pixelColor(image.left() + x, image.top() + y), SourcePixel(bits, g, g.crop.left + x, y))
                    << x << "," << y;
            }
        }
    }
}

// A live picture the simulator's encoder made and the control's decoder decoded, drawn 1:1.
TEST_F(CameraViewTest, DrawsADecodedLivePicture) {
    struct Row {
        encoder::Standard standard;
        int level;
    };
    PictureHandOver hand_over(360 * 288 * 3);
    for (const Row& r : {Row{encoder::Standard::k576, 1}, Row{encoder::Standard::k486, 2}}) {
        const int32_t standard = static_cast<int32_t>(r.standard);
        SCOPED_TRACE(testing::Message() << "standard " << standard << " level " << r.level);
        encoder::FrameParams p;
        p.camera = kCamera;
        p.standard = r.standard;
        p.scale_level = r.level;
        // The encoder makes a slot for this camera, standard and level. The decoder needs the same
        // standard before it decodes one field into a live buffer of the size the viewer uses.
        const std::vector<uint32_t> slot = decoder::testing::EncodedSlot(p, 12 * 3600.0);
        ASSERT_FALSE(slot.empty());
        decoder::WaveletDecoder wavelet;
        wavelet.SetCameraStandard(kCamera, static_cast<uint8_t>(standard));
        wavelet.AttachSlot(slot.data(), static_cast<uint32_t>(slot.size()));
        ASSERT_EQ(wavelet.DecodeField().outcome, decoder::FieldOutcome::kDecoded);
        std::vector<uint8_t> live(360 * 288 * 3, 0);
        ASSERT_EQ(wavelet.WritePicture(live.data(), live.size()), decoder::PictureStatus::kWritten);

        const PictureGeometry g = GeometryFor(set_, standard, r.level);
        // The decoded header must match GeometryFor, or the crops applied by the view would fall
        // on the wrong pixels.
        ASSERT_EQ(wavelet.picture_header().biWidth, g.width);
        ASSERT_EQ(wavelet.picture_header().biHeight, g.height);
        view_->SetImageRect(QRect(30, 40, g.ShownWidth(), g.ShownHeight()));
        ASSERT_TRUE(HandOver(hand_over, live, g, standard, r.level));
        const QImage shot = Shot();
        const QRect image = view_->LocalImageRect();
        int differing = 0;
        for (int y = 0; y < g.ShownHeight(); ++y) {
            for (int x = 0; x < g.ShownWidth(); ++x) {
                // Differing pixels are counted rather than asserted one by one, so a failure
                // reports how many are wrong.
                differing +=
                    shot.pixelColor(image.left() + x, image.top() + y) != SourcePixel(live, g, g.crop.left + x, y);
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

// The image rectangle stays at 360 × 288 while the shown window is 347 × 282. The picture is
// stretched so that its corners meet the rectangle's corners and no background shows through.
TEST_F(CameraViewTest, FillsTheWholeImageRectangleAtTheLevelSize) {
    PictureHandOver hand_over(360 * 288 * 3);
    const PictureGeometry g = GeometryFor(set_, kPal, 1);
    ASSERT_TRUE(HandOver(hand_over, PatternPicture(g, 1), g, kPal, 1));
    const QImage shot = Shot();
    const QRect image = view_->LocalImageRect();
    // Corners of the image rectangle show the corners of the shown window.
    const std::vector<uint8_t> bits = PatternPicture(g, 1);
    EXPECT_EQ(shot.pixelColor(image.topLeft()), SourcePixel(bits, g, g.crop.left, 0));
    EXPECT_EQ(shot.pixelColor(image.bottomRight()),
              SourcePixel(bits, g, g.width - g.crop.right - 1, g.ShownHeight() - 1));
    int background = 0;
    for (int y = image.top(); y <= image.bottom(); ++y) {
        for (int x = image.left(); x <= image.right(); ++x) background += shot.pixelColor(x, y) == kBackground;
    }
    EXPECT_EQ(background, 0);
}

TEST_F(CameraViewTest, ImageIsAllocatedOncePerSizeNotPerPicture) {
    PictureHandOver hand_over(360 * 288 * 3);
    const PictureGeometry g = GeometryFor(set_, kPal, 1);
    ASSERT_TRUE(HandOver(hand_over, PatternPicture(g, 1), g, kPal, 1));
    // The buffer address is read once and compared after each later picture of the same size, so
    // reuse shows as an unchanged pointer.
    const uchar* bits = view_->Picture().constBits();
    for (int frame = 2; frame < 6; ++frame) {
        ASSERT_TRUE(HandOver(hand_over, PatternPicture(g, frame), g, kPal, 1));
        EXPECT_EQ(view_->Picture().constBits(), bits) << frame;
    }
    // The last frame handed over has seed 5, so the drawn pixel proves the reused image was
    // refilled.
    EXPECT_EQ(Shot().pixelColor(view_->LocalImageRect().topLeft()),
              SourcePixel(PatternPicture(g, 5), g, g.crop.left, 0));
}

TEST_F(CameraViewTest, BackgroundColourWithoutAPicture) {
    // Every 7th pixel in each direction is sampled. That is enough to catch any drawn picture,
    // since every pattern pixel differs from the background.
    auto image_is_background = [&] {
        const QImage shot = Shot();
        const QRect image = view_->LocalImageRect();
        for (int y = image.top(); y <= image.bottom(); y += 7) {
            for (int x = image.left(); x <= image.right(); x += 7) {
                if (shot.pixelColor(x, y) != kBackground) return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(image_is_background());
    PictureHandOver hand_over(360 * 288 * 3);
    const PictureGeometry g = GeometryFor(set_, kPal, 1);
    ASSERT_TRUE(HandOver(hand_over, PatternPicture(g, 1), g, kPal, 1));
    EXPECT_FALSE(image_is_background());
    hand_over.Forget();  // a level change forgets the picture
    view_->ShowHeldPicture(hand_over.Latest());
    EXPECT_TRUE(image_is_background());
    // A skin switch changes the record's colour; the window follows at its next paint.
    set_.skinColors.background = 0x474747;
    // The colour is read from the record at paint time, so changing the record alone changes the
    // next Shot.
    EXPECT_EQ(Shot().pixelColor(view_->LocalImageRect().center()), QColor(0x47, 0x47, 0x47));
}

TEST_F(CameraViewTest, RefusesAPictureLargerThanItsBuffer) {
    // A damaged record may ask for level 0 from the live buffer; nothing is read past it.
    const std::vector<uint8_t> live(360 * 288 * 3, 0x80);
    // Level 0 needs more than the live buffer holds, and level 7 has no geometry. Both are
    // refused, and no picture is kept.
    EXPECT_FALSE(view_->ShowPicture(live.data(), live.size(), kPal, 0));
    EXPECT_FALSE(view_->ShowPicture(live.data(), live.size(), kPal, 7));
    EXPECT_FALSE(view_->HasPicture());
}

TEST_F(CameraViewTest, ProgressBar) {
    struct Row {
        int data, maxdata, permille;
    };
    // The permille is data × 1000 / maxdata, truncated and held between 0 and 1000. A zero maximum
    // gives 0, and 1/3 gives 333. The last row must still give 952 although 2,000,000,000 × 1000
    // exceeds the 32-bit range.
    const Row rows[] = {{50, 100, 500},   {100, 100, 1000}, {0, 0, 0},   {7, 0, 0},
                        {150, 100, 1000}, {-5, 100, 0},     {1, 3, 333}, {2000000000, 2100000000, 952}};
    for (const auto& r : rows) {
        view_->SetProgress(r.data, r.maxdata);
        EXPECT_EQ(view_->ProgressPermille(), r.permille) << r.data << "/" << r.maxdata;
    }
    // Drawn: half a bar is text colour on its left half and not on its right.
    view_->SetProgress(1, 2);
    QImage shot = Shot();
    const QColor bar(0xE0, 0xE0, 0xE0);
    // The bar sits at the caption's right. The point 75 pixels in from `right` lies in its left
    // half, and the point 5 pixels in lies in its right half.
    const int right = view_->width() - 5;
    EXPECT_EQ(shot.pixelColor(right - 75, 10), bar);
    EXPECT_NE(shot.pixelColor(right - 5, 10), bar);
    view_->SetProgress(0, 0);
    shot = Shot();
    EXPECT_NE(shot.pixelColor(right - 75, 10), bar);
}

TEST_F(CameraViewTest, AlarmAndMotionMarks) {
    const QRect image = view_->LocalImageRect();
    const QPoint alarm_spot = image.topLeft() + QPoint(4, 4);
    const QPoint motion_spot(image.right() - 9, image.top() + 9);
    EXPECT_EQ(Shot().pixelColor(alarm_spot), kBackground);
    // Input 3 is a valid alarm input and draws the red mark near the image's top-left corner.
    // Input −1 clears it.
    view_->SetAlarmMark(3);
    EXPECT_EQ(view_->AlarmMark(), 3);
    EXPECT_EQ(Shot().pixelColor(alarm_spot), QColor(0xD0, 0x10, 0x10));
    view_->SetAlarmMark(-1);
    EXPECT_EQ(Shot().pixelColor(alarm_spot), kBackground);
    // The rejected input also clears an earlier mark, so AlarmMark reads −1 rather than the last
    // valid input.
    view_->SetAlarmMark(8);  // no such input: no mark
    EXPECT_EQ(view_->AlarmMark(), -1);

    view_->SetMotionMark(true);
    EXPECT_EQ(Shot().pixelColor(motion_spot), QColor(0xFF, 0xC0, 0x00));
    // The mark goes by itself once the reports stop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view_->MotionMark(); }, CameraView::kMotionMarkMs + 1000));
    EXPECT_EQ(Shot().pixelColor(motion_spot), kBackground);
}

// ---- buttons and mouse ----

// A double click as the window system gives it to a widget: the second press comes as a
// press and a double-click event, each press followed by its release.
void DoubleClick(QWidget* w, const QPoint& at) {
    const QPointF local(at);
    const QPointF global(w->mapToGlobal(at));
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent e(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    // The second press arrives before the double-click event. A button that gives the double click
    // a meaning of its own must not also report that press's release as a click.
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}

struct Spies {
    // Each spy records one signal. The notify and command signals carry the control id first and
    // the code second.
    explicit Spies(CameraView* v)
        : notify(v, &CameraView::notify),
          command(v, &CameraView::command),
          cycle(v, &CameraView::cycleChanged),
          record(v, &CameraView::recordToggled),
          properties(v, &CameraView::propertiesRequested) {}
    std::vector<int> NotifyCodes() const {
        std::vector<int> codes;
        for (const auto& args : notify) codes.push_back(args.at(1).toInt());
        return codes;
    }
    std::vector<int> CommandCodes() const {
        std::vector<int> codes;
        for (const auto& args : command) codes.push_back(args.at(1).toInt());
        return codes;
    }
    QSignalSpy notify, command, cycle, record, properties;
};

TEST_F(CameraViewTest, ButtonsActOnReleaseOverThemselves) {
    struct Row {
        const char* what;
        CameraView::Button button;
        bool double_click;
        bool release_elsewhere;
        std::vector<int> notify_codes;
        int cycles, records;
    };
    // For the JPEG button, a double click gives one release notification and then the double-click
    // code. The size and AVI buttons treat the same event sequence as two clicks.
    const Row rows[] = {
        {"size click", CameraView::kSizeButton, false, false, {kCameraSizeReleased}, 0, 0},
        {"JPEG click", CameraView::kJpegButton, false, false, {kCameraJpegReleased}, 0, 0},
        {"JPEG double click",
         CameraView::kJpegButton,
         true,
         false,
         {kCameraJpegReleased, kCameraJpegDoubleClick},
         0,
         0},
        {"JPEG released elsewhere", CameraView::kJpegButton, false, true, {}, 0, 0},
        {"size released elsewhere", CameraView::kSizeButton, false, true, {}, 0, 0},
        {"AVI click", CameraView::kAviButton, false, false, {}, 0, 1},
        {"cycle click", CameraView::kCycleButton, false, false, {}, 1, 0},
        // Only the JPEG button gives a double click a meaning of its own; elsewhere it is two clicks.
        {"size double click", CameraView::kSizeButton, true, false, {kCameraSizeReleased, kCameraSizeReleased}, 0, 0},
        {"AVI double click", CameraView::kAviButton, true, false, {}, 0, 2},
    };
    for (const auto& r : rows) {
        Spies spies(view_);
        const QPoint at = view_->ButtonRect(r.button).center();
        if (r.double_click) {
            DoubleClick(view_, at);
        } else if (r.release_elsewhere) {
            QTest::mousePress(view_, Qt::LeftButton, {}, at);
            // A press shows the button pressed. A release away from it clears the look and emits
            // nothing.
            EXPECT_EQ(view_->ButtonOf(r.button).look(), SkinButton::kLookPressed) << r.what;
            QTest::mouseRelease(view_, Qt::LeftButton, {}, view_->LocalImageRect().center());
            EXPECT_NE(view_->ButtonOf(r.button).look(), SkinButton::kLookPressed) << r.what;
        } else {
            QTest::mouseClick(view_, Qt::LeftButton, {}, at);
        }
        EXPECT_EQ(spies.NotifyCodes(), r.notify_codes) << r.what;
        EXPECT_EQ(spies.cycle.count(), r.cycles) << r.what;
        EXPECT_EQ(spies.record.count(), r.records) << r.what;
        // Every notification carries control id 60, the id of camera 2's window.
        for (const auto& args : spies.notify) EXPECT_EQ(args.at(0).toInt(), 60) << r.what;
        // A release elsewhere is no click on the image either.
        EXPECT_TRUE(spies.CommandCodes().empty() || r.release_elsewhere) << r.what;
    }
}

TEST_F(CameraViewTest, UpdateCycleButtonTogglesTheFlagOutsideWaitingMode) {
    Spies spies(view_);
    const QPoint at = view_->ButtonRect(CameraView::kCycleButton).center();
    // The tooltip offers the opposite of the current state. After a click turns the flag off, it
    // offers to take the camera back into the cycle.
    set_.CAMERA_VIDEO_ACTIVE[kCamera] = 1;
    QTest::mouseClick(view_, Qt::LeftButton, {}, at);
    EXPECT_EQ(set_.CAMERA_VIDEO_ACTIVE[kCamera], 0);
    EXPECT_EQ(view_->ToolTipAt(at), "Take camera into the update cycle");
    QTest::mouseClick(view_, Qt::LeftButton, {}, at);
    EXPECT_EQ(set_.CAMERA_VIDEO_ACTIVE[kCamera], 1);
    EXPECT_EQ(view_->ToolTipAt(at), "Leave camera out of the update cycle");
    ASSERT_EQ(spies.cycle.count(), 2);
    EXPECT_EQ(spies.cycle.at(0).at(0).toInt(), kCamera);
    // In waiting mode a click neither changes the flag nor emits cycleChanged.
    state_.waitingMode.store(1);
    QTest::mouseClick(view_, Qt::LeftButton, {}, at);
    EXPECT_EQ(set_.CAMERA_VIDEO_ACTIVE[kCamera], 1);
    EXPECT_EQ(spies.cycle.count(), 2);
}

TEST_F(CameraViewTest, FacesAndToolTipsFollowTheState) {
    struct Row {
        CameraView::Button button;
        const char* before;
        const char* after;
    };
    const Row rows[] = {
        {CameraView::kSizeButton, "Decrease window size", "Increase window size"},
        {CameraView::kAviButton, "Start save as  AVI file", "Stop writing AVI file"},
    };
    auto tip = [&](CameraView::Button b) { return view_->ToolTipAt(view_->ButtonRect(b).center()); };
    for (const auto& r : rows) EXPECT_EQ(tip(r.button), r.before);
    view_->SetSizeFace(SizeFace::kIncrease);
    view_->SetRecording(true);
    for (const auto& r : rows) EXPECT_EQ(tip(r.button), r.after);
    // The size button shows face 1 after SetSizeFace(kIncrease), and the AVI button shows face 2
    // while recording.
    for (const auto& r : rows) EXPECT_EQ(view_->ButtonOf(r.button).face(), 2 - (r.button == CameraView::kSizeButton));
    // Continuous JPEG saving shows the button pressed.
    EXPECT_NE(view_->ButtonOf(CameraView::kJpegButton).look(), SkinButton::kLookPressed);
    view_->SetJpegLook(JpegButtonLook::kPressed);
    EXPECT_EQ(view_->ButtonOf(CameraView::kJpegButton).look(), SkinButton::kLookPressed);
    view_->SetJpegLook(JpegButtonLook::kNormal);
    EXPECT_NE(view_->ButtonOf(CameraView::kJpegButton).look(), SkinButton::kLookPressed);
    EXPECT_EQ(tip(CameraView::kJpegButton), "Save picture as JPEG file (double click: save every picture)");

    // Changed in the record elsewhere (the properties sheet, a loaded record): taken over on request.
    set_.CAMERA_VIDEO_ACTIVE[kCamera] = 1;
    set_.SAVEJPGENABLE[kCamera] = 1;
    // RefreshFaces reads the cycle flag and the JPEG flag from the record. An active camera shows
    // cycle face 2 and an inactive one face 1.
    view_->RefreshFaces();
    EXPECT_EQ(view_->ButtonOf(CameraView::kCycleButton).face(), 2);
    EXPECT_EQ(view_->ButtonOf(CameraView::kJpegButton).look(), SkinButton::kLookPressed);
    set_.CAMERA_VIDEO_ACTIVE[kCamera] = 0;
    view_->RefreshFaces();
    EXPECT_EQ(view_->ButtonOf(CameraView::kCycleButton).face(), 1);
}

TEST_F(CameraViewTest, QualityBarChoosesTheIndexOfTheCamerasLevel) {
    QSignalSpy changed(view_, &CameraView::qualityChanged);
    ASSERT_EQ(view_->QualitySteps(), 10);
    ASSERT_FALSE(view_->QualityRect().isEmpty());
    EXPECT_EQ(view_->ToolTipAt(view_->QualityRect().center()), "Picture quality");
    // The camera is at level 1, so a click writes row 1 of P_BL_SK_MASK_ARR only. The value in row
    // 2 shows that the row is chosen by the camera's level.
    set_.P_BL_SK_MASK_ARR[1][kCamera] = 6;
    set_.P_BL_SK_MASK_ARR[2][kCamera] = 4;
    QTest::mouseClick(view_, Qt::LeftButton, {}, view_->QualityStepRect(3).center());
    EXPECT_EQ(set_.P_BL_SK_MASK_ARR[1][kCamera], 3);
    EXPECT_EQ(set_.P_BL_SK_MASK_ARR[2][kCamera], 4) << "another level's index stays";
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), kCamera);
    QTest::mouseClick(view_, Qt::LeftButton, {}, view_->QualityStepRect(3).center());
    EXPECT_EQ(changed.count(), 1) << "the same step again changes nothing";
    // Drawn: steps up to the index lit, the rest not.
    const QImage shot = Shot();
    // Steps 0 to 3 are lit in the text colour, 0xE0E0E0, and step 4 is not.
    EXPECT_EQ(shot.pixelColor(view_->QualityStepRect(3).center()), QColor(0xE0, 0xE0, 0xE0));
    EXPECT_NE(shot.pixelColor(view_->QualityStepRect(4).center()), QColor(0xE0, 0xE0, 0xE0));

    // A damaged index is mended by a click.
    set_.P_BL_SK_MASK_ARR[1][kCamera] = 200;
    QTest::mouseClick(view_, Qt::LeftButton, {}, view_->QualityStepRect(2).center());
    EXPECT_EQ(set_.P_BL_SK_MASK_ARR[1][kCamera], 2);
    EXPECT_EQ(changed.count(), 2);

    // A level without a quality index (4, 5) takes no clicks; no steps, no bar.
    const QPoint step5 = view_->QualityStepRect(5).center();
    set_.SCALE_LEVEL[kCamera] = 4;
    QTest::mouseClick(view_, Qt::LeftButton, {}, step5);
    EXPECT_EQ(changed.count(), 2);
    // With no steps, the bar has no rectangle and gives no tooltip.
    view_->SetQualitySteps(0);
    EXPECT_TRUE(view_->QualityRect().isEmpty());
    EXPECT_EQ(view_->ToolTipAt(step5), "");
}

TEST_F(CameraViewTest, ImageClicksEnterLeaveAndRightClick) {
    Spies spies(view_);
    const QRect image = view_->LocalImageRect();
    QTest::mouseMove(view_, image.center());
    QTest::mouseClick(view_, Qt::LeftButton, {}, image.center());
    // Moving onto the caption bar leaves the image, and moving back in enters it again. The Leave
    // event ends the sequence with a second left.
    QTest::mouseMove(view_, QPoint(image.center().x(), 5));  // onto the caption bar
    QTest::mouseMove(view_, image.center());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view_, &leave);
    EXPECT_EQ(spies.CommandCodes(), (std::vector<int>{kCameraImageEntered, kCameraImageClicked, kCameraImageLeft,
                                                      kCameraImageEntered, kCameraImageLeft}));
    QTest::mouseClick(view_, Qt::RightButton, {}, QPoint(10, 50));
    ASSERT_EQ(spies.properties.count(), 1);
    EXPECT_EQ(spies.properties.at(0).at(0).toInt(), kCamera);
    // The properties request carries the camera number and the click point in the parent's
    // coordinates, where a menu would be placed. A right click gives no notification.
    EXPECT_EQ(spies.properties.at(0).at(1).toPoint(), view_->mapToParent(QPoint(10, 50)));
    EXPECT_TRUE(spies.NotifyCodes().empty());
}

TEST_F(CameraViewTest, FreeLayoutDragsAndSizesTheWindow) {
    const QPoint caption(100, 10);
    {
        Spies spies(view_);
        QTest::mousePress(view_, Qt::LeftButton, {}, caption);
        QTest::mouseMove(view_, caption + QPoint(20, 20));
        QTest::mouseRelease(view_, Qt::LeftButton, {}, caption + QPoint(20, 20));
        // Until SetMovable(true), dragging the caption neither moves the window nor notifies.
        EXPECT_EQ(view_->ImageRect(), QRect(30, 40, 360, 288)) << "sticking layout: the window stays";
        EXPECT_TRUE(spies.NotifyCodes().empty());
    }
    view_->SetMovable(true);
    {
        Spies spies(view_);
        QTest::mousePress(view_, Qt::LeftButton, {}, caption);
        QTest::mouseMove(view_, caption + QPoint(15, 25));
        QTest::mouseRelease(view_, Qt::LeftButton, {}, caption + QPoint(15, 25));
        // The drag of (15, 25) moves the image from (30, 40) to (45, 65). The notifications start
        // with kCameraMoving and end with kCameraMoveSizeEnded.
        EXPECT_EQ(view_->ImageRect(), QRect(45, 65, 360, 288));
        const std::vector<int> codes = spies.NotifyCodes();
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.front(), kCameraMoving);
        EXPECT_EQ(codes.back(), kCameraMoveSizeEnded);
    }
    {
        Spies spies(view_);
        // The grip is 3 pixels inside the bottom-right corner. Dragging it by (−180, −144) halves
        // the 360 × 288 image to 180 × 144 and keeps its top-left corner.
        const QPoint grip(view_->width() - 3, view_->height() - 3);
        QTest::mousePress(view_, Qt::LeftButton, {}, grip);
        QTest::mouseMove(view_, grip + QPoint(-180, -144));
        QTest::mouseRelease(view_, Qt::LeftButton, {}, grip + QPoint(-180, -144));
        EXPECT_EQ(view_->ImageRect(), QRect(45, 65, 180, 144));
        const std::vector<int> codes = spies.NotifyCodes();
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.front(), kCameraResizing);
        EXPECT_EQ(codes.back(), kCameraMoveSizeEnded);
    }
}

}  // namespace
}  // namespace quorvex::viewer
