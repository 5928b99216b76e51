#!/usr/bin/env bash
# What a user waits for: `vantrel --dump-events DAYS` against a bare libecal
# client doing the same instance generation with every calendar in flight at
# once (EdsBareClient list DAYS), whole processes, run in turn on the same
# private EDS (own session bus, temporary HOME) holding a data set: the
# benchmark's ("project", EdsBareClient seed) and one shaped like a user's
# calendars of some years, the contacts' birthdays included ("user",
# EdsBareClient seed user), and one of many years, with series begun
# decades ago, long notes, alarms, attendees and meeting links ("years"),
# each on an EDS of its own.
#
# Three sittings: "not held" (the services run, no one holds the
# calendars), "held" (another client keeps every calendar and task list the
# dump reads open, as a desktop's calendar would) and "held-ev" (it keeps
# only the event calendars open: a desktop runs some clients, not all). For
# each, RUNS paired runs; prints the median wall time of each program, their
# ratio, the median CPU time the EDS services spent per run of each and
# each program's own CPU time (user and system) and minor page faults per
# run (the faults hardly move with the machine's load). The
# machine's load is printed with each sitting: on a loaded machine the
# ratios count, not the times.
#
# Usage: bench/dump-vs-bare.sh <build dir> [RUNS] [DAYS...]
# VANTREL=<path> measures another vantrel build; VANTREL_BEFORE=<path> adds a
# second one to every run (before and after a change, on the same data),
# and first checks, on each data set, that both print the same report
# (cmp) for 1, 7, 30 and 400 days (OUTPUT_DAYS names others).
# DATA_SETS="project user years" (the default) names the data sets, in turn.
# The build dir needs the targets vantrel and EdsBareClient
# (cmake -DVANTREL_BUILD_BENCH=ON).
set -euo pipefail
build=${1:?usage: $0 <build dir> [runs] [days...]}
runs=${2:-7}
shift $(($# >= 2 ? 2 : 1))
days=("$@")
[ ${#days[@]} -gt 0 ] || days=(30 7)
vantrel="${VANTREL:-$build/bin/vantrel}"
bare="$build/bench/EdsBareClient"
[ -x "$vantrel" ] && [ -x "$bare" ] || { echo "build vantrel and EdsBareClient in $build first" >&2; exit 1; }
read -r -a data_sets <<<"${DATA_SETS:-project user years}"

root=
bus=
holder=

# A private session of its own for one data set: a bus, and EDS under a
# temporary HOME (started by D-Bus activation on first use).
start_session() {
    root=$(mktemp -d /tmp/vantrel-dump-vs-bare-XXXXXX)
    mkdir -p "$root/config" "$root/data" "$root/cache" "$root/run"
    chmod 700 "$root/run"
    export HOME="$root" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache" \
        XDG_RUNTIME_DIR="$root/run" GSETTINGS_BACKEND=memory TZ=Europe/Berlin LANG=en_GB.UTF-8
    unset DISPLAY WAYLAND_DISPLAY VANTREL_LOG
    local address
    { read -r address && read -r bus; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    export DBUS_SESSION_BUS_ADDRESS=$address
}

# The EDS services of this session: D-Bus activation detaches them from
# the bus, so they are found by the bus address in their environment.
services() {
    local pid
    for pid in $(pgrep -f '^/usr/libexec/evolution-' || true); do
        { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" &&
            printf '%s ' "$pid"
    done
    return 0
}

# Another client holding calendars open: every calendar and task list, or
# with "events" the event calendars only. release ends it.
hold() {
    exec 9> >("$bare" hold "$@" >"$root/holder.out")
    holder=$!
    for _ in $(seq 600); do grep -q holding "$root/holder.out" 2>/dev/null && break; sleep 0.1; done
}
release() {
    [ -n "$holder" ] && { exec 9>&-; wait "$holder" 2>/dev/null || true; }
    holder=
    [ -z "$root" ] || rm -f "$root/holder.out"
}

end_session() {
    release
    [ -n "$root" ] || return 0
    for pid in $(services); do kill "$pid" 2>/dev/null || true; done
    [ -z "$bus" ] || kill "$bus" 2>/dev/null || true
    rm -rf "$root"
    root=
    bus=
}
trap end_session EXIT INT TERM

# CPU time (ms) the EDS services spent so far.
services_cpu() {
    local ticks=0 hz
    hz=$(getconf CLK_TCK)
    for pid in $(services); do
        [ -r "/proc/$pid/stat" ] || continue
        ticks=$((ticks + $(sed 's/^.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 + $14 + $15 }')))
    done
    echo $((ticks * 1000 / hz))
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One timed run: wall ms, EDS CPU ms, the program's own CPU ms (user and
# system) and its minor page faults, appended to the four files.
timed() {
    local wall=$1 cpu=$2 own=$3 faults=$4
    shift 4
    local c0 t0 t1 c1 used
    c0=$(services_cpu)
    t0=$(now_ms)
    /usr/bin/time -f '%U %S %R' -o "$root/used" "$@" >/dev/null 2>/dev/null || true
    t1=$(now_ms)
    c1=$(services_cpu)
    used=$(tail -n 1 "$root/used")
    echo $((t1 - t0)) >>"$wall"
    echo $((c1 - c0)) >>"$cpu"
    awk '{ printf "%d\n", ($1 + $2) * 1000 }' <<<"$used" >>"$own"
    awk '{ print $3 }' <<<"$used" >>"$faults"
}

# The programs of each sitting: the bare client, vantrel, and with
# VANTREL_BEFORE=<path> another vantrel build (a before/after comparison on
# the same data, in the same runs).
names=(bare vantrel)
[ -n "${VANTREL_BEFORE:-}" ] && names+=(before)
command_of() {
    case $1 in
    bare) echo "$bare list" ;;
    vantrel) echo "$vantrel --dump-events" ;;
    before) echo "$VANTREL_BEFORE --dump-events" ;;
    esac
}

sitting() {
    local set=$1 label=$2 n=$3 out="$root/sitting-$2-$3" name
    mkdir -p "$out"
    # A warm-up run of each, not counted.
    for name in "${names[@]}"; do $(command_of "$name") "$n" >/dev/null; done
    for _ in $(seq "$runs"); do
        for name in "${names[@]}"; do
            timed "$out/$name.ms" "$out/$name.cpu" "$out/$name.own" "$out/$name.faults" $(command_of "$name") "$n"
        done
    done
    local b line
    b=$(median <"$out/bare.ms")
    line=$(printf "%-8s %-9s %4s %5s %8s %7s %7s %6s" "$set" "$label" "$n" "$(cut -d' ' -f1 /proc/loadavg)" "$b" \
        "$(median <"$out/bare.cpu")" "$(median <"$out/bare.own")" "$(median <"$out/bare.faults")")
    for name in "${names[@]:1}"; do
        local v
        v=$(median <"$out/$name.ms")
        line+=$(printf " | %-7s %8s %6s %7s %7s %6s" "$name" "$v" \
            "$(awk -v v="$v" -v b="$b" 'BEGIN { printf "%.2f", v / b }')" "$(median <"$out/$name.cpu")" \
            "$(median <"$out/$name.own")" "$(median <"$out/$name.faults")")
    done
    echo "$line"
}

echo "wall, EDS CPU and own CPU: medians of $runs runs, ms; faults: minor page faults, median;" \
    "ratio: wall against the bare client's; load: 1-minute load average"
echo "machine: $(nproc) cores"
printf "%-8s %-9s %4s %5s %8s %7s %7s %6s | %-7s %8s %6s %7s %7s %6s\n" data sitting days load "bare" "EDS-cpu" \
    "own-cpu" faults program wall ratio "EDS-cpu" "own-cpu" faults
for set in "${data_sets[@]}"; do
    start_session
    echo "seeding the $set data set ..." >&2
    case $set in
    project) "$bare" seed ;;
    user | years) "$bare" seed "$set" ;;
    *) echo "no data set \"$set\"" >&2; exit 1 ;;
    esac
    echo "bare client, 30 days: $("$bare" list 30)" >&2
    if [ -n "${VANTREL_BEFORE:-}" ]; then
        for n in ${OUTPUT_DAYS:-1 7 30 400}; do
            "$vantrel" --dump-events "$n" >"$root/after.txt" 2>&1 || true
            "$VANTREL_BEFORE" --dump-events "$n" >"$root/before.txt" 2>&1 || true
            if cmp -s "$root/before.txt" "$root/after.txt"; then
                echo "$set, $n days: the same report ($(wc -l <"$root/after.txt") lines, $(wc -c <"$root/after.txt") bytes)"
            else
                echo "$set, $n days: the reports DIFFER"
                diff "$root/before.txt" "$root/after.txt" | head -20
            fi
        done
    fi
    for n in "${days[@]}"; do sitting "$set" "not-held" "$n"; done
    hold
    for n in "${days[@]}"; do sitting "$set" "held" "$n"; done
    release
    hold events
    for n in "${days[@]}"; do sitting "$set" "held-ev" "$n"; done
    end_session
done
