/* Frame counter for the frame-cost benchmark, built by frame-cost.py.
 *
 * As a preloaded library it counts the buffer swaps of any GL program (glXSwapBuffers,
 * eglSwapBuffers) into a small shared record file named by FRAME_COST_RECORD, with the times of
 * the first and the last swap. As a program ("frame-record EXEC ARGS...") it notes the time of the
 * exec in that record and then runs the program, so that the benchmark can tell the time from the
 * exec to the first frame on screen, library loading included. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

struct frame_record {
    uint64_t exec_ns;   /* CLOCK_MONOTONIC at the exec */
    uint64_t frames;
    uint64_t first_ns;
    uint64_t last_ns;
};

static struct frame_record *record_map(void) {
    const char *path = getenv("FRAME_COST_RECORD");
    if (!path || !*path) return NULL;
    int fd = open(path, O_RDWR | O_CREAT, 0600);
    if (fd < 0) return NULL;
    if (ftruncate(fd, sizeof(struct frame_record)) != 0) {
        close(fd);
        return NULL;
    }
    void *p = mmap(NULL, sizeof(struct frame_record), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return p == MAP_FAILED ? NULL : (struct frame_record *)p;
}

static uint64_t now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

static void count_frame(void) {
    static struct frame_record *record;
    static int tried;
    if (!tried) {
        tried = 1;
        record = record_map();
    }
    if (!record) return;
    uint64_t t = now_ns();
    if (record->frames == 0) record->first_ns = t;
    record->last_ns = t;
    __atomic_add_fetch(&record->frames, 1, __ATOMIC_RELAXED);
}

void glXSwapBuffers(void *display, unsigned long drawable) {
    static void (*real)(void *, unsigned long);
    if (!real) real = (void (*)(void *, unsigned long))dlsym(RTLD_NEXT, "glXSwapBuffers");
    if (real) real(display, drawable);
    count_frame();
}

unsigned eglSwapBuffers(void *display, void *surface) {
    static unsigned (*real)(void *, void *);
    if (!real) real = (unsigned (*)(void *, void *))dlsym(RTLD_NEXT, "eglSwapBuffers");
    unsigned ok = real ? real(display, surface) : 0;
    count_frame();
    return ok;
}

#ifdef FRAME_RECORD_LAUNCHER
int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: frame-record PROGRAM [ARGS...]\n");
        return 2;
    }
    struct frame_record *record = record_map();
    if (record) {
        record->exec_ns = now_ns();
        munmap(record, sizeof *record);
    }
    execvp(argv[1], argv + 1);
    perror(argv[1]);
    return 127;
}
#endif
