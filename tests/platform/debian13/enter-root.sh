#!/bin/sh
# Runs, in a mount namespace of its own (session.sh starts it under
# `unshare --mount`), one command inside the Debian 13 root as the session's
# user. The mounts made here exist only in that namespace: they go away
# with its last process, whatever ends it, and the host never sees them.
#   enter-root.sh ROOT SESSION_DIR UID GID COMMAND...
# SESSION_DIR (under the host's /tmp) holds passwd and group files that
# name the user, the session's runtime folder and home, and, for GNOME
# Shell, an extensions folder to show as the system-wide one.
set -e
root=$1 dir=$2 uid=$3 gid=$4
shift 4
readlink /proc/self/ns/mnt >"$dir/mount-namespace"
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
