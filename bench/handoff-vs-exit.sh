#!/usr/bin/env bash
# The URL hand-off as a user meets it: `vantrel vantrel://show` while Vantrel
# runs, a whole process from start to end, against a program linked against
# the same libraries that only exits (HandOffBaseline), side by side:
# ROUNDS hyperfine runs in turn (so a change of the machine's load falls on
# every program alike), then each program's median over all its runs and
# its ratio to the yardstick.
#
# The running instance is the application on Qt's offscreen platform in a
# temporary HOME and runtime directory (no calendar service: the hand-off
# does not need it).
#
# Usage: bench/handoff-vs-exit.sh <build dir> [RUNS] [ROUNDS]
# (RUNS per program and round; defaults 40 and 5.)
# VANTREL_BEFORE=<path> adds another vantrel build's hand-off to the same
# running instance (before and after a change, in the same sitting), and
# BASELINE_BEFORE=<path> the program that only exits linked like that build.
# The build dir needs the targets vantrel and HandOffBaseline
# (cmake -DVANTREL_BUILD_BENCH=ON); hyperfine and python3 must be installed.
set -euo pipefail
build=${1:?usage: $0 <build dir> [runs]}
runs=${2:-40}
rounds=${3:-5}
vantrel="$build/bin/vantrel"
baseline="$build/bench/HandOffBaseline"
[ -x "$vantrel" ] && [ -x "$baseline" ] || { echo "build vantrel and HandOffBaseline in $build first" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 1; }

# The yardstick must load what vantrel loads.
loaded() { ldd "$1" | awk '{ print $1 }' | grep -v '^linux-vdso' | sort; }
if [ "$(loaded "$vantrel")" != "$(loaded "$baseline")" ]; then
    echo "HandOffBaseline does not load the libraries vantrel loads:" >&2
    diff <(loaded "$vantrel") <(loaded "$baseline") >&2 || true
    exit 1
fi

root=$(mktemp -d /tmp/vantrel-handoff-XXXXXX)
mkdir -p "$root/config" "$root/cache" "$root/run"
chmod 700 "$root/run"
export HOME="$root" XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/run" \
    QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY VANTREL_LOG DBUS_SESSION_BUS_ADDRESS
running=
cleanup() {
    [ -n "$running" ] && { kill "$running" 2>/dev/null || true; wait "$running" 2>/dev/null || true; }
    rm -rf "$root"
}
trap cleanup EXIT INT TERM

"$vantrel" >"$root/running.log" 2>&1 &
running=$!
for _ in $(seq 600); do [ -S "$root/run/vantrel.socket" ] && break; sleep 0.1; done
[ -S "$root/run/vantrel.socket" ] || { echo "the running instance did not listen" >&2; cat "$root/running.log" >&2; exit 1; }

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
commands=("$vantrel vantrel://show" "$baseline")
[ -n "${VANTREL_BEFORE:-}" ] && commands+=("$VANTREL_BEFORE vantrel://show")
[ -n "${BASELINE_BEFORE:-}" ] && commands+=("$BASELINE_BEFORE")
for round in $(seq "$rounds"); do
    hyperfine -N --warmup 5 --runs "$runs" --export-json "$root/round-$round.json" "${commands[@]}" >/dev/null
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$root"/round-*.json <<'PY'
import json, statistics, sys
times = {}
for name in sys.argv[1:]:
    for result in json.load(open(name))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
commands = list(times)
base = statistics.median(times[commands[1]])
print("median of %d runs each, ms; ratio against %s" % (len(times[commands[0]]), commands[1]))
for command in commands:
    median = statistics.median(times[command])
    print("%8.1f  %5.2f  %s" % (median * 1000, median / base, command))
PY
kill -0 "$running" || { echo "the running instance ended" >&2; exit 1; }
