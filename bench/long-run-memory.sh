#!/usr/bin/env bash
# The memory of a running vantrel over a long run under another client's
# changes: a virtual X server (Xvfb), a private session bus and a private
# Evolution Data Server (temporary HOME) holding the benchmark data set
# (EdsBareClient seed). Vantrel starts with the welcome seen, loads the data
# set, shows its panel once and hides it (`vantrel://show`, `vantrel://hide`),
# then runs while `EdsBareClient churn` changes today's events of one
# calendar every few seconds (an event added, changed, removed, in turn).
# Every minute the script prints vantrel's RSS, private dirty pages and heap
# (the private dirty part of [heap] and anonymous mappings), in MiB, from
# /proc/<pid>/smaps_rollup and smaps, and the changes made so far.
#
# Usage: bench/long-run-memory.sh <build dir>
# MINUTES (default 30) is the length of the run, EVERY (seconds, default 5)
# the pause between two changes. VANTREL=<path> measures another build.
# LOG=<file> keeps vantrel's debug log there.
# The build dir needs the targets vantrel and EdsBareClient
# (cmake -DVANTREL_BUILD_BENCH=ON).
set -euo pipefail
build=${1:?usage: $0 <build dir>}
minutes=${MINUTES:-30}
every=${EVERY:-5}
vantrel="${VANTREL:-$build/bin/vantrel}"
bare="$build/bench/EdsBareClient"
for program in "$vantrel" "$bare"; do
    [ -x "$program" ] || { echo "$program is missing: build vantrel and EdsBareClient" >&2; exit 1; }
done

private_session_name=vantrel-long-run
before_cleanup() { [ -z "${LOG:-}" ] || cp "$root/vantrel.log" "$LOG" 2>/dev/null || true; }
source "$(dirname "$0")/private-session.sh"

echo "seeding the data set ..." >&2
"$bare" seed

echo '{ "allowURLCommands": true, "hasSeenWelcome": true }' >"$root/config/vantrel/vantrel.json"
VANTREL_LOG=debug "$vantrel" 2>"$root/vantrel.log" &
pids[vantrel]=$!
for _ in $(seq 1200); do grep -q "events: fetched" "$root/vantrel.log" 2>/dev/null && break; sleep 0.1; done
grep -q "events: fetched" "$root/vantrel.log" || { echo "vantrel did not load the data set:" >&2; tail "$root/vantrel.log" >&2; exit 1; }
sleep 5
"$vantrel" vantrel://show
sleep 5
"$vantrel" vantrel://hide
sleep 5

"$bare" churn "$every" >"$root/churn.log" 2>&1 &
pids[churn]=$!

# Figures of vantrel in MiB: rss private-dirty heap.
figures() {
    local pid=$1
    awk '/^Rss:/ { rss = $2 } /^Private_Dirty:/ { dirty = $2 }
         END { printf "%8.1f %8.1f", rss / 1024, dirty / 1024 }' "/proc/$pid/smaps_rollup"
    awk '/^[0-9a-f]+-[0-9a-f]+ / { anon = (NF == 5 || $6 == "[heap]") }
         anon && /^Private_Dirty:/ { heap += $2 }
         END { printf " %8.1f", heap / 1024 }' "/proc/$pid/smaps"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs; a change every $every s"
printf "%6s %8s %8s %8s %8s\n" minute "RSS" "priv" "heap" changes
for minute in $(seq 0 "$minutes"); do
    [ -d "/proc/${pids[vantrel]}" ] || { echo "vantrel ended early:" >&2; tail "$root/vantrel.log" >&2; exit 1; }
    printf "%6d %s %8s\n" "$minute" "$(figures "${pids[vantrel]}")" "$(tail -n1 "$root/churn.log" | cut -d' ' -f1)"
    [ "$minute" -lt "$minutes" ] && sleep 60
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
