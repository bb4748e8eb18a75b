/* The floor of `quendel list` on sway: what the Wayland backend must ask,
 * and nothing else, in C. It connects to the compositor, reads the
 * registry (one round trip), binds the wlroots toplevel list, asks sway's
 * IPC for its tree meanwhile, takes the toplevels the list announces (a
 * second round trip) and reads the tree's reply whole. Nothing is parsed,
 * and one line is written. bench/wayland/run.sh times it beside quendel
 * and swaymsg: what quendel takes beyond it is its own start and work.
 * `floor --start` ends at once: the start of a C program that links the
 * Wayland library, which every program here pays before any exchange.
 * `floor --tree` reads sway's tree alone, without the compositor: the
 * floor of a list taken from sway's tree only. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

static struct zwlr_foreign_toplevel_manager_v1* manager;
static int toplevels;

static void on_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                      uint32_t version) {
  (void)data;
  if (manager == NULL && strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
    manager = wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface,
                               version < 3 ? version : 3);
  }
}
static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static void on_toplevel(void* data, struct zwlr_foreign_toplevel_manager_v1* m,
                        struct zwlr_foreign_toplevel_handle_v1* toplevel) {
  (void)data, (void)m, (void)toplevel;
  ++toplevels;
}
static void on_finished(void* data, struct zwlr_foreign_toplevel_manager_v1* m) { (void)data, (void)m; }
static const struct zwlr_foreign_toplevel_manager_v1_listener manager_listener = {on_toplevel, on_finished};

static int read_all(int fd, char* to, size_t size) {
  while (size > 0) {
    const ssize_t n = read(fd, to, size);
    if (n <= 0) return 0;
    to += n;
    size -= (size_t)n;
  }
  return 1;
}

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (strcmp(mode, "--start") == 0) return 0;
  const int compositor = strcmp(mode, "--tree") != 0;
  struct wl_display* display = compositor ? wl_display_connect(NULL) : NULL;
  const char* swaysock = getenv("SWAYSOCK");
  if ((compositor && display == NULL) || swaysock == NULL) return 1;
  if (compositor) {
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    if (wl_display_roundtrip(display) < 0 || manager == NULL) return 1;
    zwlr_foreign_toplevel_manager_v1_add_listener(manager, &manager_listener, NULL);
    wl_display_flush(display);
  }

  /* GET_TREE: "i3-ipc", the payload's length (0) and the type (4). */
  struct sockaddr_un address = {.sun_family = AF_UNIX};
  if (strlen(swaysock) >= sizeof address.sun_path) return 1;
  strcpy(address.sun_path, swaysock);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, (struct sockaddr*)&address, sizeof address) != 0) return 1;
  char header[14] = "i3-ipc";
  const uint32_t empty = 0, get_tree = 4;
  memcpy(header + 6, &empty, 4);
  memcpy(header + 10, &get_tree, 4);
  if (write(fd, header, sizeof header) != (ssize_t)sizeof header) return 1;

  if (compositor && wl_display_roundtrip(display) < 0) return 1;
  uint32_t length;
  if (!read_all(fd, header, sizeof header)) return 1;
  memcpy(&length, header + 6, 4);
  char* tree = malloc(length);
  if (tree == NULL || !read_all(fd, tree, length)) return 1;
  printf("%d toplevels; a tree of %u bytes\n", toplevels, length);
  return 0;
}
