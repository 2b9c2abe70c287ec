#!/usr/bin/env bash
# A short run of every fuzz target in BUILD/fuzz, SECONDS seconds each, starting from
# the seed corpus in fuzz/corpus/<name> when there is one.
set -u
build=${1:-build-fuzz}
seconds=${2:-20}
status=0
for target in "$build"/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    work=$(mktemp -d)
    seeds=()
    [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    echo "fuzz: $name for ${seconds}s"
    if ! "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work.artifact-" \
            "$work" "${seeds[@]}" \
            >"$work.log" 2>&1; then
        tail -n 40 "$work.log"
        echo "fuzz: FAILED $name"; ls "$work".artifact-* 2>/dev/null || true
        status=1
    else
        grep -E "stat::number_of_executed_units" "$work.log" || true
    fi
    rm -rf "$work" "$work.log"
done
exit $status
