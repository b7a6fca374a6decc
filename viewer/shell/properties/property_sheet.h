#pragma once
// The modeless property sheet "Properties": image properties, call-back properties and modem
// configuration, over the rules of property_pages.h. A page reads the unit when it is first
// shown and is applied (Apply, OK) only once it has been shown; a page whose values the unit
// refused keeps the sheet open on OK, so nothing typed is lost. GUI thread only.
#include <QDialog>
#include <array>
#include <functional>

#include "viewer/shell/properties/property_pages.h"
#include "viewer/shell/viewer_state.h"

class QAbstractButton;
class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;

namespace quorvex::viewer {

// What the sheet asks of the main window.
class PropertySheetHost {
public:
    virtual ~PropertySheetHost() = default;
    virtual control::IQX30Control* SheetControl() = 0;
    // Layout with recompute 1 (the display order follows CAMERASHOWN) and 0x800F.
    virtual void RebuildDisplayOrder() = 0;
    virtual void PrepareFolders() = 0;
    virtual bool SearchCameras() = 0;  // "&Search"
    virtual void OpenSensorsDialog() = 0;  // "&Alarm sensors"
    virtual void SettingsApplied() = 0;
};

class PropertySheet : public QDialog {
public:
    enum Page { kImagePage = 0, kCallbackPage = 1, kModemPage = 2 };

    PropertySheet(QWidget* parent, CCurentSet& set, ViewerState& state, PropertySheetHost& host);

    // Apply every page shown so far; false when a page refused (it is then the current page).
    bool ApplyPages();
    QTabWidget* Tabs() const { return tabs_; }
    // Controls by their caption (tests).
    template <typename T>
    T* Control(const char* objectName) const {
        return findChild<T*>(QString::fromLatin1(objectName));
    }

protected:
    void accept() override;

private:
    QWidget* BuildImagePage();
    QWidget* BuildCallbackPage();
    QWidget* BuildModemPage();
    void OpenPage(int page);  // first showing: read the unit
    void OpenImagePage();
    void OpenCallbackPage();
    void OpenModemPage();
    bool ApplyImagePage();
    bool ApplyCallbackPage();
    bool ApplyModemPage();
    void Changed();
    template <size_t N>
    QGroupBox* FolderBox(const char* title, const char* name, char (&setting)[N], QLineEdit** field,
                         std::function<void()> chosen);
    void ShowClock();
    void ShowCameraRows();
    int SnapshotSize() const;  // FOTO_SCALE_LEVEL index of the checked radio

    CCurentSet& set_;
    ViewerState& state_;
    PropertySheetHost& host_;
    QTabWidget* tabs_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    std::array<bool, 3> opened_{};
    bool modemModified_ = false;
    bool opening_ = false;

    // page 0
    QLineEdit* jpegFolder_ = nullptr;
    std::array<QCheckBox*, kCameraCount> cameraShown_{};
    std::array<QLabel*, kCameraCount> cameraStandard_{};
    std::array<QAbstractButton*, kCameraCount> cameraName_{};
    QLabel* clock_ = nullptr;
    QLineEdit* ringCount_ = nullptr;
    std::array<QRadioButton*, 3> snapshotSize_{};  // index = FOTO_SCALE_LEVEL (0 large)
    QSlider* quality_ = nullptr;
    QRadioButton* saveAvi_ = nullptr;
    QRadioButton* saveJpg_ = nullptr;
    QCheckBox* autoResize_ = nullptr;
    // page 1
    QLineEdit* phone_ = nullptr;
    QLabel* phoneStatus_ = nullptr;
    QRadioButton* tone_ = nullptr;
    QRadioButton* pulse_ = nullptr;
    QLineEdit* callbackFolder_ = nullptr;
    QSpinBox* attempts_ = nullptr;
    QSpinBox* pause_ = nullptr;
    QCheckBox* beep_ = nullptr;
    QCheckBox* toggle_ = nullptr;
    QCheckBox* background_ = nullptr;
    // page 2
    QLineEdit* initString_ = nullptr;
    QCheckBox* lineFeed_ = nullptr;
    QCheckBox* carriageReturn_ = nullptr;
    std::array<QRadioButton*, 5> speeds_{};
};

// Dialog 432: a camera's name (up to 18 characters) under the label "Camera %d". True on OK.
bool RunCameraNameDialog(QWidget* parent, int camera, std::string* name);

}  // namespace quorvex::viewer
