#pragma once
// The snapshot window (id 245): shows the snapshot being downloaded with its camera, time and
// progress. Until the image-memory issue brings the full window, it draws the picture the
// hand-over collected and a progress bar. GUI thread only.
#include <QImage>
#include <QString>
#include <QWidget>

#include "viewer/shell/events/picture_hand_over.h"

namespace quorvex::viewer {

class SnapshotView : public QWidget {
public:
    explicit SnapshotView(QWidget* owner);

    void ShowHeldPicture(const HeldPicture& picture);
    void SetTexts(const QString& caption) {
        caption_ = caption;
        update();
    }
    void SetProgress(int x, int maxx);
    const QImage& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    QString caption_;
    int permille_ = 0;
};

// Copies a bottom-up BGR picture into a top-down RGB image of the same size, reusing the
// image's memory while the size stays.
void CopyHeldPicture(const HeldPicture& picture, QImage* image);

}  // namespace quorvex::viewer
