#pragma once
// The sensors-and-relays panel (bottom panel 1): eight lamps, one per sensor input, red while
// its input is in alarm, and four relay switches, lit while the relay is on. A lamp click asks
// for the "SENSORSCONTROL" dialog (commands 3101..3108), a switch click for a relay toggle
// (3097..3100). Painted in the skin's colours. GUI thread only.
#include <QColor>
#include <QPixmap>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "viewer/media/curent_set.h"

namespace quorvex::viewer {

constexpr int kCmdFirstRelay = 3097;
constexpr int kCmdFirstSensor = 3101;

// The lamp of a sensor input (the dialog's state pictures 410 and 411 too).
QPixmap SensorLamp(bool alarm, int diameter, qreal dpr);

class SensorsPanel : public QWidget {
public:
    SensorsPanel(QWidget* parent, const CCurentSet& set, std::function<void(int command)> command);

    void SetColors(const QColor& face, const QColor& frame, const QColor& text);
    void SetSensor(int input, bool alarm);
    void SetRelay(int relay, bool on);
    bool SensorAlarm(int input) const { return alarms_[static_cast<size_t>(input)]; }
    bool RelayOn(int relay) const { return relays_[static_cast<size_t>(relay)]; }
    // Where a lamp or switch sits (for clicks and tests).
    QRect SensorRect(int input) const;
    QRect RelayRect(int relay) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;  // tool tips: the input's name

private:
    QString SensorName(int input) const;

    const CCurentSet& set_;
    std::function<void(int)> command_;
    std::array<bool, kSensorCount> alarms_{};
    std::array<bool, kRelayCount> relays_{};
    QColor face_{0x99, 0x99, 0x99}, frame_{0x66, 0x66, 0x66}, text_{Qt::black};
};

}  // namespace quorvex::viewer
