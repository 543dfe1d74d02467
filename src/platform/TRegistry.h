#pragma once
// Per-user settings store with the shape of the Windows registry below
// HKEY_CURRENT_USER: keys with "\" paths and typed values (text and 32-bit
// integer). Stored in a ".reg" text file so that the type of every value
// survives; KIVUNA_REGISTRY_FILE points the store elsewhere (tests). The file
// is replaced whole on every write (a temporary file renamed over it) and is
// readable by its owner only. Lines the store cannot read are written back
// byte for byte. A file that exists but cannot be read (no permission, a
// folder in its place) fails every call with RegistryError ("設定ファイルを
// 読み込めません。"); nothing is written over it.
#include <QString>
#include <QStringList>
#include <stdexcept>

class RegistryError : public std::runtime_error {
public:
    explicit RegistryError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

class TRegistry {
public:
    TRegistry();
    ~TRegistry();

    // Opens a key (leading "\" optional). With create, a missing key is made.
    bool OpenKey(const QString &key, bool canCreate);
    void CloseKey();
    QString CurrentPath() const { return m_current; }

    bool KeyExists(const QString &key) const;
    bool ValueExists(const QString &name) const;
    bool DeleteKey(const QString &key);
    bool DeleteValue(const QString &name);
    QStringList GetValueNames() const;

    // A value whose line in the file cannot be read (cut off, mangled). It
    // exists, its line is kept in the file as it is until the value is
    // written anew, and reading it fails with RegistryError.
    bool ValueUnreadable(const QString &name) const;
    // Every unreadable place of the file: "\key\name" for a value, "\key"
    // for a line of a key that names no value, and for a key line that cannot
    // be read its name (bytes that are no text shown as <XX>) with the names
    // of the values under it, which belong to no key and are not used.
    static QStringList UnreadableEntries();

    // A missing value reads as empty text; a value of another type or an
    // unreadable one fails.
    QString ReadString(const QString &name) const;
    // A missing value or one of another type fails with RegistryError.
    int ReadInteger(const QString &name) const;
    void WriteString(const QString &name, const QString &value);
    void WriteInteger(const QString &name, int value);

    // Where the store lives: $KIVUNA_REGISTRY_FILE, else the XDG config
    // folder's "Velhanko/ORVEK.reg".
    static QString storeFile();

private:
    QString m_current;
    bool m_open = false;
};
