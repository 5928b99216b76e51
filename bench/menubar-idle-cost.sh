#!/bin/sh
# Idle cost of the running vantrel program: CPU time and wake-ups over a
# quiet period.
#
# Starts the whole program (menu-bar item, panel, event service) with
# default settings (date badge only) under a private session bus, a
# temporary HOME and a virtual X server (Xvfb), lets it settle, then
# measures for DURATION seconds (default 60):
#  - CPU time (user + system) of the process and of each thread, in clock
#    ticks (from /proc/<pid>/stat and /proc/<pid>/task/<tid>/stat);
#  - wake-ups: voluntary context switches of each thread (a thread that
#    sleeps in poll and is woken by a timer or a message counts one each
#    time).
# With the date badge only, the item's own timer is armed for the next
# midnight, so a quiet run should show no wake-ups on the main thread.
#
# The calendar store is the sample store by default (VANTREL_SAMPLE=full);
# set VANTREL_SAMPLE to another sample mode, or to "none" for the system
# store (Evolution Data Server, when the private bus can start it).
# SEED=<path to EdsBareClient> first writes the benchmark data set (12
# calendars, 10,000 events, 2,000 tasks) into that calendar service.
# SETTLE=0 measures from about a second after the start (with DURATION 60,
# the first minute), SETTLE=60 the minute after.
#
# Usage: bench/menubar-idle-cost.sh <path to vantrel> [DURATION]
set -eu
exe=${1:?usage: $0 <path to vantrel> [seconds]}
duration=${2:-60}
settle=${SETTLE:-10}
sample=${VANTREL_SAMPLE-full}

root=$(mktemp -d /tmp/vantrel-idle-XXXXXX)
pid=
bus=
runner=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    [ -n "$runner" ] && wait "$runner" 2>/dev/null || true
    [ -n "$bus" ] && kill "$bus" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT INT TERM
mkdir -p "$root/config" "$root/run"
chmod 700 "$root/run"
export HOME="$root" XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/run" GSETTINGS_BACKEND=memory
unset VANTREL_DEBUG VANTREL_SAMPLE
[ "$sample" = none ] || export VANTREL_SAMPLE="$sample"
eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | {
    read -r address
    read -r buspid
    echo "DBUS_SESSION_BUS_ADDRESS='$address'; bus=$buspid"
})"
export DBUS_SESSION_BUS_ADDRESS
[ -z "${SEED:-}" ] || "$SEED" seed >/dev/null

# The program writes its own process id before it starts, so the figures
# are those of this vantrel and of no other.
xvfb-run -a -s "-screen 0 1600x1000x24" \
    sh -c 'echo $$ > "$0"; exec "$@"' "$root/pid" "$exe" 2> "$root/stderr" &
runner=$!
tries=0
while [ ! -s "$root/pid" ] && [ "$tries" -lt 60 ]; do
    sleep 1
    tries=$((tries + 1))
done
[ -s "$root/pid" ] || { echo "vantrel did not start" >&2; exit 1; }
pid=$(cat "$root/pid")
sleep "$settle" # let it finish starting
[ -d "/proc/$pid" ] || { echo "vantrel ended early:" >&2; cat "$root/stderr" >&2; exit 1; }

# One line per thread: id, CPU ticks, voluntary switches, name (last: it may
# hold blanks). The fields of stat after the name start at the last ")".
threads() {
    for task in /proc/"$pid"/task/*; do
        tid=${task##*/}
        ticks=$(sed 's/.*) //' "$task/stat" | awk '{ print $12 + $13 }')
        switches=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status")
        printf '%s %s %s %s\n' "$tid" "$ticks" "$switches" "$(cat "$task/comm")"
    done | sort -n
}
cpu() { sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'; }

cpu0=$(cpu)
threads > "$root/before"
sleep "$duration"
cpu1=$(cpu)
threads > "$root/after"

echo "vantrel $pid (store: ${VANTREL_SAMPLE:-system}) over ${duration}s: CPU $((cpu1 - cpu0)) ticks" \
    "(of $(getconf CLK_TCK)/s)"
echo "per thread:   tid      ticks  wake-ups  name"
awk 'NR == FNR { ticks[$1] = $2; switches[$1] = $3; next }
     ($1 in ticks) {
         name = $4; for (i = 5; i <= NF; i++) name = name " " $i
         total += $3 - switches[$1]
         printf "  %10s %10d %9d  %s\n", $1, $2 - ticks[$1], $3 - switches[$1], name
     }
     END { printf "wake-ups in all threads: %d\n", total }' "$root/before" "$root/after"
