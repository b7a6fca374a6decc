#pragma once
// The PTZ panel (bottom panel 4): the active camera's pad, zoom and focus controls, auto focus
// and presets; the held controls of the cameras that move while a button is held; the spatial
// window of the VISCA cameras. Hold-to-move cameras start on press and stop on release; VISCA
// cameras take absolute positions from the pad, the zoom and focus strips and the spatial
// window. Every packet goes out through the transfer function in order; the active camera's
// record is written back to the settings after each change. GUI thread only.
#include <QDialog>
#include <QWidget>
#include <functional>
#include <optional>

#include "viewer/media/curent_set.h"
#include "viewer/widgets/ptz/ptz_hold.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace quorvex::viewer {

class PtzPad;
class PtzSpatialView;

class PtzPanel : public QWidget {
public:
    // Hands one packet to the camera's line (answer_bytes 0: no answer awaited).
    using Transfer = std::function<long(const ptz::Packet& packet, int answer_bytes, uint8_t* answer)>;
    // Shows a refusal to the user.
    using Message = std::function<void(const char* text)>;

    PtzPanel(QWidget* parent, CCurentSet& set, Transfer transfer, Message message);

    // Shows the record of PTZACTIVECAM (after the settings changed elsewhere).
    void ShowActiveCamera();

    // For tests and the screenshot tool.
    PtzPad* Pad() const { return pad_; }
    QToolButton* ZoomInButton() const { return zoomIn_; }
    QSlider* ZoomStrip() const { return zoomStrip_; }
    QLineEdit* PresetNameEdit() const { return presetName_; }
    QListWidget* PresetList() const { return presets_; }
    QTabWidget* Pages() const { return pages_; }
    PtzSpatialView* Spatial() const { return spatial_; }
    void SavePresetClicked();
    void ClearPresetClicked();
    void GoToPresetClicked();
    void SetIdentifierClicked();

protected:
    void hideEvent(QHideEvent* event) override;  // a move still held stops

private:
    friend class PtzPad;
    friend class PtzSpatialView;
    int ActiveIndex() const;
    PtzCameraRecord Record() const { return ReadCamRecord(set_, ActiveIndex()); }
    void Send(const ptz::Packets& packets);
    void Store(const PtzCameraRecord& record);
    void UpdateControls();
    void RefreshPresets();
    QToolButton* HoldButton(const char* text, int tip, ptz::Region::Kind kind);
    QPushButton* IdentifierButton();
    void PadPressed(QPoint at);
    void PadDragged(QPoint at);
    void PadReleased();
    void AutoFocusToggled(bool on);
    QWidget* HeldControlsPage();
    QWidget* SpatialPage();
    QWidget* NotedPage(QWidget* controls, QLabel** note, const char* text);
    void SpatialPressed(QPoint at);
    void SpatialWheel(int notches);
    void SpatialCentre();

    CCurentSet& set_;
    Transfer transfer_;
    Message message_;
    ptz::HoldToMove hold_;
    QTabWidget* pages_ = nullptr;
    QComboBox* camera_ = nullptr;
    PtzPad* pad_ = nullptr;
    QToolButton* zoomIn_ = nullptr;
    QToolButton* zoomOut_ = nullptr;
    QToolButton* focusPlus_ = nullptr;
    QToolButton* focusMinus_ = nullptr;
    QSlider* zoomStrip_ = nullptr;
    QSlider* focusStrip_ = nullptr;
    QCheckBox* autoFocus_ = nullptr;
    // Held controls page.
    QWidget* heldControls_ = nullptr;
    QCheckBox* heldAutoFocus_ = nullptr;
    QLabel* heldIdentifier_ = nullptr;
    QLabel* heldNote_ = nullptr;
    // Spatial window page.
    QWidget* spatialControls_ = nullptr;
    PtzSpatialView* spatial_ = nullptr;
    QLabel* spatialPosition_ = nullptr;
    QLabel* spatialNote_ = nullptr;
    QListWidget* presets_ = nullptr;
    QLineEdit* presetName_ = nullptr;
    bool updating_ = false;  // controls being filled from the record: their signals send nothing
};

// The set-camera-identifier dialog: the address (VISCA, PHILIPS, 1..6) or the three digits of
// a KALATEL identifier; for VISCA it searches the line for cameras when it opens. OK stores the
// values in the record.
class PtzIdDialog : public QDialog {
public:
    PtzIdDialog(QWidget* parent, PtzCameraRecord& record, const PtzPanel::Transfer& transfer);
    QString Detected() const;
    // The address spin box, or the hundreds, tens and units ones (KALATEL).
    QSpinBox* Spin(int index) const { return spins_[index]; }

private:
    void Store();

    PtzCameraRecord& record_;
    QSpinBox* spins_[3] = {};
    QLabel* detected_ = nullptr;
};

// The pan/tilt pad: eight arrow regions around a centre that returns the camera home.
class PtzPad : public QWidget {
public:
    explicit PtzPad(PtzPanel* panel);
    // The arrow under a point (nullopt: the centre or outside).
    std::optional<ptz::Region> RegionAt(QPoint at) const;
    QPoint CentreOf(ptz::Direction direction) const;
    QSize sizeHint() const override { return {96, 96}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PtzPanel* panel_;
};

// The spatial window: the reachable field with the current view drawn in it; presses, drags
// and the wheel go to the panel.
class PtzSpatialView : public QWidget {
public:
    explicit PtzSpatialView(PtzPanel* panel);
    QSize sizeHint() const override { return {128, 64}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    PtzPanel* panel_;
};

}  // namespace quorvex::viewer
