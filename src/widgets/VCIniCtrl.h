#pragma once
// Where the library keeps settings: an ini file, an in-memory ini file or
// the registry (here the program's registry file), with the encoding of
// stored values.
#include <QMap>
#include <QString>
#include <functional>

#include "widgets/VCCustomComponent.h"
#include "widgets/VCProcs.h"

enum TVCRegRootKey { rpClassesRoot, rpCurrentUser, rpLocalMachine, rpUsers, rpCurrentConfig, rpDynData };
enum TVCIniTarget { itIniFile, itRegistry, itAuto, itMemIniFile };
enum TVCIniCryptMode { icmKey, icmTextKey, icmCustom };

using TVCIniCryptEvent = std::function<void(TVCPersistent *Sender, QByteArray &Data)>;

// An ini file held in memory: read from its file when it exists, written
// back only on UpdateFile.
class TVCMemIniFile {
public:
    explicit TVCMemIniFile(const QString &FileName);
    QString FileName() const { return m_file; }
    void Rename(const QString &FileName, bool Reload);
    void Clear() { m_data.clear(); }
    QString ReadString(const QString &Section, const QString &Ident, const QString &Default) const;
    void WriteString(const QString &Section, const QString &Ident, const QString &Value);
    bool ValueExists(const QString &Section, const QString &Ident) const;
    // Writes the file; answers False (and changes nothing) when it cannot.
    bool UpdateFile() const;

private:
    void load();
    QString m_file;
    QMap<QString, QMap<QString, QString>> m_data;
    QStringList m_sections;
};

class TVCIniCtrl : public TVCCustomComponent {
    Q_OBJECT
    VC_CLASS(TVCIniCtrl)
public:
    explicit TVCIniCtrl(QObject *AOwner = nullptr);
    ~TVCIniCtrl() override;

    bool AlphaCounter() const { return FAlphaCounter; }
    void SetAlphaCounter(bool v);
    bool Common = true;
    QString IniFile() const { return FIniFile; }
    void SetIniFile(const QString &v);
    TVCPathPrefix IniPrefix = ppWindows;
    int MaxEntries() const { return FMaxEntries; }
    void SetMaxEntries(int v);
    bool NetUser() const { return FNetUser; }
    void SetNetUser(bool v);
    QString User;
    QString RegPath;
    TVCRegRootKey RegRoot = rpCurrentUser;
    TVCIniTarget Target() const { return FTarget; }
    void SetTarget(TVCIniTarget v);
    TVCIniTarget EffectiveTarget() const { return FEffectiveTarget; }
    quint16 EncKey = 40961;
    bool Encoded = false;
    TVCIniCryptMode CryptMode = icmKey;
    TVCIniCryptEvent OnEncodeString;
    TVCIniCryptEvent OnDecodeString;

    TVCMemIniFile *MemIni() const { return FMemIni; }

    virtual void NetworkUserName(QString &Name);
    virtual void EncodeValue(const QByteArray &Value, QByteArray &Result);
    virtual void DecodeValue(const QByteArray &Value, QByteArray &Result);

    // The full name of the ini file in the folder of IniPrefix.
    QString IniFileName();

    // Values through the target: the ini file (itIniFile), the in-memory
    // ini file (itMemIniFile) or the registry file under RegPath
    // (itRegistry, itAuto). A write that cannot be stored answers False and
    // changes nothing; the program goes on.
    QString ReadString(const QString &Section, const QString &Ident, const QString &Default);
    bool WriteString(const QString &Section, const QString &Ident, const QString &Value);

private:
    bool FAlphaCounter = false;
    QString FIniFile;
    int FMaxEntries = 16;
    bool FNetUser = false;
    TVCIniTarget FTarget = itAuto;
    TVCIniTarget FEffectiveTarget = itRegistry;
    TVCMemIniFile *FMemIni = nullptr;
};
