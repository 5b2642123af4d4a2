/* Times two commands in alternation, A then B, RUNS times, and prints the
 * median of B's time divided by A's over the pairs: whatever slows the
 * machine for a moment slows both of a pair alike, which separate batches
 * of runs cannot promise.
 *   paired RUNS [NAME=VALUE...] A-PROGRAM [ARG...] -- [NAME=VALUE...] B-PROGRAM [ARG...]
 * Each command runs with its standard output and error on /dev/null, in
 * this environment with its own NAME=VALUE words added (as env(1) adds
 * them, but with no program of its own between). */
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

struct command {
    char** argv;
    char** envp;
};

/* The command that begins at words: its NAME=VALUE words go into an
 * environment of its own, before the rest. */
static struct command command_at(char** words)
{
    struct command c;
    size_t added = 0, inherited = 0;
    while (words[added] != NULL && strchr(words[added], '=') != NULL)
        ++added;
    while (environ[inherited] != NULL)
        ++inherited;
    c.argv = words + added;
    c.envp = malloc(sizeof *c.envp * (added + inherited + 1));
    memcpy(c.envp, words, sizeof *c.envp * added);
    memcpy(c.envp + added, environ, sizeof *c.envp * (inherited + 1));
    return c;
}

static double run(struct command c, posix_spawn_file_actions_t* actions)
{
    struct timespec start, end;
    pid_t pid;
    int status;
    clock_gettime(CLOCK_MONOTONIC, &start);
    if (posix_spawn(&pid, c.argv[0], actions, NULL, c.argv, c.envp) != 0) {
        perror(c.argv[0]);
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
    char** b_words = NULL;
    for (int i = 2; i < argc; ++i)
        if (strcmp(argv[i], "--") == 0) {
            argv[i] = NULL;
            b_words = argv + i + 1;
        }
    if (runs < 1 || b_words == NULL) {
        fprintf(stderr, "usage: paired RUNS A... -- B...\n");
        return 2;
    }
    const struct command a = command_at(argv + 2), b = command_at(b_words);
    if (a.argv[0] == NULL || b.argv[0] == NULL) {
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
