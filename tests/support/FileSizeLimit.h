#pragma once
// A limit on the size of every file this process writes, for as long as the
// object lives: a write past it fails with EFBIG (its signal ignored), as a
// used-up quota fails a write while the disk still shows free space.
#include <csignal>
#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_set = ::getrlimit(RLIMIT_FSIZE, &m_before) == 0;
        if (!m_set) return;
        m_oldAction = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = m_before;
        limited.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_set) ::setrlimit(RLIMIT_FSIZE, &m_before);
        if (m_oldAction != SIG_ERR) std::signal(SIGXFSZ, m_oldAction);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    // Whether the limit is in force.
    bool set() const { return m_set; }

private:
    struct rlimit m_before {};
    void (*m_oldAction)(int) = SIG_ERR;
    bool m_set = false;
};
