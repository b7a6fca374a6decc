/*
 * The PTZ panel and its three helper widgets turn pointer and button input into packets for the
 * active camera. Every handler follows the same cycle: read the active record from the settings
 * with Record(), let a ptz:: function change a copy and return packets, send those packets in
 * order through transfer_, write the copy back with Store(), then refresh the widgets. The pad and
 * the hold buttons go through the shared hold_ state for cameras that move while held. The spatial
 * view and the identifier dialog only report to the panel or edit a record the panel passed in.
 * The updating_ flag stops signals raised while the widgets are filled from the record from
 * sending anything.
 */
#include "viewer/widgets/ptz/ptz_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QWheelEvent>
#include <cstring>

#include "viewer/resources/string_table.h"
#include "viewer/widgets/ptz/ptz_pages.h"

namespace quorvex::viewer {

namespace {

// Wraps a string-table entry as a QString, reading its bytes as Latin-1.
QString Text(int id) { return QString::fromLatin1(ViewerString(id)); }

// Pad cells (column, row) of the eight directions in their numbering.
constexpr QPoint kCells[ptz::kDirectionCount] = {{0, 1}, {2, 1}, {1, 0}, {1, 2}, {0, 0}, {2, 0}, {0, 2}, {2, 2}};

// Maps a pixel coordinate 0..extent-1 onto 0..255 and clamps it. With extent 96, x=48 gives
// 48*255/95 = 128. An extent of 0 or 1 gives 0, which avoids dividing by zero.
int Scale255(int v, int extent) { return extent > 1 ? std::clamp(v * 255 / (extent - 1), 0, 255) : 0; }

}  // namespace

// ---- pad ----

PtzPad::PtzPad(PtzPanel* panel) : QWidget(panel), panel_(panel) {
    setObjectName(QStringLiteral("PTZPAD"));
    setToolTip(Text(3161));
    setMinimumSize(60, 60);
}

// Splits the pad into a 3 x 3 grid and finds the direction whose cell holds the point. With width
// 96, x=70 gives column 210/96 = 2. The middle cell (1,1) is not in kCells, so the centre gives
// nullopt. The contains() check keeps x equal to width() out of a fourth column.
std::optional<ptz::Region> PtzPad::RegionAt(QPoint at) const {
    if (!rect().contains(at)) return std::nullopt;
    const QPoint cell(at.x() * 3 / width(), at.y() * 3 / height());
    for (int d = 0; d < ptz::kDirectionCount; ++d)
        if (kCells[d] == cell) return ptz::Region::Arrow(ptz::Direction(d));
    return std::nullopt;
}

QPoint PtzPad::CentreOf(ptz::Direction direction) const {
    const QPoint cell = kCells[int(direction)];
    // Returns the middle of the direction's cell, at odd sixths of the size. Cell (2,1) on a 96 x
    // 96 pad gives (5*96/6, 3*96/6) = (80, 48).
    return {(2 * cell.x() + 1) * width() / 6, (2 * cell.y() + 1) * height() / 6};
}

void PtzPad::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().color(QPalette::Mid));
    p.drawEllipse(rect().adjusted(1, 1, -2, -2));
    const auto held = panel_->hold_.Held();
    for (int d = 0; d < ptz::kDirectionCount; ++d) {
        const QPointF c = CentreOf(ptz::Direction(d));
        const QPointF centre(width() / 2.0, height() / 2.0);
        // Unit vector from the pad centre toward the cell centre. The max() keeps the division
        // finite when the two points coincide on a tiny widget.
        const QPointF dir = (c - centre) / std::max(1.0, std::hypot(c.x() - centre.x(), c.y() - centre.y()));
        const QPointF side(-dir.y(), dir.x());
        const double len = std::min(width(), height()) / 8.0;
        QPainterPath arrow;
        // Draws a triangle whose tip lies len ahead of the cell centre and whose base lies len
        // behind it, spread len to each side. The arrow therefore points away from the middle.
        arrow.moveTo(c + dir * len);
        arrow.lineTo(c - dir * len + side * len);
        arrow.lineTo(c - dir * len - side * len);
        arrow.closeSubpath();
        // An arrow is highlighted only while hold_ reports that same arrow held. Zoom and focus
        // holds light no arrow.
        const bool lit = held && held->kind == ptz::Region::kArrow && int(held->direction) == d;
        p.fillPath(arrow, lit ? palette().highlight() : palette().windowText());
    }
    p.drawEllipse(QPointF(width() / 2.0, height() / 2.0), width() / 10.0, height() / 10.0);
}

void PtzPad::mousePressEvent(QMouseEvent* e) { panel_->PadPressed(e->position().toPoint()); }
void PtzPad::mouseMoveEvent(QMouseEvent* e) {
    // Forwards a move only while the left button is down, so hovering never moves the camera.
    if (e->buttons() & Qt::LeftButton) panel_->PadDragged(e->position().toPoint());
}
void PtzPad::mouseReleaseEvent(QMouseEvent*) { panel_->PadReleased(); }

// ---- panel ----

PtzPanel::PtzPanel(QWidget* parent, CCurentSet& set, Transfer transfer, Message message)
    : QWidget(parent), set_(set), transfer_(std::move(transfer)), message_(std::move(message)) {
    setObjectName(QStringLiteral("PANEL4"));
    setWindowTitle(Text(3094));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    pages_ = new QTabWidget(this);
    outer->addWidget(pages_);

    // Pan/tilt/zoom.
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(4, 2, 4, 2);
    camera_ = new QComboBox;
    // Adds one empty entry per camera. ShowActiveCamera later fills them with setItemText, which
    // only works on entries that already exist.
    for (int i = 0; i < kCameraCount; ++i) camera_->addItem(QString());
    pad_ = new PtzPad(this);
    zoomIn_ = HoldButton("Z+", 3154, ptz::Region::kZoomIn);
    zoomOut_ = HoldButton("Z-", 3155, ptz::Region::kZoomOut);
    focusPlus_ = HoldButton("F+", 3159, ptz::Region::kFocusPlus);
    focusMinus_ = HoldButton("F-", 3158, ptz::Region::kFocusMinus);
    zoomStrip_ = new QSlider(Qt::Horizontal);
    focusStrip_ = new QSlider(Qt::Horizontal);
    for (QSlider* s : {zoomStrip_, focusStrip_}) s->setRange(0, 255);
    zoomStrip_->setToolTip(Text(3154));
    focusStrip_->setToolTip(Text(3159));
    auto* identifier = IdentifierButton();
    autoFocus_ = new QCheckBox(QStringLiteral("AF"));
    autoFocus_->setToolTip(Text(3160));
    // Two rows beside the pad, so the page fits the bottom panel's height: the camera with
    // auto focus and the identifier; zoom and focus side by side.
    grid->setVerticalSpacing(2);
    grid->addWidget(camera_, 0, 0, 1, 4);
    grid->addWidget(autoFocus_, 0, 4, 1, 2);
    grid->addWidget(identifier, 0, 6, 1, 2);
    grid->addWidget(zoomOut_, 1, 0);
    grid->addWidget(zoomStrip_, 1, 1, 1, 2);
    grid->addWidget(zoomIn_, 1, 3);
    grid->addWidget(focusMinus_, 1, 4);
    grid->addWidget(focusStrip_, 1, 5, 1, 2);
    grid->addWidget(focusPlus_, 1, 7);
    // The pad sits in column 8 and spans both rows, to the right of the camera, zoom and focus
    // controls.
    grid->addWidget(pad_, 0, 8, 2, 1);
    pages_->addTab(page, Text(3073));
    pages_->addTab(HeldControlsPage(), Text(3074));

    // Presets.
    page = new QWidget;
    auto* row = new QHBoxLayout(page);
    presets_ = new QListWidget;
    presets_->setMinimumSize(120, 40);  // scrolls rather than grow the panel
    presetName_ = new QLineEdit;
    // Leaves room for the terminating zero in the record's name field. SavePreset also copies at
    // most that many bytes.
    presetName_->setMaxLength(int(ptz::kPresetNameBytes) - 1);
    auto* save = new QPushButton(QStringLiteral("Save"));
    auto* clear = new QPushButton(QStringLiteral("Clear"));
    auto* go = new QPushButton(QStringLiteral("Go"));
    save->setToolTip(Text(3156));
    clear->setToolTip(Text(3157));
    // The name above the three buttons: two rows, as on the first page.
    auto* buttons = new QGridLayout;
    buttons->setVerticalSpacing(2);
    buttons->addWidget(presetName_, 0, 0, 1, 3);
    buttons->addWidget(save, 1, 0);
    buttons->addWidget(clear, 1, 1);
    buttons->addWidget(go, 1, 2);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(presets_);
    row->addLayout(buttons);
    pages_->addTab(page, Text(3075));
    pages_->addTab(SpatialPage(), Text(3076));

    // ShowActiveCamera itself calls setCurrentIndex under updating_, so this guard keeps that call
    // from re-entering here. A user's choice releases any held move while PTZACTIVECAM still names
    // the old camera, and only then switches.
    connect(camera_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (updating_ || index < 0) return;
        PadReleased();  // a move still held on the old camera stops first
        set_.PTZACTIVECAM = index;
        ShowActiveCamera();
    });
    // ZoomTo clamps the value and writes it into the copy, and the copy is then stored. For a
    // camera that is not VISCA it returns no packets and leaves the record as it was.
    connect(zoomStrip_, &QSlider::valueChanged, this, [this](int v) {
        if (updating_) return;
        PtzCameraRecord r = Record();
        Send(ptz::ZoomTo(r, v));
        Store(r);
    });
    connect(focusStrip_, &QSlider::valueChanged, this, [this](int v) {
        if (updating_) return;
        PtzCameraRecord r = Record();
        Send(ptz::FocusTo(r, v));
        Store(r);
    });
    // Both AF boxes share one handler. UpdateControls then sets both from the record, so they stay
    // in step.
    connect(autoFocus_, &QCheckBox::toggled, this, &PtzPanel::AutoFocusToggled);
    connect(save, &QPushButton::clicked, this, &PtzPanel::SavePresetClicked);
    connect(clear, &QPushButton::clicked, this, &PtzPanel::ClearPresetClicked);
    connect(go, &QPushButton::clicked, this, &PtzPanel::GoToPresetClicked);
    connect(presets_, &QListWidget::itemDoubleClicked, this, [this] { GoToPresetClicked(); });
    // Runs only after every page exists, because UpdateControls touches the held-controls and
    // spatial widgets, which are still null before this point.
    ShowActiveCamera();
}

// Zoom and focus held down, auto focus and the identifier, for the cameras that move while a
// button is held. Two rows, as on the first page.
QWidget* PtzPanel::HeldControlsPage() {
    heldControls_ = new QWidget;
    auto* grid = new QGridLayout(heldControls_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(2);
    const struct {
        const char* text;
        int tip;
        ptz::Region::Kind kind;
        const char* name;
    } buttons[] = {{"Zoom -", 3155, ptz::Region::kZoomOut, "PTZHELDZOOMOUT"},
                   {"Zoom +", 3154, ptz::Region::kZoomIn, "PTZHELDZOOMIN"},
                   {"Focus -", 3158, ptz::Region::kFocusMinus, "PTZHELDFOCUSMINUS"},
                   {"Focus +", 3159, ptz::Region::kFocusPlus, "PTZHELDFOCUSPLUS"}};
    // Each button is built by HoldButton, so it starts and stops through the same hold_ state as
    // the first page's Z and F buttons.
    for (int i = 0; i < 4; ++i) {
        QToolButton* b = HoldButton(buttons[i].text, buttons[i].tip, buttons[i].kind);
        b->setObjectName(QString::fromLatin1(buttons[i].name));
        grid->addWidget(b, 0, i);
    }
    heldAutoFocus_ = new QCheckBox(QStringLiteral("AF"));
    heldAutoFocus_->setToolTip(Text(3160));
    connect(heldAutoFocus_, &QCheckBox::toggled, this, &PtzPanel::AutoFocusToggled);
    grid->addWidget(heldAutoFocus_, 0, 4);
    auto* identifier = new QHBoxLayout;
    heldIdentifier_ = new QLabel;
    identifier->setSpacing(8);
    identifier->addWidget(heldIdentifier_);
    identifier->addWidget(IdentifierButton());
    identifier->addStretch();
    grid->addLayout(identifier, 1, 0, 1, 5);
    // Stretching the empty column 5 keeps the buttons packed at the left.
    grid->setColumnStretch(5, 1);
    // NotedPage stores its note label in heldNote_, which UpdateControls shows only for models
    // that cannot use this page.
    return NotedPage(heldControls_, &heldNote_, "For KALATEL and PHILIPS cameras, which move while a button is held.");
}

// The reachable field beside the camera's position and the default-state button.
QWidget* PtzPanel::SpatialPage() {
    spatialControls_ = new QWidget;
    auto* controls = new QHBoxLayout(spatialControls_);
    controls->setContentsMargins(0, 0, 0, 0);
    spatial_ = new PtzSpatialView(this);
    controls->addWidget(spatial_);
    auto* side = new QVBoxLayout;
    side->setSpacing(2);
    spatialPosition_ = new QLabel;
    auto* centre = new QPushButton(QStringLiteral("Centre"));
    centre->setObjectName(QStringLiteral("PTZSPATIALCENTRE"));
    centre->setToolTip(Text(3161));
    connect(centre, &QPushButton::clicked, this, &PtzPanel::SpatialCentre);
    side->addWidget(spatialPosition_);
    side->addWidget(centre);
    controls->addLayout(side);
    controls->addStretch();
    return NotedPage(spatialControls_, &spatialNote_, "Only VISCA cameras go to absolute positions.");
}

// A page of controls for some camera models, with the note shown beside them for the others.
QWidget* PtzPanel::NotedPage(QWidget* controls, QLabel** note, const char* text) {
    // The controls take all spare width (stretch 1). The note label is written through the pointer
    // so the panel's member can later hide or show it.
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(controls, 1);
    *note = new QLabel(QString::fromLatin1(text));
    (*note)->setWordWrap(true);
    row->addWidget(*note);
    return page;
}

// Used on both the first page and the held page. Both buttons open the same dialog for the active
// camera.
QPushButton* PtzPanel::IdentifierButton() {
    auto* b = new QPushButton(QStringLiteral("ID..."));
    connect(b, &QPushButton::clicked, this, &PtzPanel::SetIdentifierClicked);
    return b;
}

void PtzPanel::AutoFocusToggled(bool on) {
    // Setting the boxes from UpdateControls raises toggled too. The guard keeps that from sending
    // packets back.
    if (updating_) return;
    PtzCameraRecord r = Record();
    Send(ptz::SetAutoFocus(r, on));
    Store(r);
    // Refreshes the other AF box and turns the focus strip on or off, since it is usable only
    // while auto focus is off.
    UpdateControls();
}

void PtzPanel::hideEvent(QHideEvent* event) {
    // Sends the hold release before the panel disappears, because a mouse release that arrives
    // after hiding never reaches the pad.
    PadReleased();
    QWidget::hideEvent(event);
}

// Clamps the stored index, so PTZACTIVECAM of -1 reads camera 0 and a value past the end reads the
// last camera.
int PtzPanel::ActiveIndex() const { return std::clamp(set_.PTZACTIVECAM, 0, kCameraCount - 1); }

QToolButton* PtzPanel::HoldButton(const char* text, int tip, ptz::Region::Kind kind) {
    auto* b = new QToolButton;
    b->setText(QString::fromLatin1(text));
    b->setToolTip(Text(tip));
    // Press uses the record as it is at press time. Release reads the record again when the button
    // comes up.
    connect(b, &QToolButton::pressed, this, [this, kind] { Send(hold_.Press(Record(), ptz::Region{kind})); });
    connect(b, &QToolButton::released, this, [this] { Send(hold_.Release(Record())); });
    return b;
}

void PtzPanel::Send(const ptz::Packets& packets) {
    // Sends the packets one at a time and in order, awaiting no answer. The transfer's result is
    // ignored.
    for (const ptz::Packet& p : packets) transfer_(p, 0, nullptr);
}

void PtzPanel::Store(const PtzCameraRecord& record) { WriteCamRecord(set_, ActiveIndex(), record); }

void PtzPanel::ShowActiveCamera() {
    PtzCameraRecord r = Record();
    // Works out the hold-to-move flag from the model and writes it back before anything reads it.
    // The pad handlers branch on this stored flag.
    r.holdToMove = ptz::HoldsToMove(ptz::ModelOf(r)) ? 1 : 0;
    Store(r);
    // Suppresses the camera box's index handler while the entries and the selection are being set.
    updating_ = true;
    for (int i = 0; i < kCameraCount; ++i) {
        const PtzCameraRecord c = ReadCamRecord(set_, i);
        // strnlen bounds the description, which may fill its field with no terminating zero.
        camera_->setItemText(i, QString::fromLatin1(c.description, int(strnlen(c.description, sizeof c.description))));
    }
    camera_->setCurrentIndex(ActiveIndex());
    updating_ = false;
    UpdateControls();
    RefreshPresets();
}

void PtzPanel::UpdateControls() {
    const PtzCameraRecord r = Record();
    const ptz::Model m = ptz::ModelOf(r);
    // The hold buttons need both the stored flag and a known model. The strips need a VISCA model.
    const bool visca = ptz::IsVisca(m), held = r.holdToMove != 0 && m != ptz::Model::kNone;
    updating_ = true;
    zoomStrip_->setValue(r.zoom);
    focusStrip_->setValue(r.focus);
    autoFocus_->setChecked(r.autoFocus != 0);
    heldAutoFocus_->setChecked(r.autoFocus != 0);
    updating_ = false;
    for (QToolButton* b : {zoomIn_, zoomOut_, focusPlus_, focusMinus_}) b->setVisible(held);
    zoomStrip_->setVisible(visca);
    focusStrip_->setVisible(visca);
    // While auto focus is on, the focus strip stays visible but cannot be moved.
    focusStrip_->setEnabled(r.autoFocus == 0);
    pad_->setEnabled(m != ptz::Model::kNone);
    pad_->update();

    // The held page and the spatial page are disabled, not hidden, for other models. Their notes
    // appear in their place.
    const bool held_page = ptz::HeldControlsUsable(m), spatial_page = ptz::SpatialField::Usable(m);
    heldControls_->setEnabled(held_page);
    heldAutoFocus_->setEnabled(ptz::HasAutoFocus(m));
    heldIdentifier_->setText(QString::fromStdString(ptz::IdentifierText(r)));
    heldNote_->setVisible(!held_page);
    spatialControls_->setEnabled(spatial_page);
    spatialPosition_->setText(spatial_page ? QString::fromStdString(ptz::PositionText(r)) : QString());
    spatialNote_->setVisible(!spatial_page);
    spatial_->update();
}

void PtzPanel::RefreshPresets() {
    const PtzCameraRecord r = Record();
    // Keeps the selected row across the rebuild. Empty slots still get a line such as "3: " so row
    // numbers match slot numbers.
    const int current = presets_->currentRow();
    presets_->clear();
    for (int i = 0; i < ptz::kPresetSlots; ++i)
        presets_->addItem(QStringLiteral("%1: %2").arg(i + 1).arg(QString::fromLatin1(ptz::PresetName(r, i).c_str())));
    presets_->setCurrentRow(current);
}

void PtzPanel::SavePresetClicked() {
    PtzCameraRecord r = Record();
    ptz::Packets out;
    // Slot -1 lets SavePreset take the first free slot. On failure the record is neither stored
    // nor sent, and the user sees the refusal text.
    const ptz::PresetResult result = ptz::SavePreset(r, presetName_->text().toStdString(), -1, &out);
    if (result != ptz::PresetResult::kOk) {
        if (message_) message_(ptz::PresetMessage(result));
        return;
    }
    // The record is stored before sending, so the saved name and position persist whatever the
    // transfer does.
    Store(r);
    Send(out);
    presetName_->clear();
    RefreshPresets();
}

void PtzPanel::ClearPresetClicked() {
    PtzCameraRecord r = Record();
    // With no row selected, currentRow() is -1 and ClearPreset refuses it, so nothing is stored.
    if (ptz::ClearPreset(r, presets_->currentRow()) != ptz::PresetResult::kOk) return;
    Store(r);
    RefreshPresets();
}

void PtzPanel::GoToPresetClicked() {
    PtzCameraRecord r = Record();
    ptz::Packets out;
    if (ptz::GoToPreset(r, presets_->currentRow(), &out) != ptz::PresetResult::kOk) return;
    Store(r);
    Send(out);
    // Going to a preset can change pan, tilt and zoom in the record, so the strips and the spatial
    // view are redrawn from it.
    UpdateControls();
}

void PtzPanel::SetIdentifierClicked() {
    PtzCameraRecord r = Record();
    // No identifier exists without a model, so the dialog does not open.
    if (ptz::ModelOf(r) == ptz::Model::kNone) return;
    PtzIdDialog dialog(this, r, transfer_);
    // The dialog edits r directly. Cancel leaves the settings untouched because Store is then
    // skipped.
    if (dialog.exec() != QDialog::Accepted) return;
    Store(r);
}

// ---- identifier dialog ----

PtzIdDialog::PtzIdDialog(QWidget* parent, PtzCameraRecord& record, const PtzPanel::Transfer& transfer)
    : QDialog(parent), record_(record) {
    const ptz::Model m = ptz::ModelOf(record);
    auto* outer = new QVBoxLayout(this);
    auto* frame = new QGroupBox(QString::fromLatin1(record.description, int(strnlen(record.description, sizeof record.description))));
    auto* row = new QHBoxLayout(frame);
    row->addWidget(new QLabel(QStringLiteral("PTZ camera ID:")));
    const bool kalatel = m == ptz::Model::kKalatel;
    // KALATEL fills three spin boxes with its digits. Every other model uses only index 0, holding
    // the address.
    const int values[3] = {kalatel ? record.kalatelHundreds : record.address, record.kalatelTens, record.kalatelUnits};
    for (int i = 0; i < (kalatel ? 3 : 1); ++i) {
        spins_[i] = new QSpinBox;
        // KALATEL digits run 0..5 for hundreds and 0..9 for tens and units, so identifiers go up
        // to 599. An address runs 1..6.
        spins_[i]->setRange(kalatel ? 0 : 1, kalatel ? (i == 0 ? 5 : 9) : 6);
        spins_[i]->setValue(values[i]);
        row->addWidget(spins_[i]);
    }
    outer->addWidget(frame);
    auto* found = new QHBoxLayout;
    found->addWidget(new QLabel(QStringLiteral("Detected cameras:")));
    detected_ = new QLabel;
    found->addWidget(detected_);
    outer->addLayout(found);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        Store();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (ptz::IsVisca(m) && transfer) {
        // Zero-filled, so bytes the camera does not send read as zero.
        uint8_t answer[ptz::kSearchAnswerBytes] = {};
        const long result = transfer(ptz::SearchPacket(), ptz::kSearchAnswerBytes, answer);
        detected_->setText(QString::fromStdString(ptz::SearchText(ptz::SearchCamerasFound(result, answer))));
    }
}

QString PtzIdDialog::Detected() const { return detected_->text(); }

void PtzIdDialog::Store() {
    // spins_[1] is created only for KALATEL, so a null here means a single address box.
    if (!spins_[1]) {
        record_.address = uint8_t(spins_[0]->value());
        return;
    }
    record_.kalatelHundreds = uint8_t(spins_[0]->value());
    record_.kalatelTens = uint8_t(spins_[1]->value());
    record_.kalatelUnits = uint8_t(spins_[2]->value());
}

void PtzPanel::PadPressed(QPoint at) {
    PtzCameraRecord r = Record();
    // Hold-to-move cameras start a move for the region under the press. VISCA cameras treat a
    // press like a drag and go straight to that point. Any other model does nothing.
    if (r.holdToMove) {
        Send(hold_.Press(r, pad_->RegionAt(at)));
    } else if (ptz::IsVisca(ptz::ModelOf(r))) {
        PadDragged(at);
    }
    pad_->update();
}

void PtzPanel::PadDragged(QPoint at) {
    PtzCameraRecord r = Record();
    if (r.holdToMove) {
        Send(hold_.Drag(r, pad_->RegionAt(at)));
    } else if (ptz::IsVisca(ptz::ModelOf(r))) {
        // The pad is the whole pan/tilt range: left to right, bottom to top.
        const int pan = Scale255(at.x(), pad_->width()), tilt = 255 - Scale255(at.y(), pad_->height());
        // A drag within one position step sends nothing and stores nothing.
        if (pan == r.pan && tilt == r.tilt) return;
        Send(ptz::GoTo(r, pan, tilt));
        Store(r);
    }
    pad_->update();
}

void PtzPanel::PadReleased() {
    // Runs for every model and every release. What gets sent is decided by hold_.
    Send(hold_.Release(Record()));
    pad_->update();
}

void PtzPanel::SpatialPressed(QPoint at) {
    PtzCameraRecord r = Record();
    // The field is built at the view's present size, so a resize changes the pixel-to-position
    // mapping. No packets means nothing is stored or redrawn.
    const ptz::Packets out = ptz::SpatialField(spatial_->width(), spatial_->height()).PressAt(r, at.x(), at.y());
    if (out.empty()) return;
    Send(out);
    Store(r);
    UpdateControls();
}

void PtzPanel::SpatialWheel(int notches) {
    PtzCameraRecord r = Record();
    const ptz::Packets out = ptz::SpatialField::Wheel(r, notches);
    if (out.empty()) return;
    Send(out);
    Store(r);
    UpdateControls();
}

void PtzPanel::SpatialCentre() {
    PtzCameraRecord r = Record();
    // Sends whatever Centre returns, which is nothing for a camera without positions, and stores
    // the record either way.
    Send(ptz::SpatialField::Centre(r));
    Store(r);
    UpdateControls();
}

// ---- spatial window ----

PtzSpatialView::PtzSpatialView(PtzPanel* panel) : QWidget(panel), panel_(panel) {
    setObjectName(QStringLiteral("PTZSPATIAL"));
    // Twice as wide as high at most, so that the field keeps its shape on a wide panel.
    setMinimumSize(96, 48);
    setMaximumWidth(200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PtzSpatialView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool on = isEnabled();
    // The dark field is drawn only while enabled. A disabled view shows only the grid in window
    // colour.
    p.fillRect(rect(), on ? QColor(24, 36, 48) : palette().color(QPalette::Window));
    // Quarters of the range, and the default state in the middle.
    p.setPen(palette().color(QPalette::Mid));
    for (int q = 1; q < 4; ++q) {
        // Three lines each way split the field into quarters. The middle pair crosses at the
        // default state.
        p.drawLine(width() * q / 4, 0, width() * q / 4, height());
        p.drawLine(0, height() * q / 4, width(), height() * q / 4);
    }
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!on) return;
    // ViewRect may extend past the widget's edges. QPainter clips the part outside.
    const ptz::FieldRect v = ptz::SpatialField(width(), height()).ViewRect(panel_->Record());
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Highlight);
    fill.setAlpha(90);
    p.setPen(QPen(palette().color(QPalette::Highlight).lighter(130), 1.5));
    p.setBrush(fill);
    p.drawRect(QRectF(v.x, v.y, v.width, v.height));
}

void PtzSpatialView::mousePressEvent(QMouseEvent* e) {
    // Only the left button turns the camera.
    if (e->button() == Qt::LeftButton) panel_->SpatialPressed(e->position().toPoint());
}

void PtzSpatialView::mouseMoveEvent(QMouseEvent* e) {
    // A left-button drag keeps sending go-tos. SpatialPressed skips points the camera already
    // looks at.
    if (e->buttons() & Qt::LeftButton) panel_->SpatialPressed(e->position().toPoint());
}

void PtzSpatialView::wheelEvent(QWheelEvent* e) {
    // One notch is 120 units of angle delta, so 240 gives 2 notches. Smaller deltas, such as those
    // from touchpads, round to 0 and are dropped.
    const int notches = e->angleDelta().y() / 120;
    if (notches != 0) panel_->SpatialWheel(notches);
    // Accepted even when nothing was sent, so the wheel does not scroll a parent widget.
    e->accept();
}

}  // namespace quorvex::viewer
