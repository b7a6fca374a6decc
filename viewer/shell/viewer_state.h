#pragma once
// The viewer's connection and window flags, shared by the event handling, the connection flow
// and the windows. They are written on the GUI thread; the control's threads only read them
// (an event handler asks whether pictures are streaming or motion is being monitored), so
// each is an atomic.
#include <atomic>
#include <cstdint>

namespace quorvex::viewer {

// Bottom panel shown below the camera area.
enum Panel : int {
    kPanelNone = 0,
    kPanelSensors = 1,
    kPanelMotion = 2,
    kPanelImageMemory = 3,
    kPanelPtz = 4,
};

struct ViewerState {
    // Connection.
    std::atomic<int> reconnectRequested{0};  // after the next failed initialisation: dialog 421, reconnect
    std::atomic<int> disconnectPending{0};   // a disconnection runs; blocks another and closing
    std::atomic<int> connecting{0};          // link reported up, post-connect initialisation not yet run
    std::atomic<int> streaming{0};           // initialised and video flowing
    std::atomic<int> startInWaitingMode{0};  // "/w" on the command line
    std::atomic<int> waitingMode{0};         // the control waits for the unit's call; window in the tray
    std::atomic<int> modemConnection{0};     // the link runs through a modem
    std::atomic<int> connectRate{0};         // last QX_GetRateConnect

    // Windows.
    std::atomic<int> activePanel{kPanelNone};
    std::atomic<int> inTray{0};
    std::atomic<int> motionMonitoring{0};      // motion panel active: motion reports are shown
    std::atomic<int> snapshotDownloadRunning{0};
    std::atomic<int> touringRunning{0};

    // Sensor and relay reports, kept for the alarm marks and the sensors panel.
    std::atomic<int> sensorInputs{0};       // last input byte from the unit
    std::atomic<int> alarmMask{0};          // DEFSTATESENSORS ^ sensorInputs
    std::atomic<int> relayStates{0};        // last relay byte from the unit
    std::atomic<int> refreshSensorMarks{0};  // process the next sensor report even if unchanged

    // Results of the post-connect initialisation.
    std::atomic<int> camerasFound{0};
    std::atomic<int> currentCamera{0};
};

}  // namespace quorvex::viewer
