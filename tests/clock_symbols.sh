#!/usr/bin/env bash
# Fails when a program refers to a clock or calendar function of the C library
# that it must not use: the break-down and composition that the calendar does
# itself, the clock read that cannot report a failure, and, on a 32-bit target,
# every clock entry point that is not the 64-bit one. Every time program must
# read the clock through the 64-bit clock_gettime.
#   clock_symbols.sh POINTER_SIZE PROGRAM...
set -euo pipefail
size=$1
shift
forbidden=(time gmtime gmtime_r localtime localtime_r mktime timegm timelocal
           ctime ctime_r asctime asctime_r difftime strftime)
clock=clock_gettime
if [ "$size" -eq 4 ]; then
    forbidden+=(clock_gettime gettimeofday stime settimeofday)
    clock=__clock_gettime64
fi
failed=0
for program in "$@"; do
    name=$(basename "$program")
    if ! readelf -d "$program" | grep -q NEEDED; then
        echo "$name is linked statically: its symbols cannot be told apart here; skipped"
        continue
    fi
    symbols=$(nm -D --undefined-only "$program" | awk '{ sub(/@.*/, "", $2); print $2 }')
    for f in "${forbidden[@]}"; do
        if grep -qx "$f" <<<"$symbols"; then
            echo "FAIL: $name refers to $f" >&2
            failed=1
        fi
    done
    if ! grep -qx "$clock" <<<"$symbols"; then
        echo "FAIL: $name does not read the clock through $clock" >&2
        failed=1
    fi
done
[ "$failed" -eq 0 ] && echo "every program reads only the 64-bit clock and no C library calendar"
exit "$failed"
