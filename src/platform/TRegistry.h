#pragma once
// Per-user settings store with the shape of the Windows registry below
// HKEY_CURRENT_USER: keys with "\" paths and typed values (text and 32-bit
// integer). Stored in a ".reg" text file (UTF-8, LF line ends) so that the
// type of every value survives; KIVUNA_REGISTRY_FILE points the store
// elsewhere (tests). The file is replaced whole on every write (a temporary
// file renamed over it) and is readable by its owner only. A file in UTF-16
// or UTF-32, or with other line ends, is read as it is and its form named
// (FormProblems). Lines the store cannot read are written back byte for
// byte. A file that exists but cannot be read (no permission, a folder in
// its place) fails every call with RegistryError ("設定ファイルを読み込め
// ません。"); nothing is written over it. A held file (Hold) is not written
// at all until a Batch is committed.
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

    // What in the file's form is not the program's own (UTF-8 with LF line
    // ends): its encoding, its line ends, a file with nothing in it; texts
    // for the user ("改行が CR です"). Empty for a missing file.
    static QStringList FormProblems();
    // What FormProblems names for a file with nothing in it.
    static QString EmptyFileProblem();
    // Why the file that is there cannot be written now, in the user's words
    // ("ファイルに書き込む権限がありません。"): the user may not write it, its
    // user made it read-only (which holds for the administrator too), or its
    // folder takes no new file; for a missing file (a first start), why it
    // cannot be made: the nearest folder that is there takes no new file or
    // folder (a read-only place, no permission). Empty when it can be.
    static QString WriteProblem();

    // From Hold() on nothing is written to the file: every change (a key
    // made, a value written or deleted) is kept in memory with the file as
    // it was read, and every read sees it. The start-up holds a settings
    // file that is not as the program wrote it until the user confirms the
    // settings dialog, which commits a Batch; without that, what changed is
    // forgotten at the end of the run.
    static void Hold();
    static bool Held();

    // Many changes written as one: while a Batch lives the changes stay in
    // memory; commit() writes what changed as one new file, which replaces
    // the old one only once it is whole. A held file is written whole in
    // the program's own form, without the lines that cannot be read, and
    // the file as it was is kept beside it ("ORVEK.reg.20250131-093000.bak"):
    // commit() returns that copy's path (empty otherwise) and the hold ends.
    // A batch that is not committed changes nothing. One batch at a time.
    // commit() throws RegistryError, saying why, when the file cannot be
    // written; the file then stays as it was (and held).
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
        QString commit();

    private:
        bool m_open = true;
    };

    // Where the store lives: $KIVUNA_REGISTRY_FILE, else the XDG config
    // folder's "Velhanko/ORVEK.reg".
    static QString storeFile();

private:
    QString m_current;
    bool m_open = false;
};
