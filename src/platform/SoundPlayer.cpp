/*
 * Plays WAVE bytes through a temporary file, since QSoundEffect takes a URL. One static slot keeps
 * effect and file alive between calls; PlayWave fills it, Stop empties it.
 */
#include "platform/SoundPlayer.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTemporaryFile>
#include <QUrl>
#include <memory>

namespace {

struct Playing {
    std::unique_ptr<QSoundEffect> effect;
    std::unique_ptr<QTemporaryFile> file;
};

Playing &current()
{
    static Playing p;
    return p;
}

} // namespace

namespace SoundPlayer {

bool HasDevice()
{
    if (!QCoreApplication::instance()) return false;
    return !QMediaDevices::audioOutputs().isEmpty();
}

bool PlayWave(const QByteArray &waveFile)
{
    // Comes before the checks, so a failed call still silences the earlier sound.
    Stop();
    if (waveFile.isEmpty() || !HasDevice()) return false;
    auto file = std::make_unique<QTemporaryFile>(QStringLiteral("kivuna-sound-XXXXXX.wav"));
    if (!file->open() || file->write(waveFile) != waveFile.size()) return false;
    // Buffered bytes must be out before the effect reads the file.
    file->flush();
    auto effect = std::make_unique<QSoundEffect>();
    effect->setSource(QUrl::fromLocalFile(file->fileName()));
    effect->play();
    current().effect = std::move(effect);
    current().file = std::move(file);
    return true;
}

void Stop()
{
    Playing &p = current();
    if (p.effect) p.effect->stop();
    // The effect goes before the file it plays from.
    p.effect.reset();
    p.file.reset();
}

bool IsPlaying() { return current().effect && current().effect->isPlaying(); }

} // namespace SoundPlayer
