#!/bin/sh
# Runs the diagnostic's main paths under valgrind memcheck on the emulated
# card (virtual clock, no sound) and fails unless every run is free of memory
# errors and leaks (definite, indirect and possible). Memory still reachable
# at an exit from inside a step (the run ends through exit) is no leak.
#
# Then it runs the end-to-end test suite of the executable with every run
# under the same check.
#
#   scripts/memcheck.sh            builds sondrel (and the fault build) in build-robust
#   MEMCHECK_BUILD=dir scripts/memcheck.sh     uses another configured build folder
set -eu

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MEMCHECK_BUILD:-$root/build-robust}"
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DSONDREL_WERROR=ON >/dev/null
fi
build="$(cd "$build" && pwd)"   # the runs below happen in a scratch folder
cmake --build "$build" --target sondrel >/dev/null
faults=""
if cmake --build "$build" --target sondrel_faults >/dev/null 2>&1; then faults="$build/sondrel_faults"; fi
[ -x "$faults" ] || faults="$(find "$build" -name sondrel_faults -type f -perm -u+x 2>/dev/null | head -n 1)"
program="$build/sondrel"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"
head -c 40000 /dev/urandom > tone.raw
head -c 32768 /dev/urandom > whole.raw       # two whole buffers: the last read returns nothing
head -c 5 /dev/urandom > odd.raw              # 16-bit data with a lone last byte
: > empty.raw
mkdir dir.d
printf 'k' > key
printf 'kk' > keys
: > nokeys

failures=0
runs=0
# check NAME EXPECTED-STATUS CARD-KEYS INPUT PROGRAM ARGS...
check() {
    name=$1 expected=$2 keys=$3 input=$4 exe=$5
    shift 5
    runs=$((runs + 1))
    log="$work/$name.valgrind"
    set +e
    SONDREL_CARD="emulated:clock=virtual,audio=none${keys:+,$keys}" \
        valgrind --quiet --error-exitcode=99 --leak-check=full \
        --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
        --track-fds=no --log-file="$log" "$exe" "$@" <"$input" >"$work/$name.out" 2>"$work/$name.err"
    status=$?
    set -e
    if [ "$status" -eq "$expected" ] && [ ! -s "$log" ]; then
        echo "ok    $name (status $status)"
    else
        echo "FAIL  $name: status $status, expected $expected"
        sed 's/^/      /' "$log" | head -n 40
        failures=$((failures + 1))
    fi
}

check no-arguments      0 "" nokeys "$program"
check report-test-clear 0 "" nokeys "$program" -p -t -z
check play-8-bit        0 "dram=256" key "$program" tone.raw -f44100
check play-16-bit       0 "dram=256" key "$program" -b16 -u -w tone.raw odd.raw
check play-whole        0 "dram=256" key "$program" -u whole.raw
check play-then-dump    2 "dram=256" key "$program" tone.raw -z -d
check trace-and-wav     0 "dram=256,trace=$work/trace.txt,wav=$work/out.wav" key "$program" tone.raw
check bad-argument      1 "" nokeys "$program" tone.raw -q
check no-card           1 "base=none" nokeys "$program"
check memory-error      2 "dram=256,stuck0=0x12345:0x10" nokeys "$program" -t
check dump-stopped      2 "dram=256" keys "$program" -d
check open-failure      3 "dram=256" nokeys "$program" missing
check empty-file        5 "dram=256" nokeys "$program" empty.raw
check directory         5 "dram=256" nokeys "$program" dir.d
if [ -n "$faults" ]; then
    export SONDREL_FAULTS
    SONDREL_FAULTS=calloc=0; check no-buffer 4 "dram=256" nokeys "$faults" tone.raw
    SONDREL_FAULTS=calloc=1000; check small-buffer 0 "dram=256" key "$faults" tone.raw
    SONDREL_FAULTS=fread=2:100; check read-fault 5 "dram=256" nokeys "$faults" tone.raw
    SONDREL_FAULTS=fclose; check close-failure 7 "dram=256" nokeys "$faults" tone.raw
    unset SONDREL_FAULTS
else
    echo "skip  the fault build (sondrel_faults) is not there: statuses 4 and 7 not run"
fi

echo "$runs runs, $failures failed"

# Then the whole end-to-end suites of the executables (sondrel's and
# gus-check's), every run under the same memory check (the suites' runners
# prepend SONDREL_TEST_WRAPPER).
suite=0
if [ -f "$build/CTestTestfile.cmake" ] && cmake --build "$build" --target sondrel_e2e_tests check_e2e_tests >/dev/null 2>&1; then
    mkdir "$work/suite"
    if SONDREL_TEST_WRAPPER="$(command -v valgrind) --quiet --error-exitcode=99 --leak-check=full \
--show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
--track-fds=no --log-file=$work/suite/%p.valgrind" \
        ctest --test-dir "$build" -R '^(sondrel|check)\.' -j "$(nproc)" --output-on-failure >"$work/suite.log" 2>&1; then
        echo "ok    the end-to-end suite under valgrind ($(grep -c 'Passed' "$work/suite.log") tests)"
    else
        echo "FAIL  the end-to-end suite under valgrind"
        tail -n 30 "$work/suite.log"
        suite=1
    fi
    for log in "$work"/suite/*.valgrind; do
        [ -s "$log" ] && { echo "      $log:"; sed 's/^/      /' "$log" | head -n 40; suite=1; }
    done
else
    echo "skip  the end-to-end suite: $build has no tests configured"
fi

[ "$failures" -eq 0 ] && [ "$suite" -eq 0 ]
