// quorvex-cli: a command-line client on the control, one subcommand per job.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tools/quorvex-cli/decode_command.h"

namespace {

struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
    const char* usage;
    const char* summary;
};

const Command kCommands[] = {
    {"decode", &quorvex::cli::RunDecode, quorvex::cli::kDecodeUsage,
     "decode a captured compressed frame into a BMP picture"},
};

void PrintUsage(std::ostream& os) {
    os << "usage: quorvex-cli COMMAND [ARGS]\n\ncommands:\n";
    for (const Command& c : kCommands) os << "  " << c.usage << "\n      " << c.summary << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        PrintUsage(argc < 2 ? std::cerr : std::cout);
        return argc < 2 ? 2 : 0;
    }
    for (const Command& c : kCommands) {
        if (std::strcmp(argv[1], c.name) == 0) {
            return c.run(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
        }
    }
    std::cerr << "quorvex-cli: unknown command \"" << argv[1] << "\"\n";
    PrintUsage(std::cerr);
    return 2;
}
