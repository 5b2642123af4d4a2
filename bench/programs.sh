# What the benchmark scripts share; sourced by them.

# The arguments that a program is measured with; a program not named here
# runs with none.
declare -A bench_arguments=(
    [ordstamp]=-1 [calstamp]=-1 [isostamp]=-1 [fullstamp]=-1
    [hourstamp]=-1 [hourtag]=-1 [dottag]=-1 [minutetag]=-3 [secondtag]=-3
    [ordhourstamp]=2 [ordtag]=2 [epochfloor]=300
    [epochof]="2040-01-01 00:00:00" [rangeoffset]="20261209 20261219"
    [nameprobe]=zzz-not-there
)

# The program $1 copied to $2/bin/utcstamp, alone: its dynamic build stays
# behind.
copy_program() {
    mkdir -p "$2/bin"
    cp "$1" "$2/bin/utcstamp"
}

# Sets bench_programs to every program of the build in $1, as its
# programs.txt lists them, each with its arguments: "calstamp -1".
read_bench_programs() {
    local name
    bench_programs=()
    while read -r name; do
        bench_programs+=("$name${bench_arguments[$name]:+ ${bench_arguments[$name]}}")
    done <"$1/programs.txt"
    [ ${#bench_programs[@]} -gt 0 ] || { echo "$1/programs.txt lists no program" >&2; return 1; }
}

# A link named after each program in the directory $2, to the program $1:
# the benchmarks start each program by a short name, as a script's PATH does.
link_programs() {
    local entry words
    mkdir -p "$2"
    for entry in "${bench_programs[@]}"; do
        read -r -a words <<<"$entry"
        ln -s "$1" "$2/${words[0]}"
    done
}

# floor.c built statically into $1, against glibc or, with "musl" as $2,
# against musl.
build_floor() {
    local compiler=cc
    [ "${2:-glibc}" = musl ] && compiler=musl-gcc
    "$compiler" -O2 -static -o "$1" "$(dirname "${BASH_SOURCE[0]}")/floor.c"
}

# The C library that the build in $1 links its programs against.
build_libc() {
    if grep -qx 'UTCSTAMP_MUSL:BOOL=ON' "$1/CMakeCache.txt"; then echo musl; else echo glibc; fi
}

# User-space instructions of one run, counted by callgrind in a fixed, small
# environment so that the count repeats on any machine. valgrind puts its own
# preload into LD_PRELOAD, which sends a static program to its dynamic build
# (src/main.cpp); the count leaves that path out (--toggle-collect), and the
# program, started where no dynamic build is beside it (copy_program), goes
# on as a run with no preload does.
count_instructions() {
    local log
    log=$(env -i PATH=/usr/bin:/bin valgrind --tool=callgrind --callgrind-out-file=/dev/null \
        '--toggle-collect=*become_preloadable_build*' --collect-atstart=yes "$@" 2>&1 >/dev/null || true)
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p; s/.*I *refs: *\([0-9,]*\).*/\1/p' <<<"$log" \
        | tr -d , | head -n 1
}
