#!/bin/sh
# Runs, in a mount namespace of its own (session.sh starts it under
# `unshare --mount`), one command inside the Debian 13 root as the session's
# user. The mounts made here exist only in that namespace: they go away
# with its last process, whatever ends it, and the host never sees them.
#   enter-root.sh ROOT SESSION_DIR UID GID OWNER COMMAND...
# SESSION_DIR (under the host's /tmp) holds passwd and group files that
# name the user, the session's runtime folder and home, and, for GNOME
# Shell, an extensions folder to show as the system-wide one. OWNER is the
# process id of the program that started the session: when it ends
# without stopping the session (killed with SIGKILL), a watcher ends
# every process of the namespace, and so its mounts.
set -e
root=$1 dir=$2 uid=$3 gid=$4 owner=$5
shift 5
readlink /proc/self/ns/mnt >"$dir/mount-namespace"
sh -c '
  owner=$1 ns=$(stat -L -c %i /proc/self/ns/mnt)
  while kill -0 "$owner" 2>/dev/null; do sleep 1; done
  for sig in TERM KILL; do
    stat -L -c "%i %n" /proc/[0-9]*/ns/mnt 2>/dev/null |
      awk -v ns="$ns" -v me="$$" '"'"'$1 == ns { split($2, p, "/"); if (p[3] != me) print p[3] }'"'"' |
      xargs -r kill -s "$sig" 2>/dev/null || true
    sleep 3
  done' watcher "$owner" </dev/null >/dev/null 2>&1 &
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
# The host's /tmp is the root's: the session's folders, the X sockets and
# their lock files have the same paths on both sides, so the host's
# programs reach the compositor's Wayland socket, its Xwayland and its bus.
mount --rbind /tmp "$root/tmp"
mount --bind "$dir/passwd" "$root/etc/passwd"
mount --bind "$dir/group" "$root/etc/group"
if [ -d "$dir/extensions" ]; then
  mount --bind "$dir/extensions" "$root/usr/share/gnome-shell/extensions"
fi
exec chroot --userspec="$uid:$gid" --groups="$gid" "$root" "$@"
