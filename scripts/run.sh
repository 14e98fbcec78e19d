#!/bin/sh
# Installs, builds, makes the demo database when there is none and starts the
# workstation on it through the embedded engine.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
bin="$top/build/bin"
if [ ! -f "$bin/demo.fdb" ]; then
  "$bin/orvex-db" create "$bin/demo.fdb" --demo
fi
if [ ! -f "$bin/settings.ini" ]; then
  # No host: the embedded engine opens base as a file beside the program.
  # The demo machine has no desktop reader, so door commands go unconfirmed.
  printf '[access]\nhost=\nport=3050\nbase=demo.fdb\nlogin=sysdba\nuslogin=admin\n[comnumberon]\ncomnumberon=0\n[flyupravaon]\nflyupravaon=0\n' > "$bin/settings.ini"
fi
cd "$bin"
# The hardware server's stand-in serves the demo line (host localhost) beside
# the workstation and stops with it.
"$bin/orvex-devpoll" --db "$bin/demo.fdb" --host localhost > "$bin/devpoll.log" 2>&1 &
devpoll=$!
trap 'kill $devpoll 2>/dev/null' EXIT INT TERM
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
  xvfb-run -a "$bin/orvex-manager"
else
  "$bin/orvex-manager"
fi
