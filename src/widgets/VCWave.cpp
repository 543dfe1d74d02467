/*
 * Keeps one WAVE file image in an owned QBuffer and moves it between files, plain streams,
 * length-prefixed streams and packed streams. Loads meet in LoadSized, which checks a separate
 * buffer before SetWaveStream swaps it in; saves pass through WriteWaveBytes. The destructor,
 * SetWaveStream and Assign stop playback before the current buffer goes away.
 */
#include "widgets/VCWave.h"

#include <QFile>
#include <QSaveFile>

#include "platform/SoundPlayer.h"
#include "widgets/VCStreamUtils.h"

TVCWave::~TVCWave()
{
    if (FWaveData) StopSound();
    FWaveData.reset();
}

TVCWave *TVCWave::CreateFromFile(const QString &FileName)
{
    // The smart pointer frees the new object if loading raises; on success the caller owns it.
    auto w = std::make_unique<TVCWave>();
    w->LoadFromFile(FileName);
    return w.release();
}

void TVCWave::SetWaveStream(std::unique_ptr<QBuffer> Stream)
{
    if (FWaveData) StopSound();
    FWaveData = std::move(Stream);
    if (FWaveData) {
        if (!FWaveData->isOpen()) FWaveData->open(QIODevice::ReadWrite);
        FWaveData->seek(0);
    }
    NotifyChange();
}

void TVCWave::LoadSized(qint64 Size, QIODevice &Stream)
{
    // This tests the whole stream, not the bytes left, so a zero-length file clears the wave
    // instead of failing the header check.
    if (Stream.size() == 0) {
        ClearWave();
        return;
    }
    auto mem = std::make_unique<QBuffer>();
    mem->setData(ReadExactly(Stream, Size));
    mem->open(QIODevice::ReadWrite);
    TVCWaveInfo info;
    // A short read or a bad header raises before SetWaveStream runs, so the wave held so far stays
    // as it was.
    if (!CheckWaveHeader(mem.get(), info))
        throw EInvalidWave(QString::fromLatin1(ClassName()) + QStringLiteral(": ") + VCFileOpenErrorText());
    SetWaveStream(std::move(mem));
}

void TVCWave::LoadFromFile(const QString &FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("ファイル %1 は開けません").arg(FileName));
    LoadSized(f.size(), f);
}

void TVCWave::LoadFromStream(QIODevice &Stream) { LoadSized(Stream.size() - Stream.pos(), Stream); }

void TVCWave::SaveToStream(QIODevice &Stream) { WriteWaveBytes(Stream, false); }

void TVCWave::SaveToFile(const QString &FileName)
{
    // The bytes go to a temporary file that replaces the target at commit, so a failed write
    // leaves an existing file intact.
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("ファイル %1 を作成できません").arg(FileName));
    SaveToStream(f);
    if (!f.commit()) throw EFCreateError(QStringLiteral("ファイル %1 を作成できません").arg(FileName));
}

void TVCWave::WriteWaveBytes(QIODevice &Stream, bool WithSize)
{
    // Saving a wave without data gives it an empty buffer: HasWaveData turns true while
    // WaveIsEmpty stays true.
    if (!FWaveData) {
        FWaveData = std::make_unique<QBuffer>();
        FWaveData->open(QIODevice::ReadWrite);
    }
    const QByteArray &b = FWaveData->data();
    // The length is written even when it is 0, which ReadSizedWave takes as an empty wave.
    if (WithSize) WriteInt32(Stream, qint32(b.size()));
    if (!b.isEmpty() && Stream.write(b) != b.size()) throw EWriteError(QStringLiteral("ストリームの書き込みエラー"));
}

void TVCWave::ReadSizedWave(QIODevice &Stream)
{
    const qint32 size = ReadInt32(Stream);
    // A wave stored without data (size 0) reads back as an empty wave.
    if (size == 0) {
        ClearWave();
        return;
    }
    if (size < 0) throw EReadError(QStringLiteral("ストリームの読み込みエラー"));
    LoadSized(size, Stream);
}

void TVCWave::ReadPackedWave(QIODevice &Stream)
{
    QBuffer mem;
    mem.open(QIODevice::ReadWrite);
    ReadPacked(Stream, mem);
    // LoadFromStream counts from the current position, so without the rewind it would see 0 bytes
    // left.
    mem.seek(0);
    LoadFromStream(mem);
}

void TVCWave::WritePackedWave(QIODevice &Stream)
{
    QBuffer mem;
    mem.open(QIODevice::ReadWrite);
    SaveToStream(mem);
    mem.seek(0);
    WritePacked(mem, Stream, mem.size());
}

void TVCWave::StopSound() { SoundPlayer::Stop(); }

bool TVCWave::Play() const { return !WaveIsEmpty() && SoundPlayer::PlayWave(FWaveData->data()); }

void TVCWave::Assign(const TVCPersistent *Source)
{
    // Null clears the wave here, whereas TVCPersistent::Assign raises for it.
    if (!Source) {
        ClearWave();
        return;
    }
    if (auto w = dynamic_cast<const TVCWave *>(Source)) {
        if (w == this) return;
        if (FWaveData) StopSound();
        auto mem = std::make_unique<QBuffer>();
        // A source without data still leaves this object with an open, empty buffer.
        if (w->WaveSize() > 0) mem->setData(w->FWaveData->data());
        mem->open(QIODevice::ReadWrite);
        mem->seek(0);
        FWaveData = std::move(mem);
        if (w->FWaveData) w->FWaveData->seek(0);
        NotifyChange();
        return;
    }
    TVCObject::Assign(Source);
}
