#!/usr/bin/env bash
# Memory of the running vantrel against a minimal Qt Widgets tray program
# (MinimalTrayProgram: an application, a tray icon, one window shown once and
# hidden), side by side in one sitting: both run at the same time on one
# virtual X server (Xvfb), one private session bus and one private Evolution
# Data Server (temporary HOME) holding the benchmark data set (EdsBareClient
# seed: 12 calendars, 10,000 events with 400 repeating series, 2,000 tasks).
#
# Vantrel starts with URL commands allowed and the welcome seen, loads the
# data set, and its panel is opened once (`vantrel vantrel://show` from a
# second process) and closed again (`vantrel://hide`). For each program the
# script prints, from /proc/<pid>/smaps_rollup, in MiB:
#  - RSS: resident pages, shared libraries' pages counted in full;
#  - PSS: resident pages with each shared page divided among the processes
#    that map it (the two programs share Qt's pages);
#  - private dirty: pages written by this process alone (heap, stacks,
#    libraries' written data): what the process itself costs;
#  - heap: the private dirty part of the [heap] and anonymous mappings
#    (malloc's arenas included);
# at three moments: loaded (the data set read, before the panel was shown),
# shown (the panel on screen) and closed (after vantrel://hide), with the
# ratio vantrel/minimal. The machine's load average is printed with them.
#
# Usage: bench/memory-vs-minimal.sh <build dir>
# VANTREL=<path> measures another vantrel build; VANTREL_BEFORE=<path> runs a
# second one beside it (a before/after comparison in the same sitting; both
# read the same data set). SETTLE (seconds, default 8) is the wait after each
# step. REMINDERS=1 shows reminders (the task lists are read too).
# SMAPS=<dir> keeps each program's /proc/<pid>/smaps of every moment there
# (<moment>-<program>.smaps), to see which mappings hold the pages.
# The build dir needs the targets vantrel, EdsBareClient and
# MinimalTrayProgram (cmake -DVANTREL_BUILD_BENCH=ON).
set -euo pipefail
build=${1:?usage: $0 <build dir>}
settle=${SETTLE:-8}
vantrel="${VANTREL:-$build/bin/vantrel}"
bare="$build/bench/EdsBareClient"
minimal="$build/bench/MinimalTrayProgram"
for program in "$vantrel" "$bare" "$minimal" ${VANTREL_BEFORE:+"$VANTREL_BEFORE"}; do
    [ -x "$program" ] || { echo "$program is missing: build vantrel, EdsBareClient and MinimalTrayProgram" >&2; exit 1; }
done

private_session_name=vantrel-memory
source "$(dirname "$0")/private-session.sh"

echo "seeding the data set ..." >&2
"$bare" seed

settings='"allowURLCommands": true, "hasSeenWelcome": true'
[ "${REMINDERS:-0}" = 1 ] && settings+=', "calendars.showReminders": true'
echo "{ $settings }" >"$root/config/vantrel/vantrel.json"

# Each vantrel runs under its own runtime directory: one instance per user
# would otherwise hand the second one's start to the first.
start_vantrel() {
    local name=$1 exe=$2
    mkdir -p "$root/run-$name"
    chmod 700 "$root/run-$name"
    XDG_RUNTIME_DIR="$root/run-$name" VANTREL_LOG=debug "$exe" 2>"$root/$name.log" &
    pids[$name]=$!
}
tell() {
    local name=$1 url=$2 exe
    exe=$([ "$name" = before ] && echo "$VANTREL_BEFORE" || echo "$vantrel")
    XDG_RUNTIME_DIR="$root/run-$name" "$exe" "$url"
}

names=(minimal vantrel)
"$minimal" 2>"$root/minimal.log" &
pids[minimal]=$!
start_vantrel vantrel "$vantrel"
if [ -n "${VANTREL_BEFORE:-}" ]; then
    names+=(before)
    start_vantrel before "$VANTREL_BEFORE"
fi

# Loaded: each vantrel has logged its first fetch of events.
for name in "${names[@]:1}"; do
    for _ in $(seq 1200); do grep -q "events: fetched" "$root/$name.log" 2>/dev/null && break; sleep 0.1; done
    grep -q "events: fetched" "$root/$name.log" || { echo "$name did not load the data set:" >&2; tail "$root/$name.log" >&2; exit 1; }
done
sleep "$settle"

# Figures of one process in KiB: rss pss private-dirty heap.
figures() {
    local pid=$1
    awk '/^Rss:/ { rss = $2 } /^Pss:/ { pss = $2 } /^Private_Dirty:/ { dirty = $2 }
         END { printf "%d %d %d", rss, pss, dirty }' "/proc/$pid/smaps_rollup"
    # Heap: private dirty pages of [heap] and of anonymous mappings.
    awk '/^[0-9a-f]+-[0-9a-f]+ / { anon = (NF == 5 || $6 == "[heap]") }
         anon && /^Private_Dirty:/ { heap += $2 }
         END { printf " %d\n", heap }' "/proc/$pid/smaps"
}

report() {
    local moment=$1 name
    declare -A row=()
    for name in "${names[@]}"; do
        [ -d "/proc/${pids[$name]}" ] || { echo "$name ended early:" >&2; tail "$root/$name.log" >&2; exit 1; }
        row[$name]=$(figures "${pids[$name]}")
        [ -n "${SMAPS:-}" ] && cat "/proc/${pids[$name]}/smaps" >"$SMAPS/$moment-$name.smaps"
    done
    for name in "${names[@]}"; do
        printf "%-8s %-8s" "$moment" "$name"
        awk -v v="${row[$name]}" -v m="${row[minimal]}" 'BEGIN {
            split(v, a, " "); split(m, b, " ")
            for (i = 1; i <= 4; i++) printf " %8.1f %5.2fx", a[i] / 1024, a[i] / b[i]
            printf "\n" }'
    done
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
printf "%-8s %-8s %15s %15s %15s %15s\n" moment program "RSS MiB" "PSS MiB" "priv-dirty MiB" "heap MiB"
report loaded
for name in "${names[@]:1}"; do tell "$name" vantrel://show; done
sleep "$settle"
report shown
for name in "${names[@]:1}"; do tell "$name" vantrel://hide; done
sleep "$settle"
report closed
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
