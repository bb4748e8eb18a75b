/* A Wayland compositor for the tests that shows no window: it offers the ext
 * toplevel list (with --wlr, the wlroots one too; with --none, neither) and lists a fixed set
 * of toplevels to every client that binds a list:
 *
 *   app id              title                 identifier
 *   org.example.editor  notes.txt             quendel-ext-1
 *   org.example.term    bytes FF FE "bad" C3  quendel-ext-2  (invalid UTF-8)
 *   org.example.term    shell                 quendel-ext-3
 *   org.example.term    shell                 quendel-ext-4
 *   org.example.ghost   ghost                 quendel-ext-5  (closed before its first done)
 *
 * The wlroots list gives the editor the maximized state and announces the
 * toplevels in another order (4's twin first), so that pairing by app id,
 * title and order is put to work.
 *
 * Started with WAYLAND_DISPLAY and XDG_RUNTIME_DIR set; prints "ready" once
 * it listens. Commands come as signals and each is answered with a line
 * once its events are sent:
 *   SIGUSR1  closes "shell" quendel-ext-3 on both lists       -> "closed"
 *   SIGUSR2  the wlroots list closes the editor and announces
 *            it anew; the ext list keeps it                    -> "reannounced"
 * SIGTERM ends it. */
#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-server-core.h>

#include "ext-foreign-toplevel-list-v1-server-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-server-protocol.h"

struct window {
  const char *app_id, *title, *identifier;
  int maximized;
  int open;
};

static struct window windows[] = {
    {"org.example.editor", "notes.txt", "quendel-ext-1", 1, 1},
    {"org.example.term", "\xff\xfe" "bad\xc3", "quendel-ext-2", 0, 1},
    {"org.example.term", "shell", "quendel-ext-3", 0, 1},
    {"org.example.term", "shell", "quendel-ext-4", 0, 1},
    {"org.example.ghost", "ghost", "quendel-ext-5", 0, 1},
};
enum { kWindows = sizeof windows / sizeof windows[0], kGhost = 4, kClosing = 2, kEditor = 0 };
/* The wlroots list's order. */
static const int wlr_order[kWindows] = {3, 0, 1, 2, 4};

/* Every handle resource made, per window, to send it closed later. */
struct handle {
  struct wl_list link;
  struct wl_resource *resource;
  int window;
  int wlr;
};
static struct wl_list handles;
static struct wl_list wlr_managers;  /* of wl_resource links */

static void destroy_resource(struct wl_client *client, struct wl_resource *resource) {
  (void)client;
  wl_resource_destroy(resource);
}

static void handle_gone(struct wl_resource *resource) {
  struct handle *h = wl_resource_get_user_data(resource);
  if (h == NULL) return;
  wl_list_remove(&h->link);
  free(h);
}

static const struct ext_foreign_toplevel_handle_v1_interface ext_handle_impl = {destroy_resource};

static void wlr_noop(struct wl_client *c, struct wl_resource *r) { (void)c; (void)r; }
static void wlr_set_rectangle(struct wl_client *c, struct wl_resource *r, struct wl_resource *s, int32_t x,
                              int32_t y, int32_t w, int32_t h) {
  (void)c; (void)r; (void)s; (void)x; (void)y; (void)w; (void)h;
}
static void wlr_activate(struct wl_client *c, struct wl_resource *r, struct wl_resource *seat) {
  (void)c; (void)r; (void)seat;
}
static void wlr_set_fullscreen(struct wl_client *c, struct wl_resource *r, struct wl_resource *o) {
  (void)c; (void)r; (void)o;
}
/* Requests are ignored: the tests check that none is made. */
static const struct zwlr_foreign_toplevel_handle_v1_interface wlr_handle_impl = {
    wlr_noop, wlr_noop, wlr_noop, wlr_noop, wlr_activate, wlr_noop, wlr_set_rectangle, destroy_resource,
    wlr_set_fullscreen, wlr_noop,
};

static struct handle *add_handle(struct wl_resource *resource, int window, int wlr) {
  struct handle *h = calloc(1, sizeof *h);
  h->resource = resource;
  h->window = window;
  h->wlr = wlr;
  wl_list_insert(handles.prev, &h->link);
  return h;
}

static void send_ext(struct wl_resource *list, int i) {
  struct wl_client *client = wl_resource_get_client(list);
  struct wl_resource *r = wl_resource_create(client, &ext_foreign_toplevel_handle_v1_interface, 1, 0);
  wl_resource_set_implementation(r, &ext_handle_impl, add_handle(r, i, 0), handle_gone);
  ext_foreign_toplevel_list_v1_send_toplevel(list, r);
  ext_foreign_toplevel_handle_v1_send_identifier(r, windows[i].identifier);
  ext_foreign_toplevel_handle_v1_send_app_id(r, windows[i].app_id);
  ext_foreign_toplevel_handle_v1_send_title(r, windows[i].title);
  if (i == kGhost) {
    ext_foreign_toplevel_handle_v1_send_closed(r);
  } else {
    ext_foreign_toplevel_handle_v1_send_done(r);
  }
}

static void send_wlr(struct wl_resource *manager, int i) {
  struct wl_client *client = wl_resource_get_client(manager);
  struct wl_resource *r = wl_resource_create(client, &zwlr_foreign_toplevel_handle_v1_interface,
                                             wl_resource_get_version(manager), 0);
  wl_resource_set_implementation(r, &wlr_handle_impl, add_handle(r, i, 1), handle_gone);
  zwlr_foreign_toplevel_manager_v1_send_toplevel(manager, r);
  zwlr_foreign_toplevel_handle_v1_send_app_id(r, windows[i].app_id);
  zwlr_foreign_toplevel_handle_v1_send_title(r, windows[i].title);
  struct wl_array states;
  wl_array_init(&states);
  if (windows[i].maximized) {
    uint32_t *s = wl_array_add(&states, sizeof *s);
    *s = ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MAXIMIZED;
  }
  zwlr_foreign_toplevel_handle_v1_send_state(r, &states);
  wl_array_release(&states);
  if (i == kGhost) {
    zwlr_foreign_toplevel_handle_v1_send_closed(r);
  } else {
    zwlr_foreign_toplevel_handle_v1_send_done(r);
  }
}

/* Sends closed for window i on the lists chosen (ext, wlr) to every client. */
static void close_window(int i, int ext, int wlr) {
  struct handle *h, *tmp;
  wl_list_for_each_safe(h, tmp, &handles, link) {
    if (h->window != i || (h->wlr ? !wlr : !ext)) continue;
    if (h->wlr) {
      zwlr_foreign_toplevel_handle_v1_send_closed(h->resource);
    } else {
      ext_foreign_toplevel_handle_v1_send_closed(h->resource);
    }
    /* The client destroys its proxy; the resource stays until it does,
     * but names the window no more. */
    wl_resource_set_user_data(h->resource, NULL);
    wl_list_remove(&h->link);
    free(h);
  }
}

static void ext_stop(struct wl_client *c, struct wl_resource *r) {
  (void)c;
  ext_foreign_toplevel_list_v1_send_finished(r);
}
static const struct ext_foreign_toplevel_list_v1_interface ext_list_impl = {ext_stop, destroy_resource};

static void bind_ext(struct wl_client *client, void *data, uint32_t version, uint32_t id) {
  (void)data;
  struct wl_resource *list = wl_resource_create(client, &ext_foreign_toplevel_list_v1_interface, (int)version, id);
  wl_resource_set_implementation(list, &ext_list_impl, NULL, NULL);
  for (int i = 0; i < kWindows; ++i) {
    if (windows[i].open) send_ext(list, i);
  }
}

static void manager_gone(struct wl_resource *resource) { wl_list_remove(wl_resource_get_link(resource)); }

static void wlr_stop(struct wl_client *c, struct wl_resource *r) {
  (void)c;
  zwlr_foreign_toplevel_manager_v1_send_finished(r);
}
static const struct zwlr_foreign_toplevel_manager_v1_interface wlr_manager_impl = {wlr_stop};

static void bind_wlr(struct wl_client *client, void *data, uint32_t version, uint32_t id) {
  (void)data;
  struct wl_resource *m = wl_resource_create(client, &zwlr_foreign_toplevel_manager_v1_interface, (int)version, id);
  wl_resource_set_implementation(m, &wlr_manager_impl, NULL, manager_gone);
  wl_list_insert(&wlr_managers, wl_resource_get_link(m));
  for (int k = 0; k < kWindows; ++k) {
    if (windows[wlr_order[k]].open) send_wlr(m, wlr_order[k]);
  }
}

static struct wl_display *display;

static void answer(const char *line) {
  wl_display_flush_clients(display);
  printf("%s\n", line);
  fflush(stdout);
}

static int on_usr1(int signal, void *data) {
  (void)signal; (void)data;
  windows[kClosing].open = 0;
  close_window(kClosing, 1, 1);
  answer("closed");
  return 0;
}

static int on_usr2(int signal, void *data) {
  (void)signal; (void)data;
  close_window(kEditor, 0, 1);
  struct wl_resource *m;
  wl_resource_for_each(m, &wlr_managers) send_wlr(m, kEditor);
  answer("reannounced");
  return 0;
}

static int on_term(int signal, void *data) {
  (void)signal;
  wl_display_terminate(data);
  return 0;
}

int main(int argc, char **argv) {
  int wlr = argc > 1 && strcmp(argv[1], "--wlr") == 0;
  int none = argc > 1 && strcmp(argv[1], "--none") == 0;
  wl_list_init(&handles);
  wl_list_init(&wlr_managers);
  display = wl_display_create();
  const char *name = getenv("WAYLAND_DISPLAY");
  if (display == NULL || name == NULL || wl_display_add_socket(display, name) != 0) {
    fprintf(stderr, "ext_compositor: cannot listen on %s\n", name ? name : "(WAYLAND_DISPLAY unset)");
    return 1;
  }
  if (!none) wl_global_create(display, &ext_foreign_toplevel_list_v1_interface, 1, NULL, bind_ext);
  if (wlr) wl_global_create(display, &zwlr_foreign_toplevel_manager_v1_interface, 3, NULL, bind_wlr);
  struct wl_event_loop *loop = wl_display_get_event_loop(display);
  wl_event_loop_add_signal(loop, SIGUSR1, on_usr1, NULL);
  wl_event_loop_add_signal(loop, SIGUSR2, on_usr2, NULL);
  wl_event_loop_add_signal(loop, SIGTERM, on_term, display);
  answer("ready");
  wl_display_run(display);
  wl_display_destroy_clients(display);
  wl_display_destroy(display);
  return 0;
}
