#pragma once
// The call-back chime ("notify.wav", built into the program as a resource), played
// asynchronously: Play returns at once and the sound runs on Qt Multimedia's own thread. A
// machine without an audio output plays nothing and reports nothing; that is not an error.
// GUI thread only (it needs the application object).
#include <memory>

class QSoundEffect;

namespace quorvex::viewer {

class NotifySound {
public:
    NotifySound();
    ~NotifySound();
    NotifySound(const NotifySound&) = delete;
    NotifySound& operator=(const NotifySound&) = delete;

    // Starts the chime (again from the start if it is still playing). False when there is no
    // audio output to play it on.
    bool Play();

    // The resource path of the sound.
    static const char* const kResource;

private:
    std::unique_ptr<QSoundEffect> effect_;  // made on first Play with an output present
};

}  // namespace quorvex::viewer
