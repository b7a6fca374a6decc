// raw: bytes to the unit and its answer back, through the control's pass-through exchange;
// --framed wraps the bytes as a request packet and checks the answer packet.
#include <ostream>

#include "control/link/answer_check.h"
#include "control/link/request_packet.h"
#include "control/link/wire_format.h"
#include "tools/quorvex-cli/arguments.h"
#include "tools/quorvex-cli/commands.h"
#include "tools/quorvex-cli/result_codes.h"
#include "tools/quorvex-cli/session.h"

namespace quorvex::cli {

using control::AddressArg;
using win::LONG;

namespace {

// The upper bound of --answer. Together with the packet overhead it bounds the answer buffer
// allocated further down.
constexpr int64_t kLargestAnswer = 4096;
// The number of bytes awaited in raw mode when --answer is absent; with --framed the default is 1
// data byte instead.
constexpr int64_t kDefaultRawAnswer = 64;

// Checks every argument before opening the session, so usage errors never touch the link. It then
// runs one pass-through exchange and prints what was sent and what came back. With --framed it
// also checks the answer packet. It returns kExitFailed when the exchange fails, when a raw
// exchange gets nothing back, or when the answer packet is rejected.
int RunRaw(CommandContext& context, const std::vector<std::string>& args) {
    const Command& me = kRawCommand;
    ParsedArgs p;
    std::string error;
    if (!ParseArgs(args, {{"--framed", false}, {"--answer", true}}, &p, &error)) return UsageError(context, me, error);
    const bool framed = p.Has("--framed");
    int64_t answer_length = 0;
    // --answer must lie between 0 and kLargestAnswer. For example, --framed with no --answer
    // awaits 1 data byte, so expected becomes 1 plus kAnswerOverhead.
    if (!NumberOption(p, "--answer", 0, kLargestAnswer, framed ? 1 : kDefaultRawAnswer, &answer_length, &error))
        return UsageError(context, me, error);
    std::vector<uint8_t> payload;
    if (!ParseHexBytes(p.positional, &payload, &error)) return UsageError(context, me, error);
    // At least one byte is required; framed mode also relies on payload[0] being the command code
    // when it checks the answer.
    if (payload.empty()) return UsageError(context, me, "no bytes to send");

    // Raw mode sends the payload unchanged. BuildRequestPacket answers an empty vector when the
    // payload cannot fit in a request packet, and the next line catches that case.
    std::vector<uint8_t> send = framed ? link::BuildRequestPacket(payload.data(), payload.size()) : payload;
    if (send.empty()) return UsageError(context, me, "payload too long for a request packet");
    // A framed answer carries 9 bytes around its data; none awaited means none.
    LONG expected = LONG(answer_length);
    if (framed && answer_length > 0) expected += LONG(link::kAnswerOverhead);

    int status = kExitOk;
    const std::unique_ptr<Session> session = Session::Open(context, &status);
    if (!session) return status;
    // The buffer has one byte more than expected, so it is never empty and answer.data() is a
    // usable address even when expected is 0.
    std::vector<uint8_t> answer(size_t(expected) + 1, 0);
    // received starts at the number of bytes awaited and is passed by address. After the call, the
    // code treats it as the number of bytes actually received.
    LONG received = expected;
    const win::HRESULT hr = (*session)->QX_DataToRS232andAnswer(LONG(send.size()), AddressArg(&received),
                                                                AddressArg(send.data()), AddressArg(answer.data()));
    // The sent bytes are printed before hr is checked, so they appear even when the exchange
    // fails.
    context.out << "sent:   " << HexText(send.data(), send.size()) << "\n";
    if (hr != win::S_OK) {
        context.err << "quorvex-cli: QX_DataToRS232andAnswer failed: link blocked (port not open)\n";
        return kExitFailed;
    }
    // With --answer 0 nothing is awaited, so the send alone counts as success.
    if (expected == 0) return kExitOk;
    context.out << "answer: " << (received > 0 ? HexText(answer.data(), size_t(received)) : "(nothing)") << "  ("
                << received << " of " << expected << " bytes)\n";
    // A raw exchange succeeds as soon as any byte arrived, even if fewer than expected came.
    if (!framed) return received > 0 ? kExitOk : kExitFailed;

    const link::LinkResult checked =
        link::CheckAnswer(answer.data(), size_t(received), payload[0], int32_t(answer_length));
    if (!checked.Ok()) {
        context.err << "quorvex-cli: the answer packet is not good: " << DescribeResult(checked.Code()) << "\n";
        return kExitFailed;
    }
    // The data count comes from the check, and the data itself starts kAnswerDataOffset bytes into
    // the packet.
    const int32_t n = checked.DataCount();
    context.out << "data:   " << (n > 0 ? HexText(answer.data() + link::kAnswerDataOffset, size_t(n)) : "(none)")
                << "\n";
    return kExitOk;
}

}  // namespace

const Command kRawCommand = {
    "raw", &RunRaw, "raw [--framed] [--answer N] HEX...", "send bytes to the unit and print its answer",
    "Sends the hex bytes (\"56\", \"02 4B\", \"0x0B,0x01\") through the control's pass-through exchange\n"
    "and prints what the unit answers within 5 s.\n"
    "  --answer N   bytes awaited (default 64; the exchange ends early once N came)\n"
    "  --framed     the bytes are a request payload (command code first): they go out as a request\n"
    "               packet, N counts the answer's data bytes (default 1), and the answer packet is\n"
    "               checked and its data printed\n"
    "Examples: quorvex-cli raw --answer 8 56        (the version probe)\n"
    "          quorvex-cli raw --framed 0B          (read the relay state)\n"};

}  // namespace quorvex::cli
