/* Frame counter for the frame-cost benchmark, built by frame-cost.py.
 *
 * As a preloaded library it counts the buffer swaps of any GL program (glXSwapBuffers,
 * eglSwapBuffers) into a small shared record file named by FRAME_COST_RECORD, with the times of the
 * first and the last swap, and the time of the first swap of a frame that is not all one colour
 * (the first frame with anything drawn on the cleared background). As a program ("frame-record EXEC
 * ARGS...") it notes the time of the exec in that record and then runs the program, so that the
 * benchmark can tell the time from the exec to the first frame on screen, library loading included. */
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
    uint64_t drawn_ns;   /* first swap of a frame with more than one colour; 0 until then */
    uint64_t drawn_frames;   /* frames swapped up to and with that one */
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

static struct frame_record *record_once(void) {
    static struct frame_record *record;
    static int tried;
    if (!tried) {
        tried = 1;
        record = record_map();
    }
    return record;
}

static void count_frame(int drawn) {
    struct frame_record *record = record_once();
    if (!record) return;
    uint64_t t = now_ns();
    if (record->frames == 0) record->first_ns = t;
    record->last_ns = t;
    uint64_t frames = __atomic_add_fetch(&record->frames, 1, __ATOMIC_RELAXED);
    if (drawn && !record->drawn_ns) {
        record->drawn_frames = frames;
        record->drawn_ns = t;
    }
}

/* Reading the frame back before its swap, until one has been drawn. GL entry points come from the
 * program's own GL library, found at run time, so that the counter links against none. */
typedef void (*get_integerv_fn)(unsigned, int *);
typedef void (*bind_framebuffer_fn)(unsigned, unsigned);
typedef void (*read_buffer_fn)(unsigned);
typedef void (*pixel_storei_fn)(unsigned, int);
typedef void (*bind_buffer_fn)(unsigned, unsigned);
typedef void (*read_pixels_fn)(int, int, int, int, unsigned, unsigned, void *);

#define GL_VIEWPORT 0x0BA2
#define GL_BACK 0x0405
#define GL_READ_BUFFER 0x0C02
#define GL_READ_FRAMEBUFFER 0x8CA8
#define GL_READ_FRAMEBUFFER_BINDING 0x8CAA
#define GL_PIXEL_PACK_BUFFER 0x88EB
#define GL_PIXEL_PACK_BUFFER_BINDING 0x88ED
#define GL_PACK_ALIGNMENT 0x0D05
#define GL_PACK_ROW_LENGTH 0x0D02
#define GL_PACK_SKIP_ROWS 0x0D03
#define GL_PACK_SKIP_PIXELS 0x0D04
#define GL_RGBA 0x1908
#define GL_UNSIGNED_BYTE 0x1401

/* Whether the back buffer of the current context, width x height, holds more than one colour. */
static int frame_drawn(int width, int height) {
    static get_integerv_fn get_integerv;
    static bind_framebuffer_fn bind_framebuffer;
    static read_buffer_fn read_buffer;
    static pixel_storei_fn pixel_storei;
    static bind_buffer_fn bind_buffer;
    static read_pixels_fn read_pixels;
    static uint32_t *pixels;
    static size_t capacity;
    if (!read_pixels) {
        get_integerv = (get_integerv_fn)dlsym(RTLD_DEFAULT, "glGetIntegerv");
        bind_framebuffer = (bind_framebuffer_fn)dlsym(RTLD_DEFAULT, "glBindFramebuffer");
        read_buffer = (read_buffer_fn)dlsym(RTLD_DEFAULT, "glReadBuffer");
        pixel_storei = (pixel_storei_fn)dlsym(RTLD_DEFAULT, "glPixelStorei");
        bind_buffer = (bind_buffer_fn)dlsym(RTLD_DEFAULT, "glBindBuffer");
        read_pixels = (read_pixels_fn)dlsym(RTLD_DEFAULT, "glReadPixels");
        if (!get_integerv || !read_buffer || !pixel_storei || !read_pixels) {
            read_pixels = NULL;
            return 1;   /* cannot tell: count the frame as drawn */
        }
    }
    if (width <= 0 || height <= 0) {
        int viewport[4] = {0, 0, 0, 0};
        get_integerv(GL_VIEWPORT, viewport);
        width = viewport[2];
        height = viewport[3];
        if (width <= 0 || height <= 0) return 0;
    }
    size_t count = (size_t)width * (size_t)height;
    if (count > capacity) {
        free(pixels);
        pixels = malloc(count * sizeof *pixels);
        capacity = pixels ? count : 0;
        if (!pixels) return 1;
    }
    int read_framebuffer = 0, read_from = 0, pack_buffer = 0, alignment = 4, row_length = 0, skip_rows = 0,
        skip_pixels = 0;
    if (bind_framebuffer) get_integerv(GL_READ_FRAMEBUFFER_BINDING, &read_framebuffer);
    get_integerv(GL_READ_BUFFER, &read_from);
    if (bind_buffer) get_integerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer);
    get_integerv(GL_PACK_ALIGNMENT, &alignment);
    get_integerv(GL_PACK_ROW_LENGTH, &row_length);
    get_integerv(GL_PACK_SKIP_ROWS, &skip_rows);
    get_integerv(GL_PACK_SKIP_PIXELS, &skip_pixels);
    if (bind_framebuffer && read_framebuffer) bind_framebuffer(GL_READ_FRAMEBUFFER, 0);
    if (bind_buffer && pack_buffer) bind_buffer(GL_PIXEL_PACK_BUFFER, 0);
    read_buffer(GL_BACK);
    pixel_storei(GL_PACK_ALIGNMENT, 4);
    pixel_storei(GL_PACK_ROW_LENGTH, 0);
    pixel_storei(GL_PACK_SKIP_ROWS, 0);
    pixel_storei(GL_PACK_SKIP_PIXELS, 0);
    read_pixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    pixel_storei(GL_PACK_ALIGNMENT, alignment);
    pixel_storei(GL_PACK_ROW_LENGTH, row_length);
    pixel_storei(GL_PACK_SKIP_ROWS, skip_rows);
    pixel_storei(GL_PACK_SKIP_PIXELS, skip_pixels);
    if (bind_buffer && pack_buffer) bind_buffer(GL_PIXEL_PACK_BUFFER, (unsigned)pack_buffer);
    read_buffer((unsigned)read_from);
    if (bind_framebuffer && read_framebuffer) bind_framebuffer(GL_READ_FRAMEBUFFER, (unsigned)read_framebuffer);
    /* Colour only: the alpha of a window's frame says nothing on screen. */
    const uint32_t mask = 0x00FFFFFFu;   /* R, G, B of a little-endian RGBA word */
    const uint32_t first = pixels[0] & mask;
    for (size_t i = 1; i < count; ++i)
        if ((pixels[i] & mask) != first) return 1;
    return 0;
}

static int drawn_yet(void) {
    struct frame_record *record = record_once();
    return !record || record->drawn_ns != 0;
}

#define EGL_HEIGHT 0x3056
#define EGL_WIDTH 0x3057

/* The frame's size under GLX is the viewport's: asking GLX about a plain X window raises an X error in
 * some drivers, and some programs end on any X error. */
void glXSwapBuffers(void *display, unsigned long drawable) {
    static void (*real)(void *, unsigned long);
    if (!real) real = (void (*)(void *, unsigned long))dlsym(RTLD_NEXT, "glXSwapBuffers");
    int drawn = drawn_yet() || frame_drawn(0, 0);
    if (real) real(display, drawable);
    count_frame(drawn);
}

unsigned eglSwapBuffers(void *display, void *surface) {
    static unsigned (*real)(void *, void *);
    static unsigned (*query)(void *, void *, int, int *);
    if (!real) {
        real = (unsigned (*)(void *, void *))dlsym(RTLD_NEXT, "eglSwapBuffers");
        query = (unsigned (*)(void *, void *, int, int *))dlsym(RTLD_DEFAULT, "eglQuerySurface");
    }
    int drawn = 1;
    if (!drawn_yet()) {
        int width = 0, height = 0;
        if (query && (!query(display, surface, EGL_WIDTH, &width) || !query(display, surface, EGL_HEIGHT, &height)))
            width = height = 0;
        drawn = frame_drawn(width, height);
    }
    unsigned ok = real ? real(display, surface) : 0;
    count_frame(drawn);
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
