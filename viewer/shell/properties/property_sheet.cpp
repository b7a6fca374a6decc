/*
 * Builds the non-modal property dialog, deleted on close, with image, call-back and modem tabs
 * over the property_pages helpers. OpenPage fills a page from the settings record and the unit
 * only the first time its tab is shown, and OK or Apply then applies only the pages that were
 * opened. User edits call Changed, which enables Apply except while a page is being filled. Folder
 * choices, camera names and snapshot quality are written to the record at once and reported to the
 * host. The rest waits for Apply.
 */
#include "viewer/shell/properties/property_sheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>

#include "viewer/resources/string_table.h"

namespace quorvex::viewer {
namespace {

// String-table ids of the sheet title and the three tab captions.
constexpr int kStrProperties = 3080;
constexpr int kStrImagePage = 3077, kStrCallbackPage = 3078, kStrModemPage = 3079;

// Reads a fixed-size text field up to its first NUL or its full size, whichever comes first. A
// field filled to the brim is read without running past it.
QString Fixed(const char* text, size_t size) { return QString::fromLatin1(text, qsizetype(strnlen(text, size))); }

// Zero-fills the field and copies at most size - 1 bytes, so the field always ends in NUL. With
// size 8, the text "C:/data/x/" is stored as "C:/data".
void CopyFixed(char* field, size_t size, const QString& text) {
    const QByteArray bytes = text.toLatin1();
    std::memset(field, 0, size);
    std::memcpy(field, bytes.constData(), std::min<size_t>(size - 1, size_t(bytes.size())));
}

// The object name lets OpenImagePage find the control later with findChild. Returning the same
// pointer allows the call to wrap a new.
template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Bitmaps 115 and 244: the call-back number refused or saved.
QPixmap StatusPicture(bool saved) {
    // The 16 by 16 size matches the fixed size of phoneStatus_. Saved draws a green tick; refused
    // draws a red cross.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(saved ? QColor(0x20, 0xA0, 0x40) : QColor(0xD0, 0x20, 0x20), 2.4, Qt::SolidLine, Qt::RoundCap));
    if (saved) {
        p.drawPolyline(QPolygonF{{3, 8.5}, {6.5, 12}, {13, 4}});
    } else {
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    }
    return pixmap;
}

QString Standard(int32_t standard) {
    // Any standard other than kNtsc or kPal is shown as NONE.
    return standard == kNtsc ? QStringLiteral("NTSC") : standard == kPal ? QStringLiteral("PAL") : QStringLiteral("NONE");
}

}  // namespace

PropertySheet::PropertySheet(QWidget* parent, CCurentSet& set, ViewerState& state, PropertySheetHost& host)
    : QDialog(parent), set_(set), state_(state), host_(host) {
    setWindowTitle(QString::fromLatin1(ViewerString(kStrProperties)));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    // Tabs are added in page order because a tab index is used directly as kImagePage,
    // kCallbackPage or kModemPage.
    tabs_ = new QTabWidget;
    tabs_->addTab(BuildImagePage(), QString::fromLatin1(ViewerString(kStrImagePage)));
    tabs_->addTab(BuildCallbackPage(), QString::fromLatin1(ViewerString(kStrCallbackPage)));
    tabs_->addTab(BuildModemPage(), QString::fromLatin1(ViewerString(kStrModemPage)));
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply);
    // Apply stays disabled until Changed reports a user edit.
    buttons_->button(QDialogButtonBox::Apply)->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &PropertySheet::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &PropertySheet::reject);
    // Apply is disabled again only when every opened page applied. After a refusal it stays
    // enabled so the user can retry.
    connect(buttons_->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] {
        if (ApplyPages()) buttons_->button(QDialogButtonBox::Apply)->setEnabled(false);
    });

    // A stored page outside the three pages falls back to the image page.
    const int start = set_.PSPAGE >= kImagePage && set_.PSPAGE <= kModemPage ? set_.PSPAGE : kImagePage;
    tabs_->setCurrentIndex(start);
    // The start page is opened explicitly. The currentChanged connection is made only afterwards,
    // and selecting tab 0 on a new widget would not emit it anyway.
    OpenPage(start);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int page) {
        set_.PSPAGE = page;  // the sheet reopens on the page last shown
        OpenPage(page);
    });
}

// opening_ is set by OpenPage, so widget signals raised by filling a page do not enable Apply.
void PropertySheet::Changed() {
    // A page filling its controls from the unit is no change.
    if (buttons_ && !opening_) buttons_->button(QDialogButtonBox::Apply)->setEnabled(true);
}

// A folder setting: its field and "&Browse", which stores the folder chosen (with its slash)
// and then runs chosen.
template <size_t N>
QGroupBox* PropertySheet::FolderBox(const char* title, const char* name, char (&setting)[N], QLineEdit** field,
                                    std::function<void()> chosen) {
    auto* box = new QGroupBox(QString::fromLatin1(title));
    auto* row = new QHBoxLayout(box);
    *field = Named(new QLineEdit, name);
    (*field)->setReadOnly(true);
    // The button's object name is "Browse" followed by the setting name.
    auto* browse = Named(new QPushButton(QStringLiteral("&Browse")), (std::string("Browse") + name).c_str());
    row->addWidget(*field);
    row->addWidget(browse);
    QLineEdit* shown = *field;
    connect(browse, &QPushButton::clicked, this, [this, &setting, shown, chosen] {
        const QString folder = QFileDialog::getExistingDirectory(this, QString(), shown->text());
        // A cancelled folder dialog returns an empty string and changes nothing.
        if (folder.isEmpty()) return;
        // A trailing slash is added when missing. The stored copy may be cut to N - 1 bytes.
        CopyFixed(setting, N, folder.endsWith('/') ? folder : folder + '/');
        // The field is refreshed from the stored setting, so it shows any truncation.
        shown->setText(Fixed(setting, N));
        chosen();
    });
    return box;
}

// ---- page 0 ----

QWidget* PropertySheet::BuildImagePage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);

    // The JPEG and AVI folder takes effect at once: the host prepares the folders and is told the
    // settings changed, without waiting for Apply.
    grid->addWidget(FolderBox("Auto-save JPEG && AVI file to", "PATH_JPG", set_.PATH_JPG, &jpegFolder_,
                              [this] {
                                  host_.PrepareFolders();
                                  host_.SettingsApplied();
                              }),
                    0, 0, 1, 2);

    auto* camerasBox = new QGroupBox(QStringLiteral("Cameras"));
    auto* cameras = new QGridLayout(camerasBox);
    for (int i = 0; i < kCameraCount; ++i) {
        cameraShown_[size_t(i)] = new QCheckBox(QStringLiteral("#%1").arg(i + 1));
        cameraStandard_[size_t(i)] = new QLabel;
        auto* name = new QToolButton;
        name->setText(QStringLiteral(">>"));
        name->setToolTip(QStringLiteral("Camera name"));
        cameraName_[size_t(i)] = name;
        cameras->addWidget(cameraShown_[size_t(i)], i, 0);
        cameras->addWidget(cameraStandard_[size_t(i)], i, 1);
        cameras->addWidget(name, i, 2);
        // Only the shown check box counts as a pending change. The name button below writes the
        // record at once.
        connect(cameraShown_[size_t(i)], &QCheckBox::toggled, this, [this] { Changed(); });
        connect(name, &QToolButton::clicked, this, [this, i] {
            std::string text = CameraName(set_, i);
            // The dialog shows the one-based camera number. On cancel, the record is not touched.
            if (!RunCameraNameDialog(this, i + 1, &text)) return;
            SetCameraName(set_, i, text);
            host_.SettingsApplied();
        });
    }
    auto* search = Named(new QPushButton(QStringLiteral("&Search")), "Search");
    cameras->addWidget(search, kCameraCount, 0, 1, 3);
    grid->addWidget(camerasBox, 1, 0, 3, 1);
    connect(search, &QPushButton::clicked, this, [this] {
        // Rows are refreshed only when the host reports that the search succeeded.
        if (host_.SearchCameras()) ShowCameraRows();
    });

    auto* timeBox = new QGroupBox(QStringLiteral("Quorvex's Time"));
    auto* timeLayout = new QVBoxLayout(timeBox);
    clock_ = Named(new QLabel, "Clock");
    auto* check = Named(new QPushButton(QStringLiteral("&Check current time")), "CheckTime");
    auto* setNow = Named(new QPushButton(QStringLiteral("S&et current time")), "SetTime");
    timeLayout->addWidget(clock_);
    timeLayout->addWidget(check);
    timeLayout->addWidget(setNow);
    grid->addWidget(timeBox, 1, 1);
    connect(check, &QPushButton::clicked, this, [this] { ShowClock(); });
    connect(setNow, &QPushButton::clicked, this, [this] {
        win::LONG result = 0;
        // The clock is read back afterwards, so the label shows what the unit now holds.
        if (auto* control = host_.SheetControl()) control->QX_TimerSet(0, 0, 0, 0, 0, 0, 0, &result);
        ShowClock();
    });

    auto* ringBox = new QGroupBox(QStringLiteral("Connection properties"));
    auto* ringRow = new QHBoxLayout(ringBox);
    ringCount_ = Named(new QLineEdit, "RingCount");
    // Two characters may be typed, but RingCountFromText reads only the first.
    ringCount_->setMaxLength(2);
    ringCount_->setFixedWidth(36);
    auto* up = new QToolButton;
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton;
    down->setArrowType(Qt::DownArrow);
    ringRow->addWidget(new QLabel(QStringLiteral("Connect after ")));
    ringRow->addWidget(ringCount_);
    ringRow->addWidget(up);
    ringRow->addWidget(down);
    ringRow->addWidget(new QLabel(QStringLiteral(" rings")));
    ringRow->addStretch();
    grid->addWidget(ringBox, 2, 1);
    // The arrows step from the parsed field and clamp to 1..4. For example, "4" plus 1 stays 4,
    // and an empty field minus 1 becomes 1 - 1 = 0, clamped to 1.
    const auto step = [this](int by) {
        const int count = std::clamp(RingCountFromText(ringCount_->text().toStdString()) + by, kRingCountMin,
                                     kRingCountMax);
        ringCount_->setText(QString::number(count));
    };
    connect(up, &QToolButton::clicked, this, [step] { step(1); });
    connect(down, &QToolButton::clicked, this, [step] { step(-1); });
    connect(ringCount_, &QLineEdit::textEdited, this, [this] { Changed(); });
    // textChanged also fires for the arrows' setText, so stepping counts as a change. Fills during
    // opening are muted by opening_.
    connect(ringCount_, &QLineEdit::textChanged, this, [this] { Changed(); });

    auto* qualityBox = new QGroupBox(QStringLiteral("Snapshot quality settings"));
    auto* qualityLayout = new QGridLayout(qualityBox);
    const char* sizes[3] = {"&Large", "&Medium", "S&mall"};
    auto* sizeGroup = new QButtonGroup(this);
    // The button id is the level: level 0 is Large in column 2, and level 2 is Small in column 0.
    for (int level = 2; level >= 0; --level) {
        snapshotSize_[size_t(level)] = Named(new QRadioButton(QString::fromLatin1(sizes[level])), sizes[level]);
        sizeGroup->addButton(snapshotSize_[size_t(level)], level);
        qualityLayout->addWidget(snapshotSize_[size_t(level)], 0, 2 - level);
    }
    quality_ = Named(new QSlider(Qt::Horizontal), "Quality");
    quality_->setRange(kSnapshotQualityMin, kSnapshotQualityMax);
    qualityLayout->addWidget(new QLabel(QStringLiteral("lowest")), 1, 0);
    qualityLayout->addWidget(quality_, 1, 1);
    qualityLayout->addWidget(new QLabel(QStringLiteral("highest")), 1, 2);
    grid->addWidget(qualityBox, 3, 1);
    connect(sizeGroup, &QButtonGroup::idClicked, this,
            [this](int level) { quality_->setValue(set_.FOTO_QUALITY[level]); });
    // Writes the slider value into the entry of the currently checked size and reports it to the
    // host right away.
    const auto storeQuality = [this] {
        set_.FOTO_QUALITY[SnapshotSize()] = quality_->value();
        host_.SettingsApplied();
    };
    connect(quality_, &QSlider::sliderReleased, this, storeQuality);
    connect(quality_, &QSlider::actionTriggered, this, [this, storeQuality](int action) {
        // Keyboard and page steps end at once; a drag ends at the release.
        if (action != QAbstractSlider::SliderMove) QMetaObject::invokeMethod(this, storeQuality, Qt::QueuedConnection);
    });

    auto* saveBox = new QGroupBox(QStringLiteral("Save snapshots as:"));
    auto* saveRow = new QHBoxLayout(saveBox);
    saveJpg_ = Named(new QRadioButton(QStringLiteral("JPG file")), "JPG file");
    saveAvi_ = Named(new QRadioButton(QStringLiteral("AVI file")), "AVI file");
    saveRow->addWidget(saveJpg_);
    saveRow->addWidget(saveAvi_);
    grid->addWidget(saveBox, 4, 0);
    // JPG and AVI share a parent and are auto-exclusive, so toggling either one toggles saveAvi_.
    // One connection covers both.
    connect(saveAvi_, &QRadioButton::toggled, this, [this] { Changed(); });
    autoResize_ = Named(new QCheckBox(QStringLiteral("Enable image window auto resize")), "AutoResize");
    grid->addWidget(autoResize_, 4, 1);
    connect(autoResize_, &QCheckBox::toggled, this, [this] { Changed(); });
    return page;
}

int PropertySheet::SnapshotSize() const {
    // Returns the first checked size, or 0 (Large) when none is checked.
    for (int level = 0; level < 3; ++level)
        if (snapshotSize_[size_t(level)]->isChecked()) return level;
    return 0;
}

void PropertySheet::ShowCameraRows() {
    for (int i = 0; i < kCameraCount; ++i) {
        const int32_t standard = set_.detectedStandard[i];
        cameraStandard_[size_t(i)]->setText(Standard(standard));
        // setChecked can emit toggled. After a Search, outside opening, a changed row enables
        // Apply.
        cameraShown_[size_t(i)]->setChecked(set_.CAMERASHOWN[i] != 0);
        for (QWidget* w : {static_cast<QWidget*>(cameraShown_[size_t(i)]), static_cast<QWidget*>(cameraStandard_[size_t(i)]),
                           static_cast<QWidget*>(cameraName_[size_t(i)])})
            w->setEnabled(standard == kPal || standard == kNtsc);
    }
}

void PropertySheet::ShowClock() {
    UnitClock clock;
    // If the unit does not answer, the label keeps its previous text.
    if (!ReadUnitClock(host_.SheetControl(), &clock)) return;
    const QLocale locale;
    // QDate works out the weekday itself, so the unit's weekday is not used here. The format
    // gives, for example, "Sun Mar 07 2004 09:05:03" in an English locale.
    const QDate date(clock.year, clock.month, clock.day);
    const QTime time(clock.hours, clock.minutes, clock.seconds);
    clock_->setText(locale.toString(date, QStringLiteral("ddd' 'MMM' 'dd' 'yyyy' '")) +
                    locale.toString(time, QStringLiteral("HH':'mm':'ss")));
}

void PropertySheet::OpenImagePage() {
    // A stored scale level outside 0..2 is clamped before it is used as an index.
    const int level = std::clamp(set_.FOTO_SCALE_LEVEL, 0, 2);
    snapshotSize_[size_t(level)]->setChecked(true);
    quality_->setValue(set_.FOTO_QUALITY[level]);
    (set_.SAVESNAPSHOTSINAVI ? saveAvi_ : saveJpg_)->setChecked(true);
    autoResize_->setChecked(set_.ENABLE_AUTORESIZE != 0);
    ShowCameraRows();
    ShowClock();
    jpegFolder_->setText(Fixed(set_.PATH_JPG, sizeof set_.PATH_JPG));
    int rings = 0;
    // When the unit does not answer, the ring field stays empty.
    if (ReadRingCount(host_.SheetControl(), &rings)) ringCount_->setText(QString::number(rings));
    const bool streaming = state_.streaming.load() != 0;
    // These names must match the ones given through Named in BuildImagePage. The four controls are
    // enabled only while streaming.
    for (const char* name : {"Search", "Quality", "CheckTime", "SetTime"})
        findChild<QWidget*>(QString::fromLatin1(name))->setEnabled(streaming);
}

bool PropertySheet::ApplyImagePage() {
    // The count is sent only when it differs from RINGCOUNT. An empty field applies as 1.
    ApplyRingCount(host_.SheetControl(), set_, RingCountFromText(ringCount_->text().toStdString()), this,
                   state_.waitingMode.load() != 0);
    // Relayout when auto-resize is newly switched on. This compares against the old
    // ENABLE_AUTORESIZE, so that field is written only after this check.
    bool relayout = autoResize_->isChecked() && set_.ENABLE_AUTORESIZE == 0;
    for (int i = 0; i < kCameraCount; ++i) {
        const int32_t shown = cameraShown_[size_t(i)]->isChecked() ? 1 : 0;
        // For example, a camera detected as PAL whose box went from unchecked to checked forces a
        // rebuild. A kNoCamera camera's flag is still stored but does not force one.
        if (shown != set_.CAMERASHOWN[i] && set_.detectedStandard[i] != kNoCamera) relayout = true;
        set_.CAMERASHOWN[i] = shown;
    }
    set_.ENABLE_AUTORESIZE = autoResize_->isChecked() ? 1 : 0;
    if (relayout) host_.RebuildDisplayOrder();
    set_.SAVESNAPSHOTSINAVI = saveAvi_->isChecked() ? 1 : 0;
    host_.PrepareFolders();
    // This page always reports success; a ring-count refusal is shown by ApplyRingCount and does
    // not block OK.
    return true;
}

// ---- page 1 ----

QWidget* PropertySheet::BuildCallbackPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);

    auto* phoneBox = new QGroupBox(QStringLiteral("Callback phone number"));
    auto* phoneRow = new QHBoxLayout(phoneBox);
    phone_ = Named(new QLineEdit, "Phone");
    phoneStatus_ = Named(new QLabel, "PhoneStatus");
    phoneStatus_->setFixedSize(16, 16);
    tone_ = Named(new QRadioButton(QStringLiteral("Tone Dial")), "Tone Dial");
    pulse_ = Named(new QRadioButton(QStringLiteral("Pulse Dial")), "Pulse Dial");
    phoneRow->addWidget(phone_);
    phoneRow->addWidget(phoneStatus_);
    phoneRow->addWidget(tone_);
    phoneRow->addWidget(pulse_);
    layout->addWidget(phoneBox);

    layout->addWidget(
        FolderBox("Save callback images to:", "CALLBACKPATH", set_.CALLBACKPATH, &callbackFolder_, [this] { Changed(); }));

    auto* dialBox = new QGroupBox(QStringLiteral("Dialing properties"));
    auto* dial = new QGridLayout(dialBox);
    attempts_ = Named(new QSpinBox, "Attempts");
    attempts_->setRange(kCallAttemptsMin, kCallAttemptsMax);
    pause_ = Named(new QSpinBox, "Pause");
    pause_->setRange(kCallPauseMin, kCallPauseMax);
    dial->addWidget(new QLabel(QStringLiteral("Number of sequential Callback attempts")), 0, 0);
    dial->addWidget(attempts_, 0, 1);
    dial->addWidget(new QLabel(QStringLiteral("Pause between Callback attempts (in minutes)")), 1, 0);
    dial->addWidget(pause_, 1, 1);
    layout->addWidget(dialBox);

    auto* eventBox = new QGroupBox(QStringLiteral("Service callback alarm event"));
    auto* events = new QVBoxLayout(eventBox);
    beep_ = Named(new QCheckBox(QStringLiteral("Sound beep")), "BEEP");
    toggle_ = Named(new QCheckBox(QStringLiteral("Resume motion detection after callback event")), "TOGGLE");
    background_ = Named(new QCheckBox(QStringLiteral("Download images in background mode")), "DOWNLOADONBK");
    for (QCheckBox* box : {beep_, toggle_, background_}) events->addWidget(box);
    layout->addWidget(eventBox);

    auto* sensorsBox = new QGroupBox(QStringLiteral("Sensors control"));
    auto* sensorsRow = new QHBoxLayout(sensorsBox);
    auto* alarms = Named(new QPushButton(QStringLiteral("&Alarm sensors")), "AlarmSensors");
    sensorsRow->addWidget(alarms);
    sensorsRow->addStretch();
    layout->addWidget(sensorsBox);
    connect(alarms, &QPushButton::clicked, this, [this] { host_.OpenSensorsDialog(); });

    // textEdited fires only on typing, so filling the field on open is not a change.
    for (QLineEdit* edit : {phone_}) connect(edit, &QLineEdit::textEdited, this, [this] { Changed(); });
    // clicked, rather than toggled, leaves programmatic setChecked out.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{tone_, pulse_, beep_, toggle_, background_})
        connect(b, &QAbstractButton::clicked, this, [this] { Changed(); });
    // valueChanged also fires on setValue during opening, which opening_ mutes.
    for (QSpinBox* spin : {attempts_, pause_}) connect(spin, &QSpinBox::valueChanged, this, [this] { Changed(); });
    return page;
}

void PropertySheet::OpenCallbackPage() {
    // Reading also writes the unit's raw attempts and pause into NUMCALLTRY and DURATION.
    const CallbackSettings read = ReadCallbackSettings(host_.SheetControl(), set_);
    phone_->setText(QString::fromStdString(read.number));
    (read.tone ? tone_ : pulse_)->setChecked(true);
    attempts_->setValue(read.attempts);
    pause_->setValue(read.pause);
    beep_->setChecked(set_.BEEP != 0);
    toggle_->setChecked(set_.TOGGLE != 0);
    background_->setChecked(set_.DOWNLOADONBK != 0);
    callbackFolder_->setText(Fixed(set_.CALLBACKPATH, sizeof set_.CALLBACKPATH));
}

bool PropertySheet::ApplyCallbackPage() {
    const CallbackSettings edited{attempts_->value(), pause_->value(), tone_->isChecked(),
                                  phone_->text().toLatin1().toStdString()};
    const CallbackApply outcome = ApplyCallbackSettings(host_.SheetControl(), set_, edited, this);
    // The status picture shows the outcome of every apply: a tick only when the unit saved.
    phoneStatus_->setPixmap(StatusPicture(outcome == CallbackApply::kSaved));
    // The three alarm-event flags are stored whatever the unit answered.
    set_.BEEP = beep_->isChecked() ? 1 : 0;
    set_.TOGGLE = toggle_->isChecked() ? 1 : 0;
    set_.DOWNLOADONBK = background_->isChecked() ? 1 : 0;
    if (outcome == CallbackApply::kSaved) {
        set_.NUMCALLTRY = edited.attempts;
        set_.DURATION = edited.pause;
        return true;
    }
    // On a refusal, Apply stays enabled and the page reports failure, so ApplyPages brings it to
    // the front.
    Changed();
    return false;
}

// ---- page 2 ----

QWidget* PropertySheet::BuildModemPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* initBox = new QGroupBox(QStringLiteral("Modem Init String and Baudrate Settings"));
    auto* init = new QGridLayout(initBox);
    initString_ = Named(new QLineEdit, "InitString");
    lineFeed_ = Named(new QCheckBox(QStringLiteral("&LF")), "LF");
    carriageReturn_ = Named(new QCheckBox(QStringLiteral("&CR")), "CR");
    init->addWidget(initString_, 0, 0);
    init->addWidget(lineFeed_, 0, 1);
    init->addWidget(carriageReturn_, 0, 2);
    init->addWidget(new QLabel(QStringLiteral("ATE0S0=2X0V0B20&J3<LF> - ISDN")), 1, 0, 1, 3);
    init->addWidget(new QLabel(QStringLiteral("ATE0S0=2X0V0L0<LF><CR>- US Robotics ext. modem")), 2, 0, 1, 3);
    layout->addWidget(initBox);

    auto* speedBox = new QGroupBox(QStringLiteral("Ext.Modem RS232 speed"));
    auto* speedRow = new QVBoxLayout(speedBox);
    // Captions follow the order of kModemSpeeds, so the radio at index i stands for
    // kModemSpeeds[i]. The captions also serve as object names.
    const char* captions[5] = {"115200 baud", "57600  baud", "38400  baud", "19200  baud", "9600  baud"};
    for (size_t i = 0; i < speeds_.size(); ++i) {
        speeds_[i] = Named(new QRadioButton(QString::fromLatin1(captions[i])), captions[i]);
        speedRow->addWidget(speeds_[i]);
        connect(speeds_[i], &QRadioButton::clicked, this, [this] {
            // Only user clicks and edits set modemModified_, so an opened but untouched page sends
            // nothing.
            modemModified_ = true;
            Changed();
        });
    }
    layout->addWidget(speedBox);
    layout->addStretch();
    connect(initString_, &QLineEdit::textEdited, this, [this] {
        modemModified_ = true;
        Changed();
    });
    for (QCheckBox* box : {lineFeed_, carriageReturn_})
        connect(box, &QCheckBox::clicked, this, [this] {
            modemModified_ = true;
            Changed();
        });
    return page;
}

void PropertySheet::OpenModemPage() {
    const ModemInitSettings read = ReadModemInit(host_.SheetControl());
    initString_->setText(QString::fromStdString(read.text));
    carriageReturn_->setChecked(read.carriageReturn);
    lineFeed_->setChecked(read.lineFeed);
    // If the unit reports a speed not in the list, no radio is checked.
    for (size_t i = 0; i < speeds_.size(); ++i) speeds_[i]->setChecked(kModemSpeeds[i] == read.speed);
    modemModified_ = false;
}

bool PropertySheet::ApplyModemPage() {
    // An unmodified page applies as success without asking the unit.
    if (!modemModified_) return true;
    ModemInitSettings edited;
    edited.text = initString_->text().toLatin1().toStdString();
    edited.carriageReturn = carriageReturn_->isChecked();
    edited.lineFeed = lineFeed_->isChecked();
    // With no radio checked, the ModemInitSettings default of 9600 is sent.
    for (size_t i = 0; i < speeds_.size(); ++i)
        if (speeds_[i]->isChecked()) edited.speed = kModemSpeeds[i];
    if (!ApplyModemInit(host_.SheetControl(), edited, this)) return false;
    // After a failure the flag stays set, so the next Apply tries again.
    modemModified_ = false;
    return true;
}

// ---- the sheet ----

void PropertySheet::OpenPage(int page) {
    // A page already opened is not refilled, so returning to its tab keeps the user's edits.
    if (page < 0 || page > kModemPage || opened_[size_t(page)]) return;
    opened_[size_t(page)] = true;
    // Set around the fill so that Changed ignores the signals the widgets raise.
    opening_ = true;
    switch (page) {
        case kImagePage: OpenImagePage(); break;
        case kCallbackPage: OpenCallbackPage(); break;
        default: OpenModemPage(); break;
    }
    opening_ = false;
}

bool PropertySheet::ApplyPages() {
    using Apply = bool (PropertySheet::*)();
    const Apply apply[] = {&PropertySheet::ApplyImagePage, &PropertySheet::ApplyCallbackPage,
                           &PropertySheet::ApplyModemPage};
    bool all = true;
    for (int page = kImagePage; page <= kModemPage; ++page) {
        // Pages never opened are skipped, so unseen values are not rewritten. Every opened page is
        // applied, even after an earlier one failed.
        if (!opened_[size_t(page)] || (this->*apply[page])()) continue;
        // Only the first failing page is brought to the front. The tab change also stores PSPAGE;
        // OpenPage does nothing because the page is already open.
        if (all) tabs_->setCurrentIndex(page);
        all = false;
    }
    // The host is notified even when a page failed, since earlier pages may already have written
    // the record.
    host_.SettingsApplied();
    return all;
}

void PropertySheet::accept() {
    // The dialog stays open on any failure. Because of WA_DeleteOnClose, a successful accept also
    // deletes the sheet.
    if (ApplyPages()) QDialog::accept();
}

// ---- dialog 432 ----

bool RunCameraNameDialog(QWidget* parent, int camera, std::string* name) {
    // Runs modally on the stack. The field, label and buttons are owned by the dialog through its
    // layout.
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Camera name"));
    auto* field = new QLineEdit(QString::fromStdString(*name));
    // The length limit matches the 18 characters SetCameraName stores.
    field->setMaxLength(int(kCameraNameChars));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Camera %1").arg(camera)));
    layout->addWidget(field);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return false;
    *name = field->text().toLatin1().toStdString();
    return true;
}

}  // namespace quorvex::viewer
