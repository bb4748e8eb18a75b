#!/bin/sh
# Runs a test as the user of the session bus under test ($KWIN_RUN_AS) when
# that is not the caller: a session bus takes no other user, root included.
if [ -n "${KWIN_RUN_AS:-}" ] && [ "$(id -u)" -ne "$(id -u "$KWIN_RUN_AS")" ]; then
  exec setpriv --reuid="$(id -u "$KWIN_RUN_AS")" --regid="$(id -g "$KWIN_RUN_AS")" --clear-groups "$@"
fi
exec "$@"
