#!/usr/bin/env bash
# pack.sh BUILD [ROUNDS [KIND]]: `pak create` beside `gzip -9` on the same file, at sizes
# from 1 KB to 100 MB of the archive tests' sample data of KIND (text unless given;
# noise), each writing its output to a file: the time (median of 5 runs below 10 MB, of
# one above) and the peak resident size, first both on one processor, then both on
# every processor this process may use. The two programs take turns, the one that goes
# first changing from round to round; ROUNDS rounds (2 unless given). `make bench-pack`
# runs it.
set -u
build=$(cd "${1:?usage: pack.sh BUILD [ROUNDS [KIND]]}" && pwd)
rounds=${2:-2}
kind=${3:-text}
pak="$build/pak"
[ -x "$pak" ] && [ -x "$build/corpus_file" ] || { echo "pack.sh: build first ($build/pak, $build/corpus_file)" >&2; exit 1; }
command -v gzip >/dev/null && command -v python3 >/dev/null && command -v taskset >/dev/null &&
    [ -x /usr/bin/time ] || { echo "pack.sh: needs gzip, python3, taskset and GNU time" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/plenrow-bench-pack-XXXXXX")
trap 'rm -rf "$work"' EXIT
# The first processor of this process's own.
cpu=$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')
cpus=$(python3 -c 'import os; print(len(os.sched_getaffinity(0)))')

# measure OUT COMMAND...: "seconds peak-kB" of one run of COMMAND, its stdout into OUT
# (the peak as GNU time reads it for the command alone).
measure() {
    python3 - "$@" <<'PY'
import subprocess, sys, tempfile, time
out, command = sys.argv[1], sys.argv[2:]
with open(out, "wb") as sink, tempfile.NamedTemporaryFile("r") as peak:
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-o", peak.name, "-f", "%M"] + command, stdout=sink, check=True)
    seconds = time.perf_counter() - start
    print(f"{seconds:.4f} {peak.read().split()[-1]}")
PY
}

# median_of N OUT COMMAND...: the run of median time of N, "seconds peak-kB".
median_of() {
    local n=$1 i
    shift
    for ((i = 0; i < n; i++)); do measure "$@"; done | sort -n | sed -n "$(((n + 1) / 2))p"
}

sizes=(1024 1048576 4194303 4194304 10485760 104857600)
for size in "${sizes[@]}"; do "$build/corpus_file" "$kind" "$size" "$work/s$size"; done

printf '%s, %d round(s); pak and gzip -9 each on: one processor (taskset -c %s), then all %s of this process\n' \
    "$kind" "$rounds" "$cpu" "$cpus"
printf '%-8s %10s  %-5s %9s %9s %6s  %9s %9s %6s  %10s %10s\n' processors size round "pak s" "gzip s" ratio \
    "pak MB" "gzip MB" "x in" "pak bytes" "gzip bytes"
for processors in one all; do
    pin=()
    [ "$processors" = one ] && pin=(taskset -c "$cpu")
    for ((round = 1; round <= rounds; round++)); do
        for size in "${sizes[@]}"; do
            file="$work/s$size"  # (an entry's name has 12 characters at most)
            runs=1
            [ "$size" -lt 10000000 ] && runs=5
            run_pak() { median_of "$runs" /dev/null "${pin[@]}" "$pak" create -f "$work/out.pak" "$file"; }
            run_gzip() { median_of "$runs" "$work/out.gz" "${pin[@]}" gzip -9 -c "$file"; }
            if ((round % 2)); then
                read -r pak_s pak_kb <<<"$(run_pak)"
                read -r gzip_s gzip_kb <<<"$(run_gzip)"
            else
                read -r gzip_s gzip_kb <<<"$(run_gzip)"
                read -r pak_s pak_kb <<<"$(run_pak)"
            fi
            printf '%-8s %10d  %-5d %9.4f %9.4f %6.2f  %9.1f %9.1f %6.2f  %10d %10d\n' "$processors" "$size" "$round" \
                "$pak_s" "$gzip_s" "$(python3 -c "print($pak_s / $gzip_s)")" "$(python3 -c "print($pak_kb / 1024)")" \
                "$(python3 -c "print($gzip_kb / 1024)")" "$(python3 -c "print($pak_kb * 1024 / $size)")" \
                "$(stat -c %s "$work/out.pak")" "$(stat -c %s "$work/out.gz")"
        done
    done
done
