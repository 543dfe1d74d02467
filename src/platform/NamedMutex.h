#pragma once
// Stand-in for a named, system-wide mutex that no one owns: it exists while
// any process holds it open. Each holder keeps a shared lock on a file
// named after the mutex in the user's runtime folder; whether the mutex
// already existed is whether some other process held that lock when it was
// opened.
#include <QString>

class NamedMutex {
public:
    // Opens (creating when missing) the mutex of the name.
    explicit NamedMutex(const QString &name);
    ~NamedMutex();
    NamedMutex(const NamedMutex &) = delete;
    NamedMutex &operator=(const NamedMutex &) = delete;

    bool isValid() const { return m_fd >= 0; }
    // Another process had it open when this one opened it.
    bool alreadyExisted() const { return m_existed; }
    QString fileName() const { return m_file; }

    // Where the lock files live ($KIVUNA_MUTEX_DIR, else the runtime folder).
    static QString folder();

private:
    int m_fd = -1;
    bool m_existed = false;
    QString m_file;
};
