#!/bin/sh
# Idle cost of a running vantrel: CPU time and wake-ups over a quiet period.
#
# Starts vantrel with default settings (date badge only) under a private
# session bus, a temporary HOME and a virtual X server, lets it settle, then
# measures for DURATION seconds (default 60):
#  - CPU time (user + system, from /proc/<pid>/stat), in clock ticks;
#  - wake-ups: voluntary context switches of each thread (a thread that sleeps
#    in poll and is woken by a timer or a message counts one each time).
# With the date badge only, the item's own timer is armed for the next
# midnight, so a quiet run should show no wake-ups on the main thread.
#
# Usage: bench/menubar-idle-cost.sh <path to vantrel> [DURATION]
set -eu
exe=${1:?usage: $0 <path to vantrel> [seconds]}
duration=${2:-60}
settle=10

root=$(mktemp -d /tmp/vantrel-idle-XXXXXX)
trap 'kill "$pid" 2>/dev/null || true; kill "$bus" 2>/dev/null || true; rm -rf "$root"' EXIT INT TERM
mkdir -p "$root/config" "$root/run"
chmod 700 "$root/run"
export HOME="$root" XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/run" GSETTINGS_BACKEND=memory
eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | {
    read -r address
    read -r buspid
    echo "DBUS_SESSION_BUS_ADDRESS='$address'; bus=$buspid"
})"
export DBUS_SESSION_BUS_ADDRESS

xvfb-run -a -s "-screen 0 1600x1000x24" "$exe" &
runner=$!
pid=
tries=0
while [ -z "$pid" ] && [ "$tries" -lt 60 ]; do
    sleep 1
    tries=$((tries + 1))
    pid=$(pgrep -n -f "^$exe" || true)
done
[ -n "$pid" ] || { echo "vantrel did not start" >&2; exit 1; }
sleep "$settle" # let it finish starting

cpu() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
switches() {
    for task in /proc/"$pid"/task/*; do
        printf '%s %s %s\n' "$(basename "$task")" "$(cat "$task/comm")" \
            "$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status")"
    done
}

cpu0=$(cpu)
switches > "$root/before"
sleep "$duration"
cpu1=$(cpu)
switches > "$root/after"

echo "vantrel $pid over ${duration}s: CPU $((cpu1 - cpu0)) ticks (of $(getconf CLK_TCK)/s)"
echo "wake-ups per thread (voluntary context switches):"
join "$root/before" "$root/after" | awk '{ printf "  %-8s %-16s %d\n", $1, $2, $5 - $3 }'
kill "$pid" 2>/dev/null || true
wait "$runner" 2>/dev/null || true
