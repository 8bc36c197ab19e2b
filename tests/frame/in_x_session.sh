#!/usr/bin/env bash
# Runs a command in a private X server (Xvfb) and D-Bus session with an unlocked keyring and
# private home folders, as a desktop would. Exit 77 (skipped) when Xvfb is not installed.
set -euo pipefail
command -v xvfb-run >/dev/null || { echo "xvfb-run missing: skipped"; exit 77; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
export KESTALUNID_SCRATCH="$scratch"
exec xvfb-run -a -s "-screen 0 1400x900x24" dbus-run-session -- bash -c '
  eval "$(printf "test-keyring" | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
  exec "$@"
' bash "$@"
