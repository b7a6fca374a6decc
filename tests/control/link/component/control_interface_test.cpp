// QX30Control as a component: registration, creation by class identifier, the vtable and
// dispatch shapes of IQX30Control, and the methods that need no unit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/link/component/control_host.h"
#include "platform/com/registry_text.h"
#include "tests/control/link/component/control_fixture.h"

namespace quorvex::control::testing {
namespace {

using namespace quorvex::win;

// Reads a key's default value (name null) or a named value under HKEY_CLASSES_ROOT. Any failure,
// including a missing key, becomes "<missing>", which EXPECT_EQ then prints plainly.
std::string ClassesText(const std::string& key, const char* name = nullptr) {
    std::string text;
    if (com_detail::ReadRegistryText(HKEY_CLASSES_ROOT, key, name, &text) != ERROR_SUCCESS) return "<missing>";
    return text;
}

using ControlInterfaceTest = ControlTest;

// Checks what DllRegisterServer wrote in SetUp: the class's server path, threading model, ProgIDs
// and type library, each interface's name and library, and that ProgIDs resolve. Then it
// unregisters and checks that all of it is gone.
TEST_F(ControlInterfaceTest, RegistrationWritesTheIdentities) {
    const std::string clsid = "{E6F9D616-22BC-4864-B3FD-7FB1227C3737}";
    const std::string libid = "{4500AC8F-C2D0-42DE-972D-FBD4D4183C85}";
    char resolved[PATH_MAX];
    // realpath resolves links and relative parts. The stored server path must equal that canonical
    // path, not QUORCTL_PATH as written.
    ASSERT_NE(::realpath(QuorctlPath().c_str(), resolved), nullptr);

    EXPECT_EQ(ClassesText("CLSID\\" + clsid + "\\InprocServer32"), resolved);
    EXPECT_EQ(ClassesText("CLSID\\" + clsid + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(ClassesText("CLSID\\" + clsid + "\\ProgID"), "VI30Viv.QX30Control.1");
    EXPECT_EQ(ClassesText("CLSID\\" + clsid + "\\VersionIndependentProgID"), "VI30Viv.QX30Control");
    EXPECT_EQ(ClassesText("CLSID\\" + clsid + "\\TypeLib"), libid);
    EXPECT_EQ(ClassesText("VI30Viv.QX30Control\\CurVer"), "VI30Viv.QX30Control.1");
    EXPECT_EQ(ClassesText("TypeLib\\" + libid + "\\1.0"), "RedAredor 1.0 Type Library");
    const struct {
        const char* iid;
        const char* name;
    } interfaces[] = {{"{81BC639D-8417-4BE4-91A0-EB2043F92356}", "IQX30Control"},
                      {"{1483766A-A512-45FD-B78D-03600E60521B}", "_IQX30ControlEvents"},
                      {"{635394F2-855D-4A04-BFE3-115692D0F94D}", "II2Ccontrol"}};
    // Each interface key holds its name as the default value and has a TypeLib subkey naming the
    // same library id.
    for (const auto& i : interfaces) {
        EXPECT_EQ(ClassesText(std::string("Interface\\") + i.iid), i.name);
        EXPECT_EQ(ClassesText(std::string("Interface\\") + i.iid + "\\TypeLib"), libid);
    }
    // A second class id is also tied to the type library. The next test shows this class cannot be
    // created.
    EXPECT_EQ(ClassesText("CLSID\\{0A2200E1-F62C-45DC-85CC-755C90BEC534}\\TypeLib"), libid);

    // The versioned and the version-independent ProgID must both resolve to CLSID_QX30Control.
    for (const char* prog_id : {"VI30Viv.QX30Control.1", "VI30Viv.QX30Control"}) {
        CLSID found{};
        EXPECT_EQ(CLSIDFromProgID(prog_id, &found), S_OK) << prog_id;
        EXPECT_EQ(found, CLSID_QX30Control) << prog_id;
    }

    // This removes the registration made in SetUp. The next test's SetUp registers again.
    ASSERT_EQ(Quorctl().DllUnregisterServer(), S_OK);
    EXPECT_EQ(ClassesText("CLSID\\" + clsid), "<missing>");
    EXPECT_EQ(ClassesText("TypeLib\\" + libid + "\\1.0"), "<missing>");
    EXPECT_EQ(ClassesText("Interface\\{81BC639D-8417-4BE4-91A0-EB2043F92356}"), "<missing>");
    ControlPtr control;
    // With the class key gone, creation fails as unregistered even though the library is still
    // loaded in the process.
    EXPECT_EQ(CoCreateInstance(CLSID_QX30Control, nullptr, CLSCTX_INPROC_SERVER, IID_IQX30Control,
                               control.GetVoidAddressOf()),
              REGDB_E_CLASSNOTREG);
}

TEST_F(ControlInterfaceTest, CreatedByClassIdentifierWithItsInterfaces) {
    // Reports S_OK while no object lives, S_FALSE while the control is alive, and S_OK again once
    // Reset drops the last reference.
    EXPECT_EQ(Quorctl().DllCanUnloadNow(), S_OK);
    ControlPtr control = CreateControl();
    ASSERT_TRUE(control);
    EXPECT_EQ(Quorctl().DllCanUnloadNow(), S_FALSE);

    for (const IID& iid : {IID_IUnknown, IID_IDispatch, IID_IQX30Control, IID_IConnectionPointContainer,
                           IID_IQX30ControlHost}) {
        void* p = nullptr;
        EXPECT_EQ(control->QueryInterface(iid, &p), S_OK) << GuidToString(iid);
        // Each successful QueryInterface adds a reference. Releasing it here brings the count back
        // to the one the ControlPtr holds.
        static_cast<IUnknown*>(p)->Release();
    }
    // p starts non-null so the test can see that a refused QueryInterface sets the out pointer to
    // null.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(control->QueryInterface(IID_II2Ccontrol, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);

    // The class object knows only QX30Control.
    ComPtr<IClassFactory> factory;
    // The other class tied to the type library has no class object, so asking for it fails as
    // unregistered.
    EXPECT_EQ(CoGetClassObject(CLSID_I2Ccontrol, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.GetVoidAddressOf()),
              REGDB_E_CLASSNOTREG);

    control.Reset();
    EXPECT_EQ(Quorctl().DllCanUnloadNow(), S_OK);
}

// Slot of a virtual member function in the Itanium C++ ABI: the pointer holds 1 + the byte
// offset of its vtable entry.
template <class F>
size_t SlotOf(F member) {
    // The two words of a member function pointer: ptr, then the this-adjustment. On a 64-bit
    // target a virtual function at slot k has ptr = 8k + 1, so Invoke gives ptr 49 and (49 - 1) /
    // 8 = 6.
    struct {
        uintptr_t ptr;
        ptrdiff_t adj;
    } raw;
    // Makes sure the memcpy copies exactly the bytes of the member pointer.
    static_assert(sizeof raw == sizeof member);
    std::memcpy(&raw, &member, sizeof raw);
    return (raw.ptr - 1) / sizeof(void*);
}

// IUnknown fills slots 0 to 2 and IDispatch slots 3 to 6, so the control's own methods start at 7.
// A vtable client finds each method only at its fixed slot, so the declaration order must not
// change.
TEST(ControlVtable, MethodsSitInTheirSlots) {
    using I = IQX30Control;
    const std::pair<size_t, size_t> slots[] = {
        {SlotOf(&I::QueryInterface), 0}, {SlotOf(&I::Invoke), 6},
        {SlotOf(&I::QX_GetVersion), 7}, {SlotOf(&I::TP_Make_Call), 8}, {SlotOf(&I::TP_Hang_Up), 9},
        {SlotOf(&I::QX_SwitchToMotionDetection), 10}, {SlotOf(&I::QX_GetRateConnect), 11},
        {SlotOf(&I::QX_DataToRS232andAnswer), 12}, {SlotOf(&I::TP_Make_Call_Ex), 13},
        {SlotOf(&I::GetAmountModems), 14}, {SlotOf(&I::GetModemName), 15}, {SlotOf(&I::QX_SaveJpg), 16},
        {SlotOf(&I::QX_SetBaudRate), 17}, {SlotOf(&I::CreateI2CDlg), 18}, {SlotOf(&I::CreateTransPTZDlg), 19},
        {SlotOf(&I::QX_StreamStart), 20}, {SlotOf(&I::QX_StreamStop), 21},
        {SlotOf(&I::QX_MotionDetectionStart), 22}, {SlotOf(&I::QX_MotionDetectionStop), 23},
        {SlotOf(&I::QX_PasswordCheck), 24}, {SlotOf(&I::QX_PasswordChange), 25},
        {SlotOf(&I::QX_CameraTouringStart), 26}, {SlotOf(&I::QX_CameraTouringStop), 27},
        {SlotOf(&I::ComportOpen), 28}, {SlotOf(&I::ComportClose), 29},
        {SlotOf(&I::QX_SensorsRelaySettingsGet), 30}, {SlotOf(&I::QX_SensorsRelaySettingsSet), 31},
        {SlotOf(&I::QX_RelayStateSet), 32}, {SlotOf(&I::QX_RelayStateGet), 33},
        {SlotOf(&I::QX_SetCamBrightness), 34}, {SlotOf(&I::QX_SetCamContrast), 35},
        {SlotOf(&I::QX_SetCamSaturation), 36}, {SlotOf(&I::QX_SetCamQuality), 37},
        {SlotOf(&I::QX_SetCamBlockSkipMask), 38}, {SlotOf(&I::QX_SetCamImageSize), 39},
        {SlotOf(&I::QX_MotionThresholdSet), 40}, {SlotOf(&I::QX_CyclePrioritySet), 41},
        {SlotOf(&I::QX_StreamSuspend), 42}, {SlotOf(&I::QX_StreamResume), 43}, {SlotOf(&I::QX_SearchCam), 44},
        {SlotOf(&I::QX_SwitchCam), 45}, {SlotOf(&I::QX_TimerSet), 46}, {SlotOf(&I::QX_TimerGet), 47},
        {SlotOf(&I::QX_SnapshotCapture), 48}, {SlotOf(&I::QX_SnapshotDownload), 49},
        {SlotOf(&I::QX_SnapshotDelete), 50}, {SlotOf(&I::QX_SnapshotClearMem), 51},
        {SlotOf(&I::QX_SnapshotInfoGet), 52}, {SlotOf(&I::QX_SnapshotPreviewsSend), 53},
        {SlotOf(&I::QX_SnapshotPreviewAck), 54}, {SlotOf(&I::QX_ModemInitStringSet), 55},
        {SlotOf(&I::QX_ModemInitStringGet), 56}, {SlotOf(&I::QX_CallbackSettingsSet), 57},
        {SlotOf(&I::QX_CallbackSettingsGet), 58}, {SlotOf(&I::QX_RingCountSet), 59},
        {SlotOf(&I::QX_RingCountGet), 60}, {SlotOf(&I::QX_PTZDataTransfer), 61},
        {SlotOf(&I::DoMicrocodeUpdate), 62}, {SlotOf(&I::QX_SnapshotPreviewEnable), 63},
        {SlotOf(&I::QX_SnapshotPreviewDisable), 64}, {SlotOf(&I::QX_ResponceGet), 65},
    };
    // The row index in the message points at the failing pair in slots.
    for (size_t i = 0; i < std::size(slots); ++i) EXPECT_EQ(slots[i].first, slots[i].second) << "row " << i;
}

// Dispatch ids are checked apart from vtable slots, and the lookup ignores case, as the lowercase
// "comportclose" shows.
TEST_F(ControlInterfaceTest, NamesMapToTheirDispIds) {
    ControlPtr control = CreateControl();
    ASSERT_TRUE(control);
    const std::pair<const char*, DISPID> cases[] = {
        {"QX_GetVersion", 6}, {"TP_Make_Call", 7}, {"QX_SwitchToMotionDetection", 10},
        {"QX_DataToRS232andAnswer", 13}, {"GetModemName", 18}, {"QX_SaveJpg", 20}, {"ComportOpen", 33},
        {"comportclose", 34}, {"QX_SetCamImageSize", 44}, {"QX_PTZDataTransfer", 66},
        {"DoMicrocodeUpdate", 67}, {"QX_ResponceGet", 70},
    };
    for (const auto& [name, id] : cases) {
        std::u16string wide = Utf16FromUtf8(name);
        LPOLESTR names[] = {wide.data()};
        DISPID found = 0;
        EXPECT_EQ(control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &found), S_OK) << name;
        EXPECT_EQ(found, id) << name;
    }
    std::u16string unknown = u"QX_Nothing";
    LPOLESTR names[] = {unknown.data()};
    DISPID found = 0;
    // An unknown name fails and sets the id to DISPID_UNKNOWN. found starts at 0 so that write can
    // be seen.
    EXPECT_EQ(control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &found), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(found, DISPID_UNKNOWN);
}

TEST_F(ControlInterfaceTest, InvokeTakesArgumentsAndGivesResults) {
    ControlPtr control = CreateControl();
    ASSERT_TRUE(control);
    // result is reused across calls. Only the BSTR result needs VariantClear; the VT_I4 results
    // own nothing.
    VARIANT result;
    VariantInit(&result);

    // Blocked link: the command's result comes back as the return value.
    EXPECT_EQ(DispatchCall().Long(5).Invoke(control.Get(), DISPID_QX_RelayStateSet, &result), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 1);

    // A text parameter accepts a string from a dispatch-only client.
    EXPECT_EQ(DispatchCall().Text("lumpy").Invoke(control.Get(), DISPID_QX_PasswordCheck, &result), S_OK);
    EXPECT_EQ(result.lVal, 1);

    // Addresses as pointer-sized integers.
    LONG relays = 77;
    EXPECT_EQ(DispatchCall().Address(&relays).Invoke(control.Get(), DISPID_QX_RelayStateGet, &result), S_OK);
    EXPECT_EQ(result.lVal, 1);
    // relays is unchanged: the blocked link writes nothing through the address it was given.
    EXPECT_EQ(relays, 77);

    // The version string while blocked: S_FALSE and 20 empty characters.
    EXPECT_EQ(DispatchCall().Invoke(control.Get(), DISPID_QX_GetVersion, &result), S_FALSE);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(SysStringLen(result.bstrVal), 20u);
    VariantClear(&result);

    // A wrong argument count, a wrong argument type, or an id that names no member (9, 71) is
    // refused by Invoke with its DISP_E code.
    EXPECT_EQ(DispatchCall().Long(1).Invoke(control.Get(), DISPID_QX_GetRateConnect, &result), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(DispatchCall().Invoke(control.Get(), DISPID_QX_RelayStateSet, &result), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(DispatchCall().Text("x").Invoke(control.Get(), DISPID_QX_RelayStateSet, &result), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(DispatchCall().Invoke(control.Get(), 9, &result), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(DispatchCall().Invoke(control.Get(), 71, &result), DISP_E_MEMBERNOTFOUND);
}

TEST_F(ControlInterfaceTest, BlockedLinkRefusesTheRawExchanges) {
    ControlPtr control = CreateControl();
    ASSERT_TRUE(control);
    BSTR version = nullptr;
    // While blocked, the version comes back with S_FALSE as a 20-character string of zero
    // characters, not as null.
    EXPECT_EQ(control->QX_GetVersion(&version), S_FALSE);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(SysStringLen(version), 20u);
    for (UINT i = 0; i < 20; ++i) EXPECT_EQ(version[i], 0) << i;
    SysFreeString(version);

    LONG result = 0;
    EXPECT_EQ(control->QX_ResponceGet(&result), S_OK);
    EXPECT_EQ(result, 1);

    const uint8_t probe = 'V';
    uint8_t answer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    LONG count = 8;
    // With the link blocked, a zero count address still gives E_POINTER and a first argument of 0
    // gives E_INVALIDARG. So the arguments are checked before the link state; valid arguments give
    // S_FALSE.
    EXPECT_EQ(control->QX_DataToRS232andAnswer(1, AddressArg(&count), AddressArg(&probe), AddressArg(answer)),
              S_FALSE);
    EXPECT_EQ(control->QX_DataToRS232andAnswer(1, 0, AddressArg(&probe), AddressArg(answer)), E_POINTER);
    EXPECT_EQ(control->QX_DataToRS232andAnswer(0, AddressArg(&count), AddressArg(&probe), AddressArg(answer)),
              E_INVALIDARG);
}

// Each call must return a fixed HRESULT and set a fixed result: 0 for TP_Make_Call, -1 for the
// rest. result starts at 1234 so that the write can be seen.
TEST_F(ControlInterfaceTest, MethodsWithoutTheirPartsFailHonestly) {
    ControlPtr control = CreateControl();
    ASSERT_TRUE(control);
    struct Case {
        const char* name;
        HRESULT (*call)(IQX30Control*, LONG*);
        HRESULT hr;
        LONG result;
    };
    const Case cases[] = {
        {"TP_Make_Call without the host's dialog",
         [](IQX30Control* c, LONG* r) { return c->TP_Make_Call(0, 0, r); }, S_FALSE, 0},
        {"CreateI2CDlg", [](IQX30Control* c, LONG* r) { return c->CreateI2CDlg(0, r); }, S_FALSE, -1},
        {"CreateTransPTZDlg", [](IQX30Control* c, LONG* r) { return c->CreateTransPTZDlg(0, r); }, S_FALSE, -1},
        {"DoMicrocodeUpdate", [](IQX30Control* c, LONG* r) { return c->DoMicrocodeUpdate(0, r); }, S_FALSE, -1},
    };
    for (const Case& c : cases) {
        LONG result = 1234;
        EXPECT_EQ(c.call(control.Get(), &result), c.hr) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
}

TEST_F(ControlInterfaceTest, SaveJpgChecksTheCameraBeforeUsingIt) {
    ControlPtr control = CreateControl();
    ASSERT_TRUE(control);
    const char* path = "/tmp";
    LONG result = 0;
    // Negative cameras, 6, 1000 and INT32_MIN are rejected before use, while camera 5 is accepted
    // below.
    for (LONG camera : {-1, 6, 1000, INT32_MIN})
        EXPECT_EQ(control->QX_SaveJpg(camera, AddressArg(path), 0, &result), E_INVALIDARG) << camera;
    // Mode 1 only records the folder and switches automatic saving on: nothing is written yet.
    EXPECT_EQ(control->QX_SaveJpg(5, AddressArg(path), 1, &result), S_OK);
}

}  // namespace
}  // namespace quorvex::control::testing
