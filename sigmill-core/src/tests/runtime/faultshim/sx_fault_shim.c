/* Fault-injection layer for the mirrored-memory tests, loaded with
 * LD_PRELOAD. Nothing fails until the program calls sx_fault_shim_arm();
 * from then on SX_FAULT="call:nth:error[,call:nth:error...]" makes the nth
 * call of `call` (counted from the arming) fail with the named errno
 * (EACCES, EEXIST, ENOMEM, EINVAL, ENOSPC, EPERM, EIO or a number). For mmap
 * the error DISPLACE instead places the mapping away from its hint. The
 * error KILL ends the process with SIGKILL when that call is made, before it
 * runs, as a process killed at that step would end; TERM sends the process
 * SIGTERM there and lets the call run, as a signal arriving at that step
 * would. With
 * SX_FAULT_LOG set, the names given to shm_open and mkstemp are written on
 * stderr as "shim: <call> <name>". With SX_FAULT_ARM_AT_START set the layer
 * is armed when it is loaded, for programs that know nothing of it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/types.h>
#include <unistd.h>

#define MAX_RULES 8
#define DISPLACE (-1000)
#define KILL (-1001)
#define TERM (-1002)

struct rule {
    char call[32];
    int nth;
    int error;
};

static struct rule rules[MAX_RULES];
static int nrules;
static int armed;
static int logging;

enum {
    C_SHMGET,
    C_SHMAT,
    C_SHMDT,
    C_SHM_OPEN,
    C_SHM_UNLINK,
    C_FTRUNCATE,
    C_MMAP,
    C_MUNMAP,
    C_MKSTEMP,
    C_UNLINK,
    C_SIGACTION,
    C_COUNT
};
static int counts[C_COUNT];

static const char* name_of(int c)
{
    static const char* const names[C_COUNT] = {"shmget",     "shmat",     "shmdt",    "shm_open",
                                               "shm_unlink", "ftruncate", "mmap",     "munmap",
                                               "mkstemp",    "unlink",    "sigaction"};
    return names[c];
}

static int parse_error(const char* s)
{
    static const struct {
        const char* name;
        int value;
    } known[] = {{"EACCES", EACCES}, {"EEXIST", EEXIST},     {"ENOMEM", ENOMEM},
                 {"EINVAL", EINVAL}, {"ENOSPC", ENOSPC},     {"EPERM", EPERM},
                 {"EIO", EIO},       {"DISPLACE", DISPLACE}, {"KILL", KILL},
                 {"TERM", TERM}};
    for (size_t i = 0; i < sizeof(known) / sizeof(known[0]); i++)
        if (strcmp(s, known[i].name) == 0)
            return known[i].value;
    return atoi(s);
}

void sx_fault_shim_arm(void)
{
    const char* spec = getenv("SX_FAULT");
    nrules = 0;
    memset(counts, 0, sizeof(counts));
    logging = getenv("SX_FAULT_LOG") != NULL;
    if (spec) {
        char buf[512];
        snprintf(buf, sizeof(buf), "%s", spec);
        char* save = NULL;
        for (char* tok = strtok_r(buf, ",", &save); tok && nrules < MAX_RULES;
             tok = strtok_r(NULL, ",", &save)) {
            char call[32], err[32];
            int nth;
            if (sscanf(tok, "%31[^:]:%d:%31s", call, &nth, err) == 3) {
                snprintf(rules[nrules].call, sizeof(rules[nrules].call), "%s", call);
                rules[nrules].nth = nth;
                rules[nrules].error = parse_error(err);
                nrules++;
            }
        }
    }
    armed = 1;
}

void sx_fault_shim_disarm(void)
{
    armed = 0;
}

__attribute__((constructor)) static void arm_at_start(void)
{
    if (getenv("SX_FAULT_ARM_AT_START"))
        sx_fault_shim_arm();
}

/* Counts the call; the error to fail it with, or 0. */
static int should_fail(int c)
{
    if (!armed)
        return 0;
    int n = ++counts[c];
    for (int i = 0; i < nrules; i++) {
        if (rules[i].nth == n && strcmp(rules[i].call, name_of(c)) == 0) {
            if (rules[i].error == KILL)
                kill(getpid(), SIGKILL);
            if (rules[i].error == TERM) {
                kill(getpid(), SIGTERM);
                return 0;
            }
            return rules[i].error;
        }
    }
    return 0;
}

static void* next(const char* name)
{
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) {
        fprintf(stderr, "shim: no %s\n", name);
        abort();
    }
    return f;
}

#define FAIL_WITH(err, value)                                                                      \
    do {                                                                                           \
        errno = (err);                                                                             \
        return (value);                                                                            \
    } while (0)

int shmget(key_t key, size_t size, int flags)
{
    static int (*real)(key_t, size_t, int);
    if (!real)
        real = (int (*)(key_t, size_t, int))next("shmget");
    int e = should_fail(C_SHMGET);
    if (e)
        FAIL_WITH(e, -1);
    return real(key, size, flags);
}

void* shmat(int id, const void* addr, int flags)
{
    static void* (*real)(int, const void*, int);
    if (!real)
        real = (void* (*)(int, const void*, int))next("shmat");
    int e = should_fail(C_SHMAT);
    if (e)
        FAIL_WITH(e, (void*)-1);
    return real(id, addr, flags);
}

int shmdt(const void* addr)
{
    static int (*real)(const void*);
    if (!real)
        real = (int (*)(const void*))next("shmdt");
    int e = should_fail(C_SHMDT);
    if (e)
        FAIL_WITH(e, -1);
    return real(addr);
}

int shm_open(const char* name, int oflag, mode_t mode)
{
    static int (*real)(const char*, int, mode_t);
    if (!real)
        real = (int (*)(const char*, int, mode_t))next("shm_open");
    if (armed && logging)
        fprintf(stderr, "shim: shm_open %s\n", name);
    int e = should_fail(C_SHM_OPEN);
    if (e)
        FAIL_WITH(e, -1);
    return real(name, oflag, mode);
}

int shm_unlink(const char* name)
{
    static int (*real)(const char*);
    if (!real)
        real = (int (*)(const char*))next("shm_unlink");
    int e = should_fail(C_SHM_UNLINK);
    if (e)
        FAIL_WITH(e, -1);
    return real(name);
}

static int do_ftruncate(const char* which, int fd, off_t length)
{
    int (*real)(int, off_t) = (int (*)(int, off_t))next(which);
    int e = should_fail(C_FTRUNCATE);
    if (e)
        FAIL_WITH(e, -1);
    return real(fd, length);
}

int ftruncate(int fd, off_t length)
{
    return do_ftruncate("ftruncate", fd, length);
}
int ftruncate64(int fd, off_t length)
{
    return do_ftruncate("ftruncate64", fd, length);
}

static void* do_mmap(const char* which, void* addr, size_t len, int prot, int flags, int fd,
                     off_t off)
{
    void* (*real)(void*, size_t, int, int, int, off_t) =
        (void* (*)(void*, size_t, int, int, int, off_t))next(which);
    /* Only shared mappings count: the memory allocator maps privately. */
    int e = (flags & MAP_SHARED) ? should_fail(C_MMAP) : 0;
    if (e == DISPLACE) {
        /* Keep the hinted range busy while the kernel places the mapping. */
        void* blocker = real(addr, len, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        void* got = real(NULL, len, prot, flags & ~MAP_FIXED, fd, off);
        if (blocker != MAP_FAILED)
            ((int (*)(void*, size_t))next("munmap"))(blocker, len);
        return got;
    }
    if (e)
        FAIL_WITH(e, MAP_FAILED);
    return real(addr, len, prot, flags, fd, off);
}

void* mmap(void* addr, size_t len, int prot, int flags, int fd, off_t off)
{
    return do_mmap("mmap", addr, len, prot, flags, fd, off);
}
void* mmap64(void* addr, size_t len, int prot, int flags, int fd, off_t off)
{
    return do_mmap("mmap64", addr, len, prot, flags, fd, off);
}

int munmap(void* addr, size_t len)
{
    static int (*real)(void*, size_t);
    if (!real)
        real = (int (*)(void*, size_t))next("munmap");
    int e = should_fail(C_MUNMAP);
    if (e)
        FAIL_WITH(e, -1);
    return real(addr, len);
}

static int do_mkstemp(const char* which, char* tmpl)
{
    int (*real)(char*) = (int (*)(char*))next(which);
    if (armed && logging)
        fprintf(stderr, "shim: mkstemp %s\n", tmpl);
    int e = should_fail(C_MKSTEMP);
    if (e)
        FAIL_WITH(e, -1);
    return real(tmpl);
}

int mkstemp(char* tmpl)
{
    return do_mkstemp("mkstemp", tmpl);
}
int mkstemp64(char* tmpl)
{
    return do_mkstemp("mkstemp64", tmpl);
}

int unlink(const char* path)
{
    static int (*real)(const char*);
    if (!real)
        real = (int (*)(const char*))next("unlink");
    int e = should_fail(C_UNLINK);
    if (e)
        FAIL_WITH(e, -1);
    return real(path);
}

int sigaction(int signum, const struct sigaction* act, struct sigaction* old)
{
    static int (*real)(int, const struct sigaction*, struct sigaction*);
    if (!real)
        real = (int (*)(int, const struct sigaction*, struct sigaction*))next("sigaction");
    int e = should_fail(C_SIGACTION);
    if (e)
        FAIL_WITH(e, -1);
    return real(signum, act, old);
}
