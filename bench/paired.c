/* Times two commands in alternation, A then B, RUNS times, and prints the
 * median of B's time divided by A's over the pairs: whatever slows the
 * machine for a moment slows both of a pair alike, which separate batches
 * of runs cannot promise.
 *   paired RUNS A-PROGRAM [ARG...] -- B-PROGRAM [ARG...]
 * Each command runs with its standard output and error on /dev/null. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double run(char** argv, posix_spawn_file_actions_t* actions)
{
    struct timespec start, end;
    pid_t pid;
    int status;
    clock_gettime(CLOCK_MONOTONIC, &start);
    if (posix_spawn(&pid, argv[0], actions, NULL, argv, environ) != 0) {
        perror(argv[0]);
        exit(2);
    }
    waitpid(pid, &status, 0);
    clock_gettime(CLOCK_MONOTONIC, &end);
    return (double)(end.tv_sec - start.tv_sec) * 1e6 + (double)(end.tv_nsec - start.tv_nsec) / 1e3;
}

static int by_value(const void* a, const void* b)
{
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: paired RUNS A... -- B...\n");
        return 2;
    }
    const int runs = atoi(argv[1]);
    char **a = argv + 2, **b = NULL;
    for (int i = 2; i < argc; ++i)
        if (strcmp(argv[i], "--") == 0) {
            argv[i] = NULL;
            b = argv + i + 1;
        }
    if (runs < 1 || b == NULL || *b == NULL) {
        fprintf(stderr, "usage: paired RUNS A... -- B...\n");
        return 2;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    double* ratios = malloc(sizeof *ratios * (size_t)runs);
    double* a_times = malloc(sizeof *a_times * (size_t)runs);
    double* b_times = malloc(sizeof *b_times * (size_t)runs);
    for (int i = 0; i < 10; ++i) {
        run(a, &actions);
        run(b, &actions);
    }
    for (int i = 0; i < runs; ++i) {
        a_times[i] = run(a, &actions);
        b_times[i] = run(b, &actions);
        ratios[i] = b_times[i] / a_times[i];
    }
    qsort(ratios, (size_t)runs, sizeof *ratios, by_value);
    qsort(a_times, (size_t)runs, sizeof *a_times, by_value);
    qsort(b_times, (size_t)runs, sizeof *b_times, by_value);
    printf("%.0f %.0f %.2f\n", a_times[runs / 2], b_times[runs / 2], ratios[runs / 2]);
    return 0;
}
