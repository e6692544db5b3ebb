#!/usr/bin/env bash
# Measures timer accuracy and idle wake-ups in the running engine.
# Usage: bench/timers/run-timer-accuracy.sh [BUILD_DIR]   (default: build)
# Prints the lateness table as JSON, then, for a JavaScript thread waiting on one timer 4 s ahead
# and for one running a timer on every frame, how often that thread woke (voluntary context
# switches) and how much processor time it used over the same 2.5 s window.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
run="$build/bin/zephra-run"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$root/js" && node tools/bundle.mjs --app "$root/bench/timers/timer-accuracy.js" --out "$work/app.jsbundle" > /dev/null)

"$run" --headless --until-idle --run-for 60000 --module TimerAccuracy --initial-props '{"mode":"accuracy"}' "$work/app.jsbundle" \
    2> "$work/accuracy.log"
grep -o 'TIMERS-RESULT .*' "$work/accuracy.log" | sed 's/^TIMERS-RESULT //'

# "<voluntary switches> <utime+stime ticks>" of the process's JavaScript thread.
js_thread_sample() {
    local pid=$1 task
    for task in /proc/"$pid"/task/*; do
        if [ "$(cat "$task/comm")" = "com.zephra.Java" ]; then
            local switches ticks
            switches=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status")
            ticks=$(awk '{ print $14 + $15 }' "$task/stat")
            echo "$switches $ticks"
            return
        fi
    done
    echo "0 0"
}

window() {
    "$run" --headless --run-for 4000 --module TimerAccuracy --initial-props "$1" "$work/app.jsbundle" 2> /dev/null &
    local pid=$!
    sleep 1
    read -r s0 t0 < <(js_thread_sample "$pid")
    sleep 2.5
    read -r s1 t1 < <(js_thread_sample "$pid")
    wait "$pid"
    local hz
    hz=$(getconf CLK_TCK)
    echo "$2: wakeups_per_s=$(awk -v a="$s0" -v b="$s1" 'BEGIN { printf "%.1f", (b - a) / 2.5 }')" \
        "cpu_ms=$(awk -v a="$t0" -v b="$t1" -v hz="$hz" 'BEGIN { printf "%.0f", (b - a) * 1000 / hz }')"
}
window '{"mode":"idle","ms":5000}' "sleeping"
window '{"mode":"frames"}' "every-frame"
