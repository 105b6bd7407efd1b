// Runs a command and writes the peak resident memory of that command alone, in kilobytes, to a
// file. A process starts from the high-water mark of the one that started it, so the bench,
// which holds hundreds of megabytes by then, starts its children through this small program.
// Usage: childpeak OUTFILE COMMAND [ARGUMENT...]; exits with the command's status.
#include <errno.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: childpeak OUTFILE COMMAND [ARGUMENT...]\n");
        return 2;
    }
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[2], NULL, NULL, argv + 2, environ);
    if (rc != 0) {
        fprintf(stderr, "childpeak: %s: %s\n", argv[2], strerror(rc));
        return 127;
    }
    int status = 0;
    struct rusage usage;
    memset(&usage, 0, sizeof usage);
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return 127;
    }
    FILE *out = fopen(argv[1], "w");
    if (!out || fprintf(out, "%ld\n", usage.ru_maxrss) < 0 || fclose(out) != 0)
        return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
