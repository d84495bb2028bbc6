#pragma once
// A disk that fills up, for tests of file writing: while the object lives, this process's
// files may grow to at most the given size, and a write past it fails (short, then with EFBIG)
// instead of killing the process with SIGXFSZ.

#include <csignal>
#include <sys/resource.h>

namespace vond::test
{
struct FileSizeLimit
{
    explicit FileSizeLimit (rlim_t bytes)
    {
        oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        ::getrlimit (RLIMIT_FSIZE, &old);
        rlimit limited = old;
        limited.rlim_cur = bytes;
        ::setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &old);
        std::signal (SIGXFSZ, oldHandler);
    }

    rlimit old {};
    void (*oldHandler) (int) = nullptr;

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;
};
} // namespace vond::test
