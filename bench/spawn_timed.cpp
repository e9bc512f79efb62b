// spawn_timed OUT COMMAND [ARGS...]
//
// Runs COMMAND with this program's standard streams and writes to OUT one line:
//   wall seconds, peak resident KB, user seconds, system seconds
// The wall time runs from the spawn to the reaping of the command only. Timing around
// /usr/bin/time (or any wrapper) would also count the wrapper's own start-up and fork, a few
// milliseconds on this kind of machine, which for a tool that runs in a tenth of a second is
// a large part of what is being compared.
//
// The peak resident size is the kernel's for the child; a child made by posix_spawn starts from
// this small program's image, so sizes below about 2 MB are this program's, not the tool's.
// Exits with the command's status (128 + signal when it was killed).

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

extern char** environ;

namespace {

double seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: spawn_timed OUT COMMAND [ARGS...]\n");
        return 2;
    }
    const double start = now();
    pid_t pid = 0;
    if (const int e = posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ); e != 0) {
        std::fprintf(stderr, "spawn_timed: %s: %s\n", argv[2], std::strerror(e));
        return 127;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("spawn_timed: wait4");
            return 2;
        }
    }
    const double wall = now() - start;

    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 2;
    }
    std::fprintf(out, "%.6f %ld %.6f %.6f\n", wall, usage.ru_maxrss, seconds(usage.ru_utime), seconds(usage.ru_stime));
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
