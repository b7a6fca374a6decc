// The PTZ panel's spatial window and held controls without widgets: points of the field and
// the positions they stand for, the view's rectangle as the camera zooms, what presses, the
// wheel and "default state" send, and which cameras the pages serve.
#include "viewer/widgets/ptz/ptz_pages.h"

#include <gtest/gtest.h>

#include "tests/viewer/widgets/ptz_hex.h"

namespace quorvex::viewer::ptz {
namespace {

// Tests the spatial field's mapping from window pixels to pan and tilt, the view rectangle it
// draws for a camera's pan, tilt and zoom, the packets that presses, wheel steps and re-centring
// send along with the position they store, and which models each page and text helper serves.
// Camera builds a record with pan and tilt at 128 and zoom 0 unless told otherwise. Sent flattens
// the packets into one string, so an empty result compares as "".
PtzCameraRecord Camera(Model model, int pan = 128, int tilt = 128, int zoom = 0) {
    PtzCameraRecord r;
    r.model = int32_t(model);
    r.pan = pan, r.tilt = tilt, r.zoom = zoom;
    return r;
}

std::string Sent(const Packets& packets) {
    std::string s;
    for (const Packet& p : packets) {
        // The separator goes only between packets, so one packet reads as its plain hex and two
        // read as "a | b".
        if (!s.empty()) s += " | ";
        s += testing::HexText(p);
    }
    return s;
}

TEST(PtzSpatialField, PointsStandForPositions) {
    // With 256 columns and 128 rows, x maps straight to pan, while y is turned over so row 0 is
    // tilt 255 and row 127 is tilt 0; coordinates past either edge clamp to 0 or 255.
    const SpatialField field(256, 128);
    const struct {
        int x, y, pan, tilt;
    } cases[] = {
        {0, 0, 0, 255},       // top left: pan 0, looking up
        {255, 127, 255, 0},   // bottom right
        {128, 64, 128, 126},  // 64 * 255 / 127 = 128.5 down, rounded away
        {-40, 500, 0, 0},     // outside: clamped
        {300, -3, 255, 255},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(field.PanAt(c.x), c.pan) << c.x;
        EXPECT_EQ(field.TiltAt(c.y), c.tilt) << c.y;
    }
    // A field too small to draw still answers.
    EXPECT_EQ(SpatialField(0, 0).PanAt(0), 0);
}

// The cases pin a view of 64 by 48 at zoom 0, divided by a magnification that rises by one for
// every 85 zoom steps: 85 gives 2 and 32 by 24, while 255 gives 4 and 16 by 12. The rectangle is
// centred on (pan, 255 - tilt), so pan 0 with tilt 255 centres it on (0, 0) and puts its corner at
// -16, -12.
TEST(PtzSpatialField, TheViewShrinksAsTheCameraZoomsIn) {
    const SpatialField field(256, 256);  // one pixel per position
    const struct {
        int pan, tilt, zoom;
        FieldRect rect;
    } cases[] = {
        {128, 128, 0, {128 - 32, 127 - 24, 64, 48}},
        {128, 128, 255, {128 - 8, 127 - 6, 16, 12}},   // four times magnified
        {0, 255, 85, {-16, -12, 32, 24}},              // twice, in the top left corner, past the edges
        {255, 0, 0, {255 - 32, 255 - 24, 64, 48}},
    };
    for (const auto& c : cases) {
        const FieldRect r = field.ViewRect(Camera(Model::kEviD30, c.pan, c.tilt, c.zoom));
        EXPECT_NEAR(r.x, c.rect.x, 1e-9) << c.zoom;
        EXPECT_NEAR(r.y, c.rect.y, 1e-9) << c.zoom;
        EXPECT_NEAR(r.width, c.rect.width, 1e-9) << c.zoom;
        EXPECT_NEAR(r.height, c.rect.height, 1e-9) << c.zoom;
    }
}

TEST(PtzSpatialField, PressWheelAndDefaultState) {
    // Each case runs one action on a fresh copy of its camera and checks both the packets and the
    // pan, tilt and zoom left in the copy, so a refused action must leave the record unchanged.
    const SpatialField field(256, 256);
    using Action = Packets (*)(const SpatialField&, PtzCameraRecord&);
    // A press at the point the camera already looks at sends nothing. The wheel moves zoom 16 per
    // step, so +2 from 0 stores 32, -1 from 10 clamps to 0 and +5 from 250 clamps to 255, while -3
    // at 0 sends nothing. Centre stores 128 and 128 with one absolute move, and KALATEL, the TC700
    // and no model send nothing.
    const struct {
        const char* name;
        PtzCameraRecord camera;
        Action action;
        const char* sent;
        int pan, tilt, zoom;  // stored afterwards
    } cases[] = {
        {"press top left", Camera(Model::kEviD30), [](const SpatialField& f, PtzCameraRecord& r) { return f.PressAt(r, 0, 0); },
         "81 01 06 02 64 64 0F 0C 09 00 00 00 0D 02 FF", 0, 255, 0},
        {"press where it looks", Camera(Model::kEviD30, 0, 255),
         [](const SpatialField& f, PtzCameraRecord& r) { return f.PressAt(r, 0, 0); }, "", 0, 255, 0},
        {"wheel in", Camera(Model::kEviD30), [](const SpatialField&, PtzCameraRecord& r) { return SpatialField::Wheel(r, 2); },
         "81 01 04 47 00 00 08 00 FF", 128, 128, 32},
        {"wheel out past 0", Camera(Model::kEviD30, 128, 128, 10),
         [](const SpatialField&, PtzCameraRecord& r) { return SpatialField::Wheel(r, -1); }, "81 01 04 47 00 00 00 00 FF", 128,
         128, 0},
        {"wheel out at 0", Camera(Model::kEviD30), [](const SpatialField&, PtzCameraRecord& r) { return SpatialField::Wheel(r, -3); },
         "", 128, 128, 0},
        {"wheel in at 255", Camera(Model::kEviG20, 128, 128, 250),
         [](const SpatialField&, PtzCameraRecord& r) { return SpatialField::Wheel(r, 5); }, "81 01 04 47 0A 02 05 0D FF", 128,
         128, 255},
        {"default state", Camera(Model::kEviD30, 3, 4),
         [](const SpatialField&, PtzCameraRecord& r) { return SpatialField::Centre(r); },
         "81 01 06 02 64 64 0F 0F 09 00 0F 0F 0D 04 FF", 128, 128, 0},
        {"KALATEL takes no positions", Camera(Model::kKalatel, 3, 4),
         [](const SpatialField&, PtzCameraRecord& r) { return SpatialField::Centre(r); }, "", 3, 4, 0},
        {"no wheel for PHILIPS", Camera(Model::kTc700),
         [](const SpatialField&, PtzCameraRecord& r) { return SpatialField::Wheel(r, 1); }, "", 128, 128, 0},
        {"no model", Camera(Model::kNone), [](const SpatialField& f, PtzCameraRecord& r) { return f.PressAt(r, 0, 0); }, "", 128,
         128, 0},
    };
    for (const auto& c : cases) {
        PtzCameraRecord r = c.camera;
        EXPECT_EQ(Sent(c.action(field, r)), c.sent) << c.name;
        EXPECT_EQ(r.pan, c.pan) << c.name;
        EXPECT_EQ(r.tilt, c.tilt) << c.name;
        EXPECT_EQ(r.zoom, c.zoom) << c.name;
    }
}

TEST(PtzPages, WhichCamerasThePagesServe) {
    // The EVI models get the spatial page, KALATEL and the TC700 get the held controls, and only
    // the TC700 and no model lack auto focus. IdentifierText gives "ID" plus the three KALATEL
    // digits, the address for the other models, and an empty string for no model.
    const struct {
        Model model;
        bool spatial, held, auto_focus;
        const char* id;
    } cases[] = {
        {Model::kNone, false, false, false, ""},
        {Model::kEviG20, true, false, true, "Address 2"},
        {Model::kEviD30, true, false, true, "Address 2"},
        {Model::kKalatel, false, true, true, "ID 509"},
        {Model::kTc700, false, true, false, "Address 2"},
    };
    for (const auto& c : cases) {
        PtzCameraRecord r = Camera(c.model);
        r.address = 2;
        // Both identifiers are set on every record, so each case shows which one IdentifierText
        // picks for its model.
        r.kalatelHundreds = 5, r.kalatelTens = 0, r.kalatelUnits = 9;
        EXPECT_EQ(SpatialField::Usable(c.model), c.spatial) << int(c.model);
        EXPECT_EQ(HeldControlsUsable(c.model), c.held) << int(c.model);
        EXPECT_EQ(HasAutoFocus(c.model), c.auto_focus) << int(c.model);
        EXPECT_EQ(IdentifierText(r), c.id) << int(c.model);
    }
    // PositionText writes the stored pan, tilt and zoom after P, T and Z, separated by spaces.
    EXPECT_EQ(PositionText(Camera(Model::kEviD30, 7, 255, 31)), "P7 T255 Z31");
}

}  // namespace
}  // namespace quorvex::viewer::ptz
