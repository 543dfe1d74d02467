#pragma once
// One sound held as the complete image of a WAVE file in memory: loaded,
// saved, stored with its owner, and any playback from it stopped before its
// data goes away.
#include <QBuffer>
#include <QIODevice>
#include <memory>

#include "widgets/VCObject.h"

class TVCWave : public TVCObject {
    VC_CLASS(TVCWave)
public:
    TVCWave() = default;
    ~TVCWave() override;
    static TVCWave *CreateFromFile(const QString &FileName);

    bool WaveIsEmpty() const { return !FWaveData || FWaveData->size() == 0; }
    qint64 WaveSize() const { return WaveIsEmpty() ? 0 : FWaveData->size(); }
    // The bytes of the WAVE file (empty without data).
    QByteArray WaveBytes() const { return FWaveData ? FWaveData->data() : QByteArray(); }
    bool HasWaveData() const { return bool(FWaveData); }

    // Takes the stream as the wave's data (nullptr: none).
    void SetWaveStream(std::unique_ptr<QBuffer> Stream);
    void ClearWave() { SetWaveStream(nullptr); }
    void LoadSized(qint64 Size, QIODevice &Stream);

    virtual void ReadDataProp(QIODevice &Stream) { ReadSizedWave(Stream); }
    virtual void WriteDataProp(QIODevice &Stream) { WriteSizedWave(Stream); }
    virtual void LoadFromFile(const QString &FileName);
    virtual void LoadFromStream(QIODevice &Stream);
    virtual void SaveToFile(const QString &FileName);
    virtual void SaveToStream(QIODevice &Stream);

    void WriteWaveBytes(QIODevice &Stream, bool WithSize);
    void ReadSizedWave(QIODevice &Stream);
    void WriteSizedWave(QIODevice &Stream) { WriteWaveBytes(Stream, true); }
    void ReadPackedWave(QIODevice &Stream);
    void WritePackedWave(QIODevice &Stream);

    // Stops any sound the program is playing.
    static void StopSound();
    // Plays the wave through the sound device when there is one.
    bool Play() const;

    void Assign(const TVCPersistent *Source) override;

private:
    std::unique_ptr<QBuffer> FWaveData;
};
