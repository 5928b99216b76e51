# Sourced by the whole-process benchmarks (memory-vs-minimal.sh,
# long-run-memory.sh): a private session of the script's own under a
# temporary HOME (XDG folders, TZ=Europe/Berlin, en_GB) with a private
# session bus, on which D-Bus activation starts Evolution Data Server, and a
# virtual X server (Xvfb) on a free display. Set `private_session_name` (the
# temporary folder's prefix) before sourcing. Defines `root` (the folder),
# `pids` (name -> process id of each program the script starts: each is
# ended on exit, then this session's EDS services, the bus and Xvfb, and the
# folder is removed; a function `before_cleanup`, when the script defines
# one, runs first) and exports DISPLAY and DBUS_SESSION_BUS_ADDRESS.

root=$(mktemp -d "/tmp/$private_session_name-XXXXXX")
bus=
xvfb=
declare -A pids=()
cleanup() {
    local pid
    declare -F before_cleanup >/dev/null && before_cleanup
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    for pid in $(services); do kill "$pid" 2>/dev/null || true; done
    [ -n "$bus" ] && kill "$bus" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT INT TERM

# The EDS services of this session: D-Bus activation detaches them from the
# bus, so they are found by the bus address in their environment.
services() {
    local pid
    [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || return 0
    for pid in $(pgrep -f '^/usr/libexec/evolution-' || true); do
        { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" &&
            printf '%s ' "$pid"
    done
    return 0
}

mkdir -p "$root/config/vantrel" "$root/data" "$root/cache" "$root/run"
chmod 700 "$root/run"
export HOME="$root" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache" \
    XDG_RUNTIME_DIR="$root/run" GSETTINGS_BACKEND=memory TZ=Europe/Berlin LANG=en_GB.UTF-8
unset WAYLAND_DISPLAY VANTREL_LOG VANTREL_DEBUG VANTREL_SAMPLE QT_QPA_PLATFORM
eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | {
    read -r address
    read -r buspid
    echo "DBUS_SESSION_BUS_ADDRESS='$address'; bus=$buspid"
})"
export DBUS_SESSION_BUS_ADDRESS

# A virtual X server on a free display.
exec 8>"$root/display"
Xvfb -displayfd 8 -screen 0 1600x1000x24 -nolisten tcp >"$root/xvfb.log" 2>&1 &
xvfb=$!
exec 8>&-
for _ in $(seq 300); do [ -s "$root/display" ] && break; sleep 0.1; done
[ -s "$root/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$root/display")"
