#include "viewer/shell/events/notify_sound.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace quorvex::viewer {

const char* const NotifySound::kResource = ":/quorview/notify.wav";

NotifySound::NotifySound() = default;
NotifySound::~NotifySound() = default;

bool NotifySound::Play() {
    // Without an output device the effect would only fail to open one, each time.
    if (QMediaDevices::audioOutputs().isEmpty()) return false;
    if (!effect_) {
        effect_ = std::make_unique<QSoundEffect>();
        effect_->setSource(QUrl(QStringLiteral("qrc") + QString::fromLatin1(kResource)));
    }
    effect_->stop();
    effect_->play();  // queued until the sound has loaded
    return true;
}

}  // namespace quorvex::viewer
