// The modem's result codes, dial strings and address translation as tables, and the message
// queue the telephony layer reports through.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/telephony/message_queue.h"
#include "platform/telephony/modem_line.h"
#include "platform/telephony/result_codes.h"
#include "platform/telephony/tapi.h"

namespace quorvex::tapi {
namespace {

// One result line and the expected parse: the result, the rate read from CONNECT, and the call
// state and disconnect mode of the matched row, with 0 where the row has none.
struct ResultCase {
    const char* line;
    ModemResult result;
    uint32_t rate;
    DWORD state;
    DWORD mode;
};

TEST(ModemResultCodes, EveryLineMapsToItsResultStateAndMode) {
    // Leading spaces and a trailing CR are ignored, and the digits are the numeric forms of the
    // verbal codes; the rate ends at '/', and "99999999999", too large, gives rate 0 while still
    // matching CONNECT.
    const ResultCase cases[] = {
        {"OK", ModemResult::Ok, 0, 0, 0},
        {"  OK\r", ModemResult::Ok, 0, 0, 0},
        {"0", ModemResult::Ok, 0, 0, 0},
        {"CONNECT", ModemResult::Connect, 0, LINECALLSTATE_CONNECTED, 0},
        {"CONNECT 33600", ModemResult::Connect, 33600, LINECALLSTATE_CONNECTED, 0},
        {"CONNECT 28800/ARQ/V34/LAPM/V42BIS", ModemResult::Connect, 28800, LINECALLSTATE_CONNECTED, 0},
        {"CONNECT/ARQ", ModemResult::Connect, 0, LINECALLSTATE_CONNECTED, 0},
        {"CONNECT 99999999999", ModemResult::Connect, 0, LINECALLSTATE_CONNECTED, 0},
        {"1", ModemResult::Connect, 0, LINECALLSTATE_CONNECTED, 0},
        {"RING", ModemResult::Ring, 0, LINECALLSTATE_OFFERING, 0},
        {"2", ModemResult::Ring, 0, LINECALLSTATE_OFFERING, 0},
        {"NO CARRIER", ModemResult::NoCarrier, 0, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL},
        {"3", ModemResult::NoCarrier, 0, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL},
        {"ERROR", ModemResult::Error, 0, 0, 0},
        {"NO DIALTONE", ModemResult::NoDialtone, 0, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NODIALTONE},
        {"NO DIAL TONE", ModemResult::NoDialtone, 0, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NODIALTONE},
        {"6", ModemResult::NoDialtone, 0, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NODIALTONE},
        {"BUSY", ModemResult::Busy, 0, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_BUSY},
        {"7", ModemResult::Busy, 0, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_BUSY},
        {"NO ANSWER", ModemResult::NoAnswer, 0, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NOANSWER},
        {"8", ModemResult::NoAnswer, 0, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NOANSWER},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.line);
        const ParsedResult p = ParseResultLine(c.line);
        // ASSERT because row is dereferenced just below.
        ASSERT_NE(p.row, nullptr);
        EXPECT_EQ(p.row->result, c.result);
        EXPECT_EQ(p.rate, c.rate);
        EXPECT_EQ(p.row->call_state, c.state);
        EXPECT_EQ(p.row->disconnect_mode, c.mode);
    }
}

TEST(ModemResultCodes, TextThatIsNoResultIsLeftAlone) {
    // Echo, identification text, near misses and numbers outside the table.
    for (const char* line : {"", "   ", "ATE0V1", "Quorvex Simulated Modem V.34", "OKAY", "CONNECTED", "RINGING",
                             "BUSYNESS", "NO", "5", "99", "123", "ok"}) {
        // Matching is exact and case-sensitive ("ok", "OKAY"), and digits outside the table ("5",
        // "99") are not results either.
        SCOPED_TRACE(line);
        EXPECT_EQ(ParseResultLine(line).row, nullptr);
    }
}

TEST(DialStrings, OnlyDialCharactersReachTheModem) {
    // Tone and pulse modifiers, W, @, ',', ';', *, # and the punctuation of printed numbers pass
    // here, as do '$' and '?', which lineMakeCall refuses later with their own errors.
    for (const char* ok : {"T123", "P0,,5551234", "T123W456@789;", "*31#", "T(030) 1234-56", "T123$4567", "12?34"})
        EXPECT_TRUE(detail::DialStringAcceptable(ok)) << ok;
    // A carriage return would end ATD and start a command of the caller's choosing.
    for (const char* bad : {"123\rATH", "123\nATZ", "123;ATS0=1", "12+34", "T123\x01", "T123&F", "555=1"})
        EXPECT_FALSE(detail::DialStringAcceptable(bad)) << bad;
    // 61 digits exceeds the length allowed.
    EXPECT_FALSE(detail::DialStringAcceptable(std::string(61, '1')));
}

// The location's country, area code, local prefix and tone flag, the input number, and the
// expected dialable string and result flags.
struct TranslateCase {
    DWORD country;
    const char* area;
    const char* prefix;
    bool tone;
    const char* in;
    const char* dialable;
    DWORD results;
};

TEST(TranslateAddress, CanonicalNumbersAreComposedForTheLocation) {
    // The same area gives only the subscriber number; another area adds 0 (T0301234); from country
    // 44, 00 and the country are added (T0049301234); from country 1, pulse with prefix "9," gives
    // P9,14155550100 and 011 abroad; a number without '+' passes unchanged with no flags.
    const TranslateCase cases[] = {
        {49, "30", "", true, "+49 (30) 1234", "T1234", LINETRANSLATERESULT_CANONICAL | LINETRANSLATERESULT_LOCAL},
        {49, "89", "", true, "+49 (30) 1234", "T0301234",
         LINETRANSLATERESULT_CANONICAL | LINETRANSLATERESULT_LONGDISTANCE},
        {44, "20", "", true, "+49 (30) 1234", "T0049301234",
         LINETRANSLATERESULT_CANONICAL | LINETRANSLATERESULT_INTERNATIONAL},
        {1, "212", "9,", false, "+1 (415) 555-0100", "P9,14155550100",
         LINETRANSLATERESULT_CANONICAL | LINETRANSLATERESULT_LONGDISTANCE},
        {1, "212", "", true, "+49 1234", "T011491234",
         LINETRANSLATERESULT_CANONICAL | LINETRANSLATERESULT_INTERNATIONAL},
        {49, "30", "", true, "5551234", "T5551234", 0},
        {49, "30", "", true, "+49 1234", "T1234", LINETRANSLATERESULT_CANONICAL | LINETRANSLATERESULT_LOCAL},
    };
    // Every case rewrites location 1 and selects it again, so nothing carries over between cases.
    for (const TranslateCase& c : cases) {
        SCOPED_TRACE(c.in);
        Location here;
        here.id = 1;
        here.name = "Test";
        here.country_id = c.country;
        here.area_code = c.area;
        here.local_prefix = c.prefix;
        here.tone_dialing = c.tone;
        SetLocation(here);
        ASSERT_EQ(lineSetCurrentLocation(0, 1), 0);
        std::vector<char> block(1064);
        auto* out = reinterpret_cast<LINETRANSLATEOUTPUT*>(block.data());
        out->dwTotalSize = DWORD(block.size());
        ASSERT_EQ(lineTranslateAddress(0, 0, kApiVersion, c.in, 0, 0, out), 0);
        EXPECT_STREQ(block.data() + out->dwDialableStringOffset, c.dialable);
        // The displayable string is always the input as given.
        EXPECT_STREQ(block.data() + out->dwDisplayableStringOffset, c.in);
        EXPECT_EQ(out->dwTranslateResults, c.results);
    }
}

TEST(TranslateAddress, CallingCardSmallBlocksAndBadInput) {
    Location here;
    here.id = 1;
    here.country_id = 49;
    here.area_code = "30";
    SetLocation(here);
    ASSERT_EQ(lineSetCurrentLocation(0, 1), 0);
    // SetCallingCard returns the id under which the card is stored, which is then passed as the
    // card.
    const DWORD card = SetCallingCard(CallingCard{0, "Card", "0800123"});
    std::vector<char> block(1064);
    auto* out = reinterpret_cast<LINETRANSLATEOUTPUT*>(block.data());
    out->dwTotalSize = DWORD(block.size());
    ASSERT_EQ(lineTranslateAddress(0, 0, kApiVersion, "+49 (40) 77", card, LINETRANSLATEOPTION_CARDOVERRIDE, out), 0);
    // The card's number follows the number dialled, behind '$': T04077 then $0800123.
    EXPECT_STREQ(block.data() + out->dwDialableStringOffset, "T04077$0800123");
    // 999 is no stored card.
    EXPECT_EQ(lineTranslateAddress(0, 0, kApiVersion, "+49 (40) 77", 999, LINETRANSLATEOPTION_CARDOVERRIDE, out),
              LINEERR_INVALCARD);

    // Too small for the strings: the needed size comes back, the caller grows the block.
    LINETRANSLATEOUTPUT fixed{};
    fixed.dwTotalSize = sizeof fixed;
    // The call still succeeds with the fixed part only, and the strings are left out.
    ASSERT_EQ(lineTranslateAddress(0, 0, kApiVersion, "+49 (40) 77", 0, 0, &fixed), 0);
    EXPECT_GT(fixed.dwNeededSize, fixed.dwTotalSize);
    EXPECT_EQ(fixed.dwDialableStringSize, 0u);

    // A lone '+', an unclosed parenthesis, a letter and a carriage return are each refused.
    for (const char* bad : {"+", "+49 (30 1234", "+49 (30) 12x4", "123\r456"})
        EXPECT_EQ(lineTranslateAddress(0, 0, kApiVersion, bad, 0, 0, out), LINEERR_INVALADDRESS) << bad;
    // No location with id 4711 was ever set.
    EXPECT_EQ(lineSetCurrentLocation(0, 4711), LINEERR_INVALLOCATION);
}

TEST(Countries, ListHasDiallingCodesAndIsSortedByName) {
    const auto& list = Countries();
    ASSERT_GT(list.size(), 20u);
    // Strictly ascending, so no name appears twice.
    for (size_t i = 1; i < list.size(); ++i) EXPECT_LT(std::string(list[i - 1].name), std::string(list[i].name));
    ASSERT_NE(FindCountry(49), nullptr);
    EXPECT_EQ(FindCountry(49)->code, 49u);
    EXPECT_STREQ(FindCountry(49)->name, "Germany");
    EXPECT_EQ(FindCountry(2)->code, 1u);  // Canada shares North America's code
    // An unknown id gives null rather than a default.
    EXPECT_EQ(FindCountry(9999), nullptr);
}

TEST(MessageQueue, MessagesPostedFromAnotherThreadRunOnTheOwner) {
    // static, so the handler lambda can reach it without capturing anything.
    static std::vector<std::pair<std::thread::id, win::ULONG_PTR>> seen;
    seen.clear();
    // The queue belongs to the test thread and is taken before the poster starts, then copied into
    // it.
    auto queue = win::ThreadQueue();
    std::thread poster([queue] {
        for (win::ULONG_PTR i = 1; i <= 3; ++i) {
            win::MSG m;
            m.message = LINE_REPLY;
            m.param1 = i;
            m.handler = [](const win::MSG& msg) { seen.emplace_back(std::this_thread::get_id(), msg.param1); };
            queue->Post(m);
        }
    });
    // Joining first makes all three messages posted before the peek.
    poster.join();
    win::MSG peeked;
    // PM_NOREMOVE leaves the first message queued, so the pump still counts 3.
    ASSERT_TRUE(win::PeekMessage(&peeked, win::PM_NOREMOVE));
    EXPECT_EQ(peeked.param1, 1u);
    EXPECT_EQ(win::PumpMessages(), 3);
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Each handler ran on the owning test thread, not on the poster, and in posting order.
        EXPECT_EQ(seen[i].first, std::this_thread::get_id());
        EXPECT_EQ(seen[i].second, i + 1);
    }
    // With the queue empty, PumpMessagesFor reports false after its 10 ms.
    EXPECT_FALSE(win::PumpMessagesFor(10));
}

}  // namespace
}  // namespace quorvex::tapi
