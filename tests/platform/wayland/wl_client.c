/* A tiny Wayland client for the tests: shows xdg toplevels with the titles
 * and app id given, and takes commands on stdin, one a line, so that a test
 * can change them while the client runs.
 *
 *   quendel_wl_client --app-id ID --title TEXT [--child TEXT] [--count N]
 *
 * --child makes a second toplevel whose parent is the first; --count makes
 * N toplevels (at most 256) titled "TEXT 1" to "TEXT N" instead. TEXT may hold
 * \xNN escapes: a title need not be UTF-8. Commands:
 *   title N TEXT    retitle toplevel N (0: the first, 1: the child)
 *   quit            end (so does the end of stdin)
 * Prints "ready" once every toplevel has its first buffer. */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

enum { kWidth = 240, kHeight = 160, kMax = 256 };

static struct wl_compositor *compositor;
static struct wl_shm *shm;
static struct xdg_wm_base *wm_base;

struct window {
  struct wl_surface *surface;
  struct xdg_surface *xdg_surface;
  struct xdg_toplevel *toplevel;
  int configured;
};
static struct window windows[kMax];
static int window_count;

static void unescape(const char *in, char *out) {
  while (*in) {
    if (in[0] == '\\' && in[1] == 'x' && in[2] && in[3]) {
      char hex[3] = {in[2], in[3], 0};
      *out++ = (char)strtol(hex, NULL, 16);
      in += 4;
    } else {
      *out++ = *in++;
    }
  }
  *out = 0;
}

static void on_global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                      uint32_t version) {
  (void)data;
  if (strcmp(interface, wl_compositor_interface.name) == 0) {
    compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
  } else if (strcmp(interface, wl_shm_interface.name) == 0) {
    shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
    wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, version < 2 ? version : 2);
  }
}
static void on_global_remove(void *data, struct wl_registry *registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static void on_ping(void *data, struct xdg_wm_base *base, uint32_t serial) {
  (void)data;
  xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener wm_base_listener = {on_ping};

static struct wl_buffer *make_buffer(void) {
  const int stride = kWidth * 4, size = stride * kHeight;
  int fd = memfd_create("quendel-wl-client", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) != 0) return NULL;
  uint32_t *pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) return NULL;
  for (int i = 0; i < kWidth * kHeight; ++i) pixels[i] = 0xFF3366AA;
  munmap(pixels, size);
  struct wl_shm_pool *pool = wl_shm_create_pool(shm, fd, size);
  struct wl_buffer *buffer = wl_shm_pool_create_buffer(pool, 0, kWidth, kHeight, stride, WL_SHM_FORMAT_ARGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

static void on_surface_configure(void *data, struct xdg_surface *surface, uint32_t serial) {
  struct window *w = data;
  xdg_surface_ack_configure(surface, serial);
  if (!w->configured) {
    w->configured = 1;
    wl_surface_attach(w->surface, make_buffer(), 0, 0);
  }
  wl_surface_commit(w->surface);
}
static const struct xdg_surface_listener surface_listener = {on_surface_configure};

static void on_toplevel_configure(void *data, struct xdg_toplevel *t, int32_t w, int32_t h, struct wl_array *s) {
  (void)data, (void)t, (void)w, (void)h, (void)s;
}
static void on_toplevel_close(void *data, struct xdg_toplevel *t) {
  (void)data, (void)t;
  exit(0);
}
/* Bound at version 2: the later events (bounds, capabilities) never come. */
static const struct xdg_toplevel_listener toplevel_listener = {on_toplevel_configure, on_toplevel_close, NULL, NULL};

static void add_window(const char *app_id, const char *title, struct window *parent) {
  struct window *w = &windows[window_count++];
  char *text = malloc(strlen(title) + 1);
  w->surface = wl_compositor_create_surface(compositor);
  w->xdg_surface = xdg_wm_base_get_xdg_surface(wm_base, w->surface);
  xdg_surface_add_listener(w->xdg_surface, &surface_listener, w);
  w->toplevel = xdg_surface_get_toplevel(w->xdg_surface);
  xdg_toplevel_add_listener(w->toplevel, &toplevel_listener, w);
  unescape(title, text);
  xdg_toplevel_set_title(w->toplevel, text);
  free(text);
  xdg_toplevel_set_app_id(w->toplevel, app_id);
  if (parent != NULL) xdg_toplevel_set_parent(w->toplevel, parent->toplevel);
  wl_surface_commit(w->surface);
}

int main(int argc, char **argv) {
  const char *app_id = "quendel-wl-client", *title = "quendel wl client", *child = NULL;
  int count = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--app-id") == 0) app_id = argv[i + 1];
    else if (strcmp(argv[i], "--title") == 0) title = argv[i + 1];
    else if (strcmp(argv[i], "--child") == 0) child = argv[i + 1];
    else if (strcmp(argv[i], "--count") == 0) count = atoi(argv[i + 1]);
  }
  struct wl_display *display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "quendel_wl_client: no compositor\n");
    return 1;
  }
  struct wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (compositor == NULL || shm == NULL || wm_base == NULL) {
    fprintf(stderr, "quendel_wl_client: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
    return 1;
  }
  xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
  if (count > 0) {
    for (int i = 1; i <= count && i <= kMax; ++i) {
      char numbered[4200];
      snprintf(numbered, sizeof numbered, "%.4000s %d", title, i);
      add_window(app_id, numbered, NULL);
    }
  } else {
    add_window(app_id, title, NULL);
    if (child != NULL) add_window(app_id, child, &windows[0]);
  }
  for (int ready = 0; !ready;) {
    if (wl_display_dispatch(display) < 0) return 1;
    ready = 1;
    for (int i = 0; i < window_count; ++i) ready = ready && windows[i].configured;
  }
  wl_display_roundtrip(display);
  printf("ready\n");
  fflush(stdout);

  char line[8192];
  size_t used = 0;
  for (;;) {
    struct pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {0, POLLIN, 0}};
    wl_display_flush(display);
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return 1;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (wl_display_dispatch(display) < 0) return 1;
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(0, line + used, sizeof line - 1 - used);
      if (n <= 0) return 0;
      used += (size_t)n;
      line[used] = 0;
      char *end;
      while ((end = strchr(line, '\n')) != NULL) {
        *end = 0;
        int index;
        char text[8192];
        if (strcmp(line, "quit") == 0) return 0;
        if (sscanf(line, "title %d", &index) == 1 && index >= 0 && index < window_count) {
          const char *rest = strchr(line + 6, ' ');
          unescape(rest ? rest + 1 : "", text);
          xdg_toplevel_set_title(windows[index].toplevel, text);
          wl_surface_commit(windows[index].surface);
          wl_display_roundtrip(display);
          printf("done\n");
          fflush(stdout);
        }
        used -= (size_t)(end + 1 - line);
        memmove(line, end + 1, used + 1);
      }
      if (used == sizeof line - 1) used = 0;
    }
  }
}
