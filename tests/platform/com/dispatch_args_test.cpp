/*
 * Tests the helpers that read arguments out of DISPPARAMS. They cover the mapping from call
 * position to reversed rgvarg index, coercion and its error codes, the index reported through
 * arg_error, named arguments, pointer-sized values and case-insensitive name lookup. The Args
 * helper owns the variants and lays them out the way a dispatch caller does.
 */
#include "platform/com/dispatch_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace win = quorvex::win;

namespace {

// Arguments as a caller writes them (first to last), stored in dispatch order.
class Args {
public:
    // Stores the arguments in reverse of call order, so the first call argument ends up last in
    // rgvarg. The destructor clears every variant, which frees the BSTRs.
    explicit Args(std::vector<win::VARIANT> in_call_order) : reversed_(in_call_order.rbegin(), in_call_order.rend()) {}
    ~Args() {
        for (win::VARIANT& v : reversed_) win::VariantClear(&v);
    }
    win::DISPPARAMS* params() {
        // Rebuilt on each call with no named arguments. The pointer points into this object's
        // members, so it is valid only while this Args lives.
        params_ = {reversed_.data(), nullptr, static_cast<win::UINT>(reversed_.size()), 0};
        return &params_;
    }

private:
    std::vector<win::VARIANT> reversed_;
    win::DISPPARAMS params_{};
};

TEST(DispatchArgs, ArgumentZeroIsTheLastArrayElement) {
    Args args({win::MakeVariantI4(10), win::MakeVariantI2(20), win::MakeVariantBstr("COM3 is inaccessible")});
    win::DISPPARAMS* p = args.params();
    EXPECT_EQ(p->rgvarg[2].lVal, 10) << "fixture stores in reverse";
    win::LONG first = 0;
    win::SHORT second = 0;
    std::string third;
    EXPECT_EQ(win::GetArgI4(p, 0, &first, nullptr), win::S_OK);
    EXPECT_EQ(win::GetArgI2(p, 1, &second, nullptr), win::S_OK);
    EXPECT_EQ(win::GetArgString(p, 2, &third, nullptr), win::S_OK);
    EXPECT_EQ(first, 10);
    EXPECT_EQ(second, 20);
    EXPECT_EQ(third, "COM3 is inaccessible");
    EXPECT_EQ(win::CheckArgCount(p, 3), win::S_OK);
    // The count must match exactly, so expecting 2 against three arguments fails.
    EXPECT_EQ(win::CheckArgCount(p, 2), win::DISP_E_BADPARAMCOUNT);
}

TEST(DispatchArgs, CoercesAndReportsTheFailingArgument) {
    Args args({win::MakeVariantI2(5), win::MakeVariantBstr("not a number"), win::MakeVariantI4(70000)});
    win::DISPPARAMS* p = args.params();
    win::LONG value = -1;
    win::UINT arg_error = 99;
    EXPECT_EQ(win::GetArgI4(p, 0, &value, &arg_error), win::S_OK) << "I2 widens to I4";
    EXPECT_EQ(value, 5);
    EXPECT_EQ(arg_error, 99u) << "untouched on success";

    EXPECT_EQ(win::GetArgI4(p, 1, &value, &arg_error), win::DISP_E_TYPEMISMATCH);
    EXPECT_EQ(arg_error, 1u) << "index within rgvarg";
    win::SHORT narrow = 0;
    // Argument 2 (70000) sits at rgvarg[0] and does not fit in a SHORT, so it reports an overflow
    // rather than a mismatch, and arg_error gets 0.
    EXPECT_EQ(win::GetArgI2(p, 2, &narrow, &arg_error), win::DISP_E_OVERFLOW);
    EXPECT_EQ(arg_error, 0u);

    EXPECT_EQ(win::GetArgI4(p, 3, &value, &arg_error), win::DISP_E_BADPARAMCOUNT);
    // A null DISPPARAMS counts as zero arguments: any index is out of range, but expecting zero
    // arguments passes.
    EXPECT_EQ(win::GetArgI4(nullptr, 0, &value, nullptr), win::DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(win::CheckArgCount(nullptr, 0), win::S_OK);
}

TEST(DispatchArgs, NamedArgumentsAreNotPositional) {
    // rgvarg: [named "x"] [second] [first]
    win::VARIANT v[3] = {win::MakeVariantI4(99), win::MakeVariantI4(2), win::MakeVariantI4(1)};
    win::DISPID named[1] = {win::DISPID_PROPERTYPUT};
    win::DISPPARAMS p{v, named, 3, 1};
    // Named arguments fill the front of rgvarg, so the positional count is 3 - 1 = 2. Positional
    // index 0 maps to rgvarg[2] (1) and index 1 to rgvarg[1] (2), while index 2 would reach the
    // named value 99.
    EXPECT_EQ(win::PositionalArgCount(&p), 2u);
    win::LONG first = 0, second = 0, third = 0;
    EXPECT_EQ(win::GetArgI4(&p, 0, &first, nullptr), win::S_OK);
    EXPECT_EQ(win::GetArgI4(&p, 1, &second, nullptr), win::S_OK);
    EXPECT_EQ(win::GetArgI4(&p, 2, &third, nullptr), win::DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

TEST(DispatchArgs, PointerSizedArgumentsAcceptI4AndI8) {
    int cell = 0;
    const auto address = reinterpret_cast<win::INT_PTR>(&cell);
    Args args({win::MakeVariantIntPtr(address), win::MakeVariantI4(-3)});
    win::INT_PTR a = 0, b = 0;
    EXPECT_EQ(win::GetArgIntPtr(args.params(), 0, &a, nullptr), win::S_OK);
    EXPECT_EQ(win::GetArgIntPtr(args.params(), 1, &b, nullptr), win::S_OK);
    EXPECT_EQ(a, address);
    // Reading the I4 -3 back as -3 shows that it is sign-extended to pointer width.
    EXPECT_EQ(b, -3);
}

TEST(DispatchArgs, NameLookupIgnoresCaseAndFlagsUnknownNames) {
    const win::DispatchName table[] = {{"QX_GetVersion", 6}, {"TP_Make_Call", 7}};
    std::u16string member = u"qx_getversion";
    std::u16string unknown = u"QX_Nothing";
    std::u16string param = u"flag";
    win::LPOLESTR one[] = {member.data()};
    win::DISPID ids[2] = {0, 0};
    EXPECT_EQ(win::LookupDispIds(table, one, 1, ids), win::S_OK);
    EXPECT_EQ(ids[0], 6);

    win::LPOLESTR bad[] = {unknown.data()};
    EXPECT_EQ(win::LookupDispIds(table, bad, 1, ids), win::DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], win::DISPID_UNKNOWN);

    // Only member names are in the table, so the parameter name in slot 1 is marked unknown and
    // fails the whole call.
    win::LPOLESTR with_param[] = {member.data(), param.data()};
    EXPECT_EQ(win::LookupDispIds(table, with_param, 2, ids), win::DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 6) << "the member is still resolved";
    EXPECT_EQ(ids[1], win::DISPID_UNKNOWN);
}

}  // namespace
