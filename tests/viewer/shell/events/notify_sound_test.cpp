// The call-back chime: built into the program as a proper short WAV, and playing it on a
// machine without an audio output (as this one) neither fails nor blocks.
#include "viewer/shell/events/notify_sound.h"

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
#include <QtEndian>

namespace quorvex::viewer {
namespace {

TEST(NotifySoundTest, TheResourceIsAShortPcmWave) {
    QFile file(QString::fromLatin1(NotifySound::kResource));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();
    ASSERT_GT(wav.size(), 44);
    const auto* b = reinterpret_cast<const uchar*>(wav.constData());
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(qFromLittleEndian<quint16>(b + 20), 1);  // PCM
    const auto channels = qFromLittleEndian<quint16>(b + 22);
    const auto rate = qFromLittleEndian<quint32>(b + 24);
    const auto bits = qFromLittleEndian<quint16>(b + 34);
    EXPECT_EQ(wav.mid(36, 4), "data");
    const double seconds = qFromLittleEndian<quint32>(b + 40) / double(rate * channels * bits / 8);
    EXPECT_GT(seconds, 0.1);
    EXPECT_LT(seconds, 1.0);  // a chime, not a tune
}

TEST(NotifySoundTest, PlayingWithoutAnOutputIsQuiet) {
    int argc = 1;
    char name[] = "notify_sound_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    NotifySound sound;
    const bool hasOutput = !QMediaDevices::audioOutputs().isEmpty();
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(sound.Play(), hasOutput);
    EXPECT_EQ(sound.Play(), hasOutput);  // again, while the first may still be loading
    EXPECT_LT(timer.elapsed(), 1000);    // asynchronous: Play does not wait for the sound
    // Let the effect load and play (or fail to) in the event loop.
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace
}  // namespace quorvex::viewer
