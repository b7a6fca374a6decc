// The viewer's event sink: its COM answers and how Invoke unpacks each event.
#include "viewer/shell/events/control_event_sink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "control/link/component/control_ids.h"
#include "platform/com/com.h"

namespace quorvex::viewer {
namespace {

using namespace quorvex::win;

// Writes each call down as "Name a b c"; addresses in hex.
class RecordingHandler : public ControlEventHandler {
public:
    std::vector<std::string> calls;

    void ProgressData(int32_t x, int32_t maxx) override { Say("ProgressData", {x, maxx}); }
    void Status(const std::string& text, int32_t messcode) override {
        calls.push_back("Status [" + text + "] " + std::to_string(messcode));
    }
    void StatusLine(int16_t func, int16_t state) override { Say("StatusLine", {func, state}); }
    void ProgressData2(int32_t camera, int32_t data, int32_t maxdata) override {
        Say("ProgressData2", {camera, data, maxdata});
    }
    void Decompressed(int32_t camera, const uint8_t* frame, int32_t size) override {
        Say("Decompressed", {camera, Address(frame), size});
    }
    void CommandFromQX(int32_t command, int32_t data, int32_t bytes) override {
        Say("CommandFromQX", {command, data, bytes});
    }
    void MotionEvent(int32_t camera, const uint8_t* cell, int32_t bytes) override {
        Say("MotionEvent", {camera, Address(cell), bytes});
    }
    void DecompressedFoto(int32_t camera, const uint8_t* frame, int32_t size, int32_t level, const char* time,
                          const char* dateTime) override {
        Say("DecompressedFoto", {camera, Address(frame), size, level, Address(time), Address(dateTime)});
    }
    void DecompressedPreview(int32_t camera, const uint8_t* frame, int32_t file, int32_t level, int32_t eof) override {
        Say("DecompressedPreview", {camera, Address(frame), file, level, eof});
    }

private:
    // Widens to 64 bits so an address above 32 bits keeps all its digits in the log.
    static int64_t Address(const void* p) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(p)); }
    void Say(const char* name, std::initializer_list<int64_t> values) {
        std::string line = name;
        for (int64_t v : values) {
            char text[32];
            // Values above 0xFFFFFFFF print in hex without 0x, and all others in signed decimal.
            // kFar shows as 7fab12345678, while -1 stays -1.
            std::snprintf(text, sizeof text, v > 0xFFFFFFFFLL ? " %llx" : " %lld", static_cast<long long>(v));
            line += text;
        }
        calls.push_back(line);
    }
};

// A pointer-sized value above 32 bits, as 64-bit addresses are: a truncating read would show.
constexpr INT_PTR kFar = static_cast<INT_PTR>(0x7FAB12345678LL);

VARIANT I2(SHORT v) { return MakeVariantI2(v); }
VARIANT I4(LONG v) { return MakeVariantI4(v); }
VARIANT Ptr(INT_PTR v) { return MakeVariantIntPtr(v); }
// Built by length, so embedded zeros survive into the BSTR; Invoke frees it with VariantClear
// after the call.
VARIANT Text(std::u16string_view text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return v;
}

struct InvokeCase {
    const char* what;
    DISPID id;
    std::vector<VARIANT> args;  // in parameter order
    HRESULT result;
    // Holds the single handler line expected; a case expects either one line or none.
    std::string call;  // empty: the handler is not called
};

class SinkTest : public ::testing::Test {
protected:
    void SetUp() override { sink_->SetHandler(&handler_); }
    void TearDown() override {
        sink_->SetHandler(nullptr);
        // Detaches the handler first, then drops the one reference the sink started with.
        sink_->Release();
    }
    // Invokes with the arguments reversed into the dispatch array, as the control does.
    HRESULT Invoke(DISPID id, std::vector<VARIANT> args) {
        // IDispatch puts the last parameter at rgvarg[0], so the list is reversed. For
        // ProgressData {5, 10}, rgvarg holds {10, 5} and the sink must read 5 from the last slot.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        // No named arguments: the named-id array is null and its count 0.
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        const HRESULT hr = sink_->Invoke(id, IID_NULL, 0x400, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        // Frees the BSTRs that Text allocated once the sink has returned.
        for (VARIANT& v : reversed) VariantClear(&v);
        return hr;
    }

    // Made with new and let go through Release in TearDown; the reference test shows it starts at
    // 1.
    ControlEventSink* sink_ = new ControlEventSink;
    RecordingHandler handler_;
};

// The table pins the unpacking rules. DISPID 0 fails with E_INVALIDARG, while unknown, negative
// and do-nothing ids succeed silently. A wrong argument count drops the event. StatusLine keeps
// the low 16 bits, so 0x1000A gives 10, and 0x0203 prints as 515.
TEST_F(SinkTest, InvokeUnpacksEachEventOrIgnoresIt) {
    // 300 characters, so the last case shows Status cutting its text to 255.
    const std::u16string longText(300, u'x');
    // clang-format off
    const InvokeCase cases[] = {
        {"DISPID 0 is refused", 0, {I4(1), I4(2)}, E_INVALIDARG, ""},
        {"DISPID past the table", 13, {I4(1), I4(2)}, S_OK, ""},
        {"DISPID far past the table", 1000, {}, S_OK, ""},
        {"negative DISPID", -1, {}, S_OK, ""},
        {"Test does nothing", 1, {}, S_OK, ""},
        {"Test2 does nothing with any count", 2, {I4(1), I4(2), I4(3)}, S_OK, ""},
        {"AlarmEvent does nothing", 7, {I4(1)}, S_OK, ""},
        {"ProgressData, first parameter last in the array", 3, {I4(5), I4(10)}, S_OK, "ProgressData 5 10"},
        {"ProgressData with three arguments", 3, {I4(5), I4(10), I4(1)}, S_OK, ""},
        {"ProgressData with one argument", 3, {I4(5)}, S_OK, ""},
        {"Status", 4, {Text(u"COM3 is inaccessible"), I4(1)}, S_OK, "Status [COM3 is inaccessible] 1"},
        {"Status keeps the low byte of each character", 4, {Text(u"\u00e9\u4e2dA"), I4(2)}, S_OK,
         "Status [\xe9-A] 2"},
        {"Status stops at an embedded zero", 4, {Text(std::u16string(u"ab\0cd", 5)), I4(2)}, S_OK, "Status [ab] 2"},
        {"Status with a number for a text", 4, {I4(7), I4(2)}, S_OK, "Status [] 2"},
        {"Status with one argument", 4, {Text(u"x")}, S_OK, ""},
        {"StatusLine, 16-bit arguments", 5, {I2(10), I2(12)}, S_OK, "StatusLine 10 12"},
        {"StatusLine reads the low 16 bits", 5, {I4(0x1000A), I4(0x30001)}, S_OK, "StatusLine 10 1"},
        {"StatusLine negative state", 5, {I2(10), I2(-1)}, S_OK, "StatusLine 10 -1"},
        {"StatusLine with three arguments", 5, {I2(10), I2(1), I2(0)}, S_OK, ""},
        {"ProgressData2", 6, {I4(2), I4(100), I4(2000)}, S_OK, "ProgressData2 2 100 2000"},
        {"ProgressData2 with two arguments", 6, {I4(2), I4(100)}, S_OK, ""},
        {"Decompressed, a 64-bit address", 8, {I4(3), Ptr(kFar), I4(1234)}, S_OK, "Decompressed 3 7fab12345678 1234"},
        {"Decompressed with four arguments", 8, {I4(3), Ptr(kFar), I4(1), I4(2)}, S_OK, ""},
        {"CommandFromQX", 9, {I4(1), I4(0x0203), I4(2)}, S_OK, "CommandFromQX 1 515 2"},
        {"MotionEvent", 10, {I4(0x13), Ptr(kFar), I4(3)}, S_OK, "MotionEvent 19 7fab12345678 3"},
        {"DecompressedFoto", 11, {I4(1), Ptr(kFar), I4(900), I4(2), Ptr(kFar + 16), Ptr(kFar + 32)}, S_OK,
         "DecompressedFoto 1 7fab12345678 900 2 7fab12345688 7fab12345698"},
        {"DecompressedFoto with five arguments", 11, {I4(1), Ptr(kFar), I4(900), I4(2), Ptr(kFar)}, S_OK, ""},
        {"DecompressedPreview", 12, {I4(4), Ptr(kFar), I4(7), I4(1), I4(30000)}, S_OK,
         "DecompressedPreview 4 7fab12345678 7 1 30000"},
        {"DecompressedPreview with six arguments", 12, {I4(4), Ptr(kFar), I4(7), I4(1), I4(3), I4(0)}, S_OK, ""},
        {"Status text cut to 255 characters", 4, {Text(longText), I4(2)}, S_OK,
         "Status [" + std::string(255, 'x') + "] 2"},
    };
    // clang-format on
    for (const InvokeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per case so each expectation sees only that case's calls.
        handler_.calls.clear();
        EXPECT_EQ(Invoke(c.id, c.args), c.result);
        if (c.call.empty()) {
            EXPECT_TRUE(handler_.calls.empty());
        } else {
            EXPECT_EQ(handler_.calls, std::vector<std::string>{c.call});
        }
    }
}

TEST_F(SinkTest, NoHandlerNoCall) {
    // Without a handler a known event still returns S_OK and DISPID 0 is still refused.
    sink_->SetHandler(nullptr);
    EXPECT_EQ(Invoke(3, {I4(1), I4(2)}), S_OK);
    EXPECT_EQ(Invoke(0, {}), E_INVALIDARG);
    EXPECT_TRUE(handler_.calls.empty());
}

TEST_F(SinkTest, NullParametersAreAWrongCount) {
    // A null DISPPARAMS is treated like a wrong argument count: S_OK and no handler call.
    EXPECT_EQ(sink_->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_TRUE(handler_.calls.empty());
}

TEST_F(SinkTest, AnswersItsEventInterfaceAndIUnknownOnly) {
    // Starts non-null so the test can see the refusal clear it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(sink_->QueryInterface(IID_IDispatch, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(sink_->QueryInterface(IID_IConnectionPoint, &object), E_NOINTERFACE);
    // The refused queries leave the count at its starting 1.
    EXPECT_EQ(sink_->References().load(), 1u);

    for (const IID& iid : {IID_IUnknown, control::DIID__IQX30ControlEvents}) {
        object = nullptr;
        ASSERT_EQ(sink_->QueryInterface(iid, &object), S_OK);
        // Both IIDs hand back the sink's IDispatch view.
        EXPECT_EQ(object, static_cast<IDispatch*>(sink_));
        EXPECT_EQ(sink_->References().load(), 2u);
        // Releasing brings the count back to 1 so the next pass starts level.
        EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 1u);
    }
    // A null out pointer is refused with E_POINTER.
    EXPECT_EQ(sink_->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(SinkTest, TypeInformationCallsSucceedAndFillNothing) {
    // Each output starts at an odd value (77, 8, 99) so that any write would show; each call
    // returns S_OK yet leaves its output as it was.
    UINT count = 77;
    EXPECT_EQ(sink_->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 77u);
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(8);
    EXPECT_EQ(sink_->GetTypeInfo(0, 0, &info), S_OK);
    EXPECT_EQ(info, reinterpret_cast<ITypeInfo*>(8));
    OLECHAR name[] = u"Status";
    LPOLESTR names[] = {name};
    DISPID id = 99;
    EXPECT_EQ(sink_->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 99);
}

}  // namespace
}  // namespace quorvex::viewer
