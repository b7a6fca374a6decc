#pragma once
// The viewer's command line. Qt-free; read once in main() before any window exists.
//
// "/w" (or "-w": any command line whose second character is a lower-case 'w') starts in
// waiting mode in the tray; "/W" does not. "--port N" opens COM N at start, exactly like the
// connection dialog's COM choice (kiosks, the demo and the end-to-end tests use it).
#include <string>
#include <vector>

namespace quorvex::viewer {

struct StartupOptions {
    bool startInWaitingMode = false;
    int port = 0;  // COM port to open at start, 0 = none
    bool help = false;
    std::string error;  // non-empty: the command line was refused (with this reason)
};

StartupOptions ParseStartupOptions(const std::vector<std::string>& args);  // without argv[0]

const char* StartupUsage();

}  // namespace quorvex::viewer
