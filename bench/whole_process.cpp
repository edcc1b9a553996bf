// Times one command as a whole process, for scripts/bench:
//   whole_process 'SHELL COMMAND'        (run by sh -c)
//   whole_process -- PROGRAM [ARG ...]   (run as it is)
// Prints "WALL_SECONDS PEAK_KB CPU_PERCENT" on standard output; the command's
// own output goes to standard error. The span and the peak are the ones
// /usr/bin/time gives (from the fork to the reaping; the largest resident set
// of the command or of any process it waited for), but the wall time to the
// tenth of a millisecond: /usr/bin/time prints whole hundredths, up to 7 % of
// a 0.14 s command. A small program of its own, as the child's peak counts
// what it held before its exec.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

double seconds_since(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    char shell[] = "sh", dash_c[] = "-c";
    char* shell_argv[] = {shell, dash_c, nullptr, nullptr};
    char** run = nullptr;
    if (argc == 2 && std::strcmp(argv[1], "--") != 0) {
        shell_argv[2] = argv[1];
        run = shell_argv;
    } else if (argc > 2 && std::strcmp(argv[1], "--") == 0) {
        run = argv + 2;
    } else {
        std::fprintf(stderr, "usage: whole_process 'SHELL COMMAND' | -- PROGRAM [ARG ...]\n");
        return 2;
    }
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "whole_process: fork: %s\n", std::strerror(errno));
        return 2;
    }
    if (pid == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);  // the command's output stays out of the figures
        execvp(run[0], run);
        std::fprintf(stderr, "whole_process: %s: %s\n", run[0], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "whole_process: wait4: %s\n", std::strerror(errno));
            return 2;
        }
    }
    const double wall = seconds_since(start);
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("%.4f %ld %.0f%%\n", wall, usage.ru_maxrss, wall > 0 ? cpu / wall * 100 : 0.0);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
