// The image-memory panel's and the snapshot window's widgets on the offscreen platform: what a
// preview window draws and sends, the memory bar's pixels, the mode buttons, and the snapshot
// window's copy of a picture and its caption line.
#include <QApplication>
#include <QTest>
#include <cstring>

#include <gtest/gtest.h>

#include "tests/viewer/media/snapshot_host_fake.h"
#include "viewer/media/image_memory_panel.h"
#include "viewer/widgets/skin_art.h"

namespace quorvex::viewer {
namespace {

// QApplication keeps a reference to argc and the argv pointer, so both live in static storage that
// outlasts the suite's single application object.
int argc_ = 1;
char arg0_[] = "snapshot-panel-test";
char* argv_[] = {arg0_, nullptr};

class SnapshotPanelWidgetTest : public ::testing::Test {
protected:
    // One QApplication serves the whole suite. Each test's panel and rig are fixture members, so
    // they are destroyed before TearDownTestSuite deletes the application.
    static void SetUpTestSuite() { app_ = new QApplication(argc_, argv_); }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }
    void SetUp() override {
        // The row callback gives camera 1 NTSC rows and every other camera PAL rows. That is why
        // the NTSC frame is stored for camera 1.
        panel_ = std::make_unique<ImageMemoryPanel>(nullptr, rig_.list, rig_.memory, [](int camera) {
            return camera == 1 ? kPreviewRowsNtsc : kPreviewRowsPal;
        });
        panel_->SetArt(SkinArt::Build(1, SkinPalette{}, 1.0));
        // The click points used below are measured against this size: the mode buttons at x 10 and
        // 52, and the scroll button at width minus 14.
        panel_->resize(600, 100);
        panel_->show();
    }
    // A preview whose pixel (x, row from the top) is (x, row, 7) as BGR.
    static std::vector<uint8_t> Preview(int rows) {
        // The buffer is always kThumbnailBytes long, and bytes past the given rows stay zero. Rows
        // are stored bottom-up as BGR: blue is 7, green is the row from the top, and red is x.
        // After conversion, red and green therefore read back the pixel's position.
        std::vector<uint8_t> frame(kThumbnailBytes, 0);
        for (int row = 0; row < rows; ++row)
            for (int x = 0; x < kPreviewWidth; ++x) {
                // The top row goes last in memory. With rows = 3, row 0 starts at 2 *
                // kPreviewStride and row 2 starts at 0.
                uint8_t* px = frame.data() + size_t(rows - 1 - row) * kPreviewStride + size_t(x) * 3;
                px[0] = 7, px[1] = uint8_t(row), px[2] = uint8_t(x);
            }
        return frame;
    }

    static inline QApplication* app_ = nullptr;
    SnapshotRig rig_;
    std::unique_ptr<ImageMemoryPanel> panel_;
};

TEST_F(SnapshotPanelWidgetTest, PreviewsShowTheirPicturesCroppedAndLabelled) {
    rig_.memory.AddEmptyEntries(3);
    const std::vector<uint8_t> pal = Preview(kPreviewRowsPal), ntsc = Preview(kPreviewRowsNtsc);
    // Entry 0 is camera 0 at scale 0, and entry 1 is camera 1 at scale 2. Entry 2 gets no picture,
    // so it keeps the "Loading..." label.
    rig_.list.StorePreview(0, 0, pal.data(), 0, 100);
    rig_.list.StorePreview(1, 1, ntsc.data(), 2, 200);
    panel_->Refresh();
    struct Case {
        int slot;
        const char* label;
        int rows;  // 0: no picture
    };
    for (const Case& c :
         {Case{0, "Large", kPreviewRowsPal}, Case{1, "Small", kPreviewRowsNtsc}, Case{2, "Loading...", 0}}) {
        SCOPED_TRACE(c.slot);
        PreviewImage* preview = panel_->Preview(c.slot);
        EXPECT_TRUE(preview->isVisible());
        EXPECT_EQ(preview->objectName(), "PREVIEWIMAGE");
        EXPECT_EQ(preview->Label().toStdString(), c.label);
        if (c.rows == 0) {
            // Not loaded: the grey inner rectangle.
            EXPECT_EQ(preview->grab().toImage().pixel(preview->width() / 2, preview->height() / 3) & 0xFFFFFF,
                      0x474747u);
            continue;
        }
        const QImage& picture = preview->Picture();
        // Two columns are cropped from the left. Picture column x comes from frame column x + 2,
        // so column 0 reads red 2 and the last column reads red kPreviewWidth - 1.
        ASSERT_EQ(picture.size(), QSize(kPreviewWidth - 2, c.rows));
        // Checking only the four corners is enough to catch a flipped row order or a shifted crop.
        for (int y : {0, c.rows - 1})
            for (int x : {0, kPreviewWidth - 3}) {
                const QRgb px = picture.pixel(x, y);
                EXPECT_EQ(qRed(px), x + 2);  // columns 2 to 44
                EXPECT_EQ(qGreen(px), y);    // top row first
                EXPECT_EQ(qBlue(px), 7);
            }
    }
    // There are three entries, so the fourth slot has nothing to show and stays hidden.
    EXPECT_FALSE(panel_->Preview(3)->isVisible());
}

TEST_F(SnapshotPanelWidgetTest, ClickingAPreviewSendsItsCommand) {
    rig_.memory.AddEmptyEntries(2);
    panel_->Refresh();
    // Connected and in download mode, the click goes straight to the host as a download of entry
    // 1.
    QTest::mouseClick(panel_->Preview(1), Qt::LeftButton);
    EXPECT_EQ(rig_.host.log, "D1");
    // Offline, a click selects the entry and the window shows it selected.
    rig_.host.connected = false;
    rig_.host.log.clear();
    QTest::mouseClick(panel_->Preview(0), Qt::LeftButton);
    EXPECT_EQ(rig_.host.log, "");
    // Offline, the click only toggles the entry's selection. The look changes only after the panel
    // rereads the list.
    panel_->Refresh();
    EXPECT_EQ(panel_->Preview(0)->CurrentLook(), PreviewImage::kSelected);
}

TEST_F(SnapshotPanelWidgetTest, MemoryBarLinesAndLength) {
    // 32768 of the 65536 units fills 40 of the bar's 80 columns. Column g.left + 39 is the last
    // filled one, and g.left + 40 lies past the fill.
    rig_.memory.AddEntry(0, 32768, 0);  // half the memory: 40 pixels
    panel_->Refresh();
    const QImage image = panel_->grab().toImage();
    const MemoryBarGeometry g;
    const uint32_t expected[4] = {0xFFFFFF, 0xEF0000, 0xEF0000, 0x990000};  // as RGB
    for (int i = 0; i < 4; ++i) {
        // The rows start one pixel above the inset: a white line, two bright red rows, then a dark
        // red one. Alpha is masked off before comparing.
        const int y = g.top + g.inset - 1 + i;
        EXPECT_EQ(image.pixel(g.left, y) & 0xFFFFFF, expected[i]) << i;
        EXPECT_EQ(image.pixel(g.left + 39, y) & 0xFFFFFF, expected[i]) << i;
        EXPECT_NE(image.pixel(g.left + 40, y) & 0xFFFFFF, expected[i]) << i;
    }
}

TEST_F(SnapshotPanelWidgetTest, ModeButtonsAndTips) {
    struct Case {
        QPoint at;  // inside the button
        int command;
        const char* tip;
    };
    const Case cases[] = {
        {{10, 30}, kCmdDownloadMode, "Snapshots downloading and saving mode"},
        {{52, 30}, kCmdDownloadAll, "Download and save all snapshots now."},
        {{10, 64}, kCmdDeleteMode, "Snapshots deleting mode."},
        {{52, 64}, kCmdDeleteAll, "Delete all snapshots now."},
    };
    for (const Case& c : cases) EXPECT_EQ(panel_->ToolTipAt(c.at).toStdString(), c.tip) << c.command;
    // Clicks land on the panel itself, at each button's point, and switch the memory's mode
    // directly.
    QTest::mouseClick(panel_.get(), Qt::LeftButton, Qt::NoModifier, cases[2].at);
    EXPECT_EQ(rig_.memory.Mode(), SnapshotMode::kDelete);
    QTest::mouseClick(panel_.get(), Qt::LeftButton, Qt::NoModifier, cases[0].at);
    EXPECT_EQ(rig_.memory.Mode(), SnapshotMode::kDownload);
}

TEST_F(SnapshotPanelWidgetTest, ScrollButtonsMoveTheView) {
    rig_.memory.AddEmptyEntries(20);
    panel_->Refresh();
    const int shown = panel_->VisibleSlots();
    ASSERT_LT(shown, 20);
    // The forward button moves the view by one page of shown slots, here from 0 to shown. The
    // first preview takes the new id only after Refresh.
    QTest::mouseClick(panel_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(panel_->width() - 14, 56));
    EXPECT_EQ(rig_.memory.FirstVisible(), shown);
    panel_->Refresh();  // the host's answer to a change
    EXPECT_EQ(panel_->Preview(0)->Id(), kCmdFirstEntry + shown);
    QTest::mouseClick(panel_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(ImageMemoryPanel::kColumnWidth + 10, 56));
    EXPECT_EQ(rig_.memory.FirstVisible(), 0);
}

TEST(SnapshotWindowTest, CaptionLine) {
    struct Case {
        int camera, size;
        std::string time;
        const char* line;
    };
    const Case cases[] = {
        {0, 1234, "12:00:01", "Cam1,1234 bytes,time:12:00:01"},
        {5, 0, "", "Cam6,0 bytes,time:"},
        {2, 7, std::string(49, 'x'), nullptr},
        {2, 7, std::string(50, 'x'), "Cam3,7 bytes,time:"},
    };
    for (const Case& c : cases) {
        // A case with no line expects the time appended whole. A 49-character time is kept, while
        // a 50-character one is dropped, leaving "time:" empty.
        const std::string expected = c.line ? c.line : "Cam3,7 bytes,time:" + c.time;
        EXPECT_EQ(SnapshotCaptionLine(c.camera, c.size, c.time), expected);
    }
}

TEST_F(SnapshotPanelWidgetTest, SnapshotWindowCopiesThePicture) {
    SnapshotWindow window(nullptr);
    EXPECT_EQ(window.objectName(), "FOTO");
    EXPECT_EQ(window.windowTitle(), "Snapshot");
    const int w = 5, h = 3;
    const size_t stride = 16;
    std::vector<uint8_t> buffer(stride * h, 0);
    // Only byte 2 of each row is set, which is pixel 0's red. Row r from the top sits at (h - 1 -
    // r) * stride and holds 10 * (r + 1). The stride of 16 leaves one padding byte past the 15
    // used.
    for (int row = 0; row < h; ++row) buffer[size_t(h - 1 - row) * stride + 2] = uint8_t(10 * (row + 1));
    window.ShowPicture(buffer.data(), w, h, stride);
    // Filling the buffer after ShowPicture shows that the window keeps its own copy.
    std::fill(buffer.begin(), buffer.end(), 0xEE);  // the control reuses its buffer
    ASSERT_EQ(window.Picture().size(), QSize(w, h));
    for (int row = 0; row < h; ++row) EXPECT_EQ(qRed(window.Picture().pixel(0, row)), 10 * (row + 1));
    // A rectangle past the buffer is refused, the last picture stays.
    QImage image;
    // A width of 6 needs 18 bytes per row, which is more than the stride of 16. The next
    // rectangle, rows 1 through 3, reaches past the 3 rows.
    CopyBottomUpBgr(buffer.data(), stride, h, QRect(0, 0, 6, h), &image);
    EXPECT_TRUE(image.isNull());
    CopyBottomUpBgr(buffer.data(), stride, h, QRect(0, 1, w, h), &image);
    EXPECT_TRUE(image.isNull());
}

}  // namespace
}  // namespace quorvex::viewer
