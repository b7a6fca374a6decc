// The skin button's state: looks under sequences of mouse calls, the lock after a face change,
// tool tips that follow the face and the enabled state, pictures per face.
#include "viewer/widgets/skin_button.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quorvex::viewer {
namespace {

// Carries the picture id, so PictureOf can tell which strip a button holds.
struct FakePicture : SkinPicture {
    explicit FakePicture(int id) : id(id) {}
    int id;
};

// The text lookup handed to the button under test. Any id not listed gives an empty string.
const char* Texts(int id) {
    switch (id) {
        case 10: return "Start";
        case 20: return "Stop";
        case 30: return "A very long text";
        default: return "";
    }
}

// An owner window and its tool-tip window in one: counts repaints, keeps the tools.
struct FakeOwner : ISkinButtonOwner, ISkinToolTips {
    // Records each load in order, so tests can check which pictures were asked for.
    SkinBitmap LoadSkinBitmap(int id) override {
        loads.push_back(id);
        return std::make_shared<FakePicture>(id);
    }
    // Every repaint request must be for the fixture's rectangle, whose left edge is 5. now selects
    // an immediate repaint over a deferred one.
    void InvalidateButtonRect(const win::RECT& r, bool now) override {
        EXPECT_EQ(r.left, 5);
        (now ? updates : invalidations)++;
    }
    // A tool must be deleted before it is added again. Its rectangle must be the button's, whose
    // right edge is 25.
    void AddTool(int id, const std::string& text, const win::RECT& r) override {
        EXPECT_EQ(tools.count(id), 0u) << "tool added twice";
        EXPECT_EQ(r.right, 25);
        tools[id] = text;
    }
    void DeleteTool(int id) override { tools.erase(id); }

    std::vector<int> loads;
    int invalidations = 0;  // repaint whenever
    int updates = 0;        // repaint at once
    std::map<int, std::string> tools;
};

class SkinButtonTest : public ::testing::Test {
protected:
    // The rectangle {5, 5, 25, 21} matches the checks in FakeOwner. Text ids 10 and 20 read
    // "Start" and "Stop".
    SkinButtonTest() : button(&Texts) {
        button.SetOwner(&owner);
        button.SetToolTipWindow(&owner);
        button.SetRect({5, 5, 25, 21});
        button.SetToolTipTexts(10, 20);
    }
    // Returns 0 for an empty bitmap.
    int PictureOf(const SkinBitmap& b) const { return b ? static_cast<const FakePicture&>(*b).id : 0; }
    FakeOwner owner;
    SkinButton button;
};

// A default-constructed button maps each look to the image of the same index. It holds no bitmap
// until one is loaded.
TEST_F(SkinButtonTest, StartsAsDescribed) {
    SkinButton fresh;
    EXPECT_EQ(fresh.face(), 1);
    EXPECT_TRUE(fresh.enabled());
    EXPECT_EQ(fresh.tipFace(), 1);
    EXPECT_EQ(fresh.look(), SkinButton::kLookNormal);
    EXPECT_EQ(fresh.imageIndex(0), 0);
    EXPECT_EQ(fresh.imageIndex(1), 1);
    EXPECT_EQ(fresh.imageIndex(2), 2);
    EXPECT_FALSE(fresh.locked() || fresh.pressed() || fresh.hoverSet() || fresh.normalSet());
    EXPECT_EQ(fresh.currentBitmap(), nullptr);
}

// Each value maps to one button call in LookTable's Sequence.
enum Call { kNormal, kPress, kHover, kLeave, kSetFace2, kDisable, kEnable };

struct LookCase {
    const char* name;
    std::vector<Call> calls;
    int look;
    // locked is set by a face change or by Enable. While it holds, Hover changes nothing but Press
    // still works, and Leave clears it.
    bool pressed, hoverSet, normalSet, locked;
    // Hover and Leave repaint at once, while Press and enabling repaint later. Repeating the
    // current look costs nothing. For example, {kHover, kPress, kNormal} gives 1 deferred repaint
    // (press) and 2 immediate ones (hover, release).
    int invalidations, updates;  // counted over the whole sequence
};

class LookTable : public SkinButtonTest, public ::testing::WithParamInterface<LookCase> {};

// Loading the two faces first causes no repaint, as the NormalOnce row's zero counts show.
TEST_P(LookTable, Sequence) {
    const LookCase& c = GetParam();
    button.LoadFaceBitmap(1, 1);
    button.LoadFaceBitmap(2, 2);
    for (Call call : c.calls) {
        switch (call) {
            case kNormal: button.SetNormal(); break;
            case kPress: button.Press(); break;
            case kHover: button.Hover(); break;
            case kLeave: button.Leave(); break;
            case kSetFace2: button.SetFace(2); break;
            case kDisable: button.Disable(); break;
            case kEnable: button.Enable(); break;
        }
    }
    EXPECT_EQ(button.look(), c.look);
    EXPECT_EQ(button.pressed(), c.pressed);
    EXPECT_EQ(button.hoverSet(), c.hoverSet);
    EXPECT_EQ(button.normalSet(), c.normalSet);
    EXPECT_EQ(button.locked(), c.locked);
    EXPECT_EQ(owner.invalidations, c.invalidations) << "repaints left to the owner's next paint";
    EXPECT_EQ(owner.updates, c.updates) << "immediate repaints";
    // Whatever the sequence, the image index shown must be the one mapped to the current look.
    EXPECT_EQ(button.shownIndex(), button.imageIndex(button.look()));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Looks, LookTable, ::testing::Values(
    //       name                  calls                                  look pressed hover normal locked inv upd
    LookCase{"NormalOnce",         {kNormal},                             0, false, false, true,  false, 0, 0},
    LookCase{"NormalTwiceIsCheap", {kNormal, kNormal},                    0, false, false, true,  false, 0, 0},
    LookCase{"HoverRepaintsNow",   {kHover},                              1, false, true,  false, false, 0, 1},
    LookCase{"HoverTwiceIsCheap",  {kHover, kHover},                      1, false, true,  false, false, 0, 1},
    LookCase{"NormalWhileHovered", {kHover, kNormal},                     1, false, true,  false, false, 0, 1},
    LookCase{"HoverThenLeave",     {kHover, kLeave},                      0, false, false, true,  false, 0, 2},
    LookCase{"PressRepaintsLater", {kHover, kPress},                      2, true,  false, false, false, 1, 1},
    LookCase{"PressTwiceIsCheap",  {kPress, kPress},                      2, true,  false, false, false, 1, 0},
    LookCase{"HoverWhilePressed",  {kPress, kHover},                      2, true,  false, false, false, 1, 0},
    LookCase{"Release",            {kHover, kPress, kNormal},             0, false, false, true,  false, 1, 2},
    LookCase{"ReleaseThenHover",   {kHover, kPress, kNormal, kHover},     1, false, true,  false, false, 1, 3},
    LookCase{"LeaveWhilePressed",  {kPress, kLeave},                      2, true,  false, false, false, 1, 0},
    LookCase{"FaceLocksHover",     {kSetFace2, kHover},                   0, false, false, false, true,  1, 0},
    LookCase{"LeaveUnlocks",       {kSetFace2, kHover, kLeave, kHover},   1, false, true,  false, false, 1, 1},
    LookCase{"PressDespiteLock",   {kSetFace2, kPress},                   2, true,  false, false, true,  2, 0},
    LookCase{"DisabledIgnores",    {kDisable, kHover, kPress, kLeave},    0, false, false, false, false, 0, 1},
    LookCase{"EnableLocks",        {kDisable, kEnable, kHover},           0, false, false, false, true,  1, 1},
    LookCase{"DisabledKeepsLook",  {kPress, kDisable, kNormal},           2, true,  false, false, false, 1, 1},
    LookCase{"DisableEndsHover",   {kHover, kDisable, kEnable},           0, false, false, true,  true,  1, 3}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(SkinButtonTest, SameImageIndexForTwoLooksNeedsNoRepaint) {
    // With hover mapped to image 0 like normal, hover and leave change nothing on screen, so no
    // repaint is asked for.
    button.SetImageIndex(SkinButton::kLookHover, 0);  // a button without a hover picture
    button.Hover();
    button.Leave();
    EXPECT_EQ(owner.invalidations + owner.updates, 0);
    EXPECT_EQ(button.look(), SkinButton::kLookNormal);
}

// LoadFaceBitmap takes the picture id first and the face second.
TEST_F(SkinButtonTest, FacesPickTheirStrips) {
    button.LoadFaceBitmap(1, 1);
    button.LoadFaceBitmap(2, 2);
    EXPECT_EQ(owner.loads, (std::vector<int>{1, 2}));
    EXPECT_EQ(PictureOf(button.currentBitmap()), 1) << "face 1 shown, its strip current";
    button.SetFace(2);
    EXPECT_EQ(PictureOf(button.currentBitmap()), 2);
    EXPECT_EQ(button.face(), 2);
    EXPECT_EQ(button.tipFace(), 2);
    // Reloading the face on show replaces the current bitmap.
    button.LoadFaceBitmap(7, 2);  // a skin switch reloads the face on show
    EXPECT_EQ(PictureOf(button.currentBitmap()), 7);
    // Loading the face not shown only stores it for that face.
    button.LoadFaceBitmap(8, 1);  // the face not shown stays aside
    EXPECT_EQ(PictureOf(button.currentBitmap()), 7);
    EXPECT_EQ(PictureOf(button.faceBitmap(1)), 8);

    const int before = owner.invalidations;
    button.SetFace(2);  // unchanged: no repaint, no lock
    EXPECT_EQ(owner.invalidations, before);
}

// The tool keeps id 10 while its text follows the face.
TEST_F(SkinButtonTest, ToolTipFollowsTheFace) {
    button.LoadFaceBitmap(1, 1);
    button.LoadFaceBitmap(2, 2);
    button.RegisterToolTip();
    EXPECT_EQ(owner.tools, (std::map<int, std::string>{{10, "Start"}}));
    button.SetFace(2);
    EXPECT_EQ(owner.tools, (std::map<int, std::string>{{10, "Stop"}})) << "tool id stays the first text id";
    button.SetFace(1);
    EXPECT_EQ(owner.tools, (std::map<int, std::string>{{10, "Start"}}));
}

// The face change compares more than the picture, so the tip still changes when both faces share
// one bitmap.
TEST_F(SkinButtonTest, FacesSharingAStripStillChangeTheirTip) {
    button.LoadFaceBitmap(1, 1);
    button.SetFace(1);
    button.RegisterToolTip();
    SkinBitmap shared = button.faceBitmap(1);
    // Both faces on one picture: only the tool tip tells them apart.
    struct SameOwner : FakeOwner {
        SkinBitmap pic;
        SkinBitmap LoadSkinBitmap(int) override { return pic; }
    } same;
    same.pic = shared;
    // The new owner hands back the shared picture for any id, so face 2 gets the same bitmap as
    // face 1.
    button.SetOwner(&same);
    button.SetToolTipWindow(&same);
    button.LoadFaceBitmap(1, 2);
    button.SetFace(2);
    EXPECT_EQ(button.face(), 2);
    EXPECT_EQ(same.tools, (std::map<int, std::string>{{10, "Stop"}}));
}

// Disabling deletes the tool and clears the current bitmap.
TEST_F(SkinButtonTest, DisableRemovesTheTipAndEnableRestoresTheCurrentFace) {
    button.LoadFaceBitmap(1, 1);
    button.LoadFaceBitmap(2, 2);
    button.RegisterToolTip();
    button.Disable();
    EXPECT_TRUE(owner.tools.empty());
    EXPECT_EQ(button.currentBitmap(), nullptr);
    // The face changes while disabled (recording stopped meanwhile): nothing drawn, no tip.
    button.SetFace(2);
    EXPECT_EQ(button.currentBitmap(), nullptr);
    EXPECT_TRUE(owner.tools.empty());
    const int before = owner.invalidations;
    // Enabling uses the face set while disabled, face 2, for both the tip and the picture.
    button.Enable();
    EXPECT_EQ(owner.tools, (std::map<int, std::string>{{10, "Stop"}}));
    EXPECT_EQ(PictureOf(button.currentBitmap()), 2);
    EXPECT_GT(owner.invalidations, before) << "the greyed rectangle is repainted on enabling";
}

TEST_F(SkinButtonTest, TipIdZeroMeansNoToolTip) {
    button.LoadFaceBitmap(1, 1);
    button.LoadFaceBitmap(2, 2);
    // With both text ids 0, no tool is registered.
    button.SetToolTipTexts(0, 0);
    button.RegisterToolTip();
    EXPECT_TRUE(owner.tools.empty());

    // Only face 1 has a text: on face 2 the button has no tool tip, not face 1's.
    button.SetToolTipTexts(10, 0);
    button.RegisterToolTip();
    ASSERT_EQ(owner.tools.size(), 1u);
    button.SetFace(2);
    EXPECT_TRUE(owner.tools.empty());
}

TEST_F(SkinButtonTest, ToolTipNeedsOwnerAndTipWindowAndIsCut) {
    // Without a tip window, registering, disabling and enabling add no tool.
    button.SetToolTipWindow(nullptr);  // forgotten at shutdown
    button.RegisterToolTip();
    button.Disable();
    button.Enable();
    EXPECT_TRUE(owner.tools.empty());

    // The static lets a captureless lambda return its text, and keeps the pointer valid after the
    // call.
    static const std::string longText(400, 'x');
    SkinButton longTip([](int) { return longText.c_str(); });
    longTip.SetOwner(&owner);
    longTip.SetToolTipWindow(&owner);
    longTip.SetRect({5, 5, 25, 21});
    longTip.SetToolTipTexts(30, 0);
    longTip.RegisterToolTip();
    // A 400-character text is cut to kMaxTipChars.
    EXPECT_EQ(owner.tools.at(30).size(), SkinButton::kMaxTipChars);
}

// A button built without a lookup uses the viewer's own strings, where 3096 reads "Connect to
// Quorvex".
TEST_F(SkinButtonTest, DefaultTextsAreTheViewerStrings) {
    SkinButton connect;
    connect.SetOwner(&owner);
    connect.SetToolTipWindow(&owner);
    connect.SetRect({5, 5, 25, 21});
    connect.SetToolTipTexts(3096, 3107);
    connect.RegisterToolTip();
    EXPECT_EQ(owner.tools.at(3096), "Connect to Quorvex");
}

}  // namespace
}  // namespace quorvex::viewer
