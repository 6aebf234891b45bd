#!/usr/bin/env bash
# Runs every example command of the README and of the man pages exactly as
# printed, and checks its exit status.
#
#   scripts/check-examples.sh BUILD_DIR         the examples that run the built programs
#                                               (BUILD_DIR: a whole build, tests included, whose
#                                               programs the examples name)
#   scripts/check-examples.sh --all BUILD_DIR   also those that build, install or package
#                                               the source tree, in a fresh copy of it (slow:
#                                               whole builds)
#   scripts/check-examples.sh --all --in-place BUILD_DIR
#                                               the same, in this tree, on the build folders
#                                               it already has (the CI script, which has just
#                                               built them; the copy would build them again)
#   scripts/check-examples.sh --list            what is found, and how each is checked
#
# Where the examples are:
#   README.md    every line of a ```sh block; a trailing "# ..." is its comment
#   doc/*.[1-8]  in the EXAMPLES section, each ".B command" line after ".TP"; the
#                paragraph below it is its comment
#   doc/*.3      in the EXAMPLES section, each program between ".EX" and ".EE": it is
#                compiled and linked against the build's libgus and, behind it, its
#                port layer libgus-ports, by the build's compiler (a program that talks
#                to the card's ports needs a real card to run, so none is run); one that
#                includes a header the build's target lacks (the port instructions of
#                <sys/io.h> are x86's) is listed as not built
#
# What a comment may say:
#   "real card"  the example needs a real card: it is listed, never run
#   "status N"   the example ends with exit status N (otherwise 0 is expected)
#   "TEXT"       a text in double quotes is one the example prints: its output
#                (standard output and error) must hold it exactly
#
# An example whose command (after any VAR=value words) is scripts/..., cmake,
# ctest, cpack, make, c++ or "(cd" works on the source tree: with --all it runs
# in a copy of the tree, in document order (a build comes before its install);
# an install into /usr goes under DESTDIR inside the copy. Without --all it is
# listed as not run. scripts/test.sh is the CI script itself and is checked to be what
# .ci/run runs.
#
# Any other example runs in a scratch folder of its own that holds the sample
# files examples name (piano.SAM, drums.raw, piano.wav, piano.flac), with the
# build folder first on PATH (and as build/, for a program that is only in
# the build folder, such as build/sondrel-dos-run), SONDREL_CARD unset and
# standard input from /dev/null unless the command redirects it. Exits non-zero when any example
# ends with a status other than the one expected.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

say() { printf 'check-examples: %s\n' "$*"; }

all=0 list=0 in_place=0
case "${1:-}" in
  --all) all=1; shift
    if [ "${1:-}" = --in-place ]; then in_place=1; shift; fi ;;
  --list) list=1; shift ;;
esac
if [ "$list" -eq 0 ]; then
  [ $# -eq 1 ] || { echo "usage: $0 [--all [--in-place]] BUILD_DIR | --list" >&2; exit 2; }
  [ -x "$1/sondrel" ] || { echo "check-examples: no program $1/sondrel: build first" >&2; exit 2; }
  build=$(cd "$1" && pwd)
fi

# The texts in double quotes in a comment, joined by \036.
quotes_awk='
    function quotes(comment,   out, rest) {
      out = ""; rest = comment
      while (match(rest, /"[^"]*"/)) {
        out = out (out == "" ? "" : "\036") substr(rest, RSTART + 1, RLENGTH - 2)
        rest = substr(rest, RSTART + RLENGTH)
      }
      return out
    }'

# One record per example: where, expected status, kind, the quoted texts and
# the command, separated by \037.
extract_readme() {
  awk -v file="$1" '
    function emit(line, text,   comment, command, status, kind) {
      comment = ""
      if (match(text, /[ \t]+# /)) { comment = substr(text, RSTART); text = substr(text, 1, RSTART - 1) }
      command = text; sub(/^[ \t]+/, "", command); sub(/[ \t]+$/, "", command)
      if (command == "") return
      print file ":" line "\037" marks(comment) "\037" quotes(comment) "\037" command
    }
    /^```sh[ \t]*$/ { inside = 1; next }
    /^```/ { inside = 0; next }
    inside && /^[ \t]*#/ { next }
    inside {
      if (pending != "") { text = pending " " $0 } else { text = $0; start = NR }
      if (text ~ /\\$/) { sub(/\\$/, "", text); pending = text; next }
      pending = ""
      emit(start, text)
    }
    function marks(comment,   status, c) {
      c = tolower(comment); status = 0
      if (match(c, /status [0-9]+/)) status = substr(c, RSTART + 7, RLENGTH - 7)
      return status "\037" (c ~ /real card/ ? "real-card" : "")
    }
    '"$quotes_awk"'
  ' "$1"
}

# Roff escapes that examples use; anything else is refused, so that what runs
# is what the reader sees.
extract_man() {
  awk -v file="$1" '
    function unescape(s,   out) {
      gsub(/\\-/, "-", s); gsub(/\\\(aq/, "\047", s); gsub(/\\\(dq/, "\"", s)
      gsub(/\\&/, "", s); gsub(/\\e/, "\\", s)
      if (s ~ /\\/) { print file ":" start ": unknown roff escape in: " s > "/dev/stderr"; failed = 1 }
      return s
    }
    # The text a reader sees of a comment: roff escapes undone, fonts dropped.
    function plain(s) {
      gsub(/\\-/, "-", s); gsub(/\\\(aq/, "\047", s); gsub(/\\\(dq/, "\"", s)
      gsub(/\\&/, "", s); gsub(/\\f[BIRP]/, "", s); gsub(/\\e/, "\\", s)
      return s
    }
    function flush(   c, status) {
      if (command == "") return
      c = tolower(comment); status = 0
      if (match(c, /status [0-9]+/)) status = substr(c, RSTART + 7, RLENGTH - 7)
      print file ":" start "\037" status "\037" (c ~ /real card/ ? "real-card" : "") "\037" quotes(plain(comment)) "\037" command
      command = ""; comment = ""
    }
    '"$quotes_awk"'
    /^\.SH/ { flush(); section = $0; sub(/^\.SH[ \t]+/, "", section); gsub(/"/, "", section); next }
    section != "EXAMPLES" { next }
    /^\.TP/ { flush(); tagged = 1; next }
    tagged && /^\.B[ \t]/ { line = $0; sub(/^\.B[ \t]+/, "", line); start = NR; command = unescape(line); tagged = 0; next }
    { tagged = 0; if (command != "") comment = comment " " $0 }
    END { flush(); exit failed }
  ' "$1"
}

examples() {
  extract_readme README.md
  for page in doc/*.[1-8]; do
    [ -f "$page" ] && extract_man "$page"
  done
}

# Records, with the kind filled in: real-card, tree, ci or run.
classified() {
  examples | while IFS=$'\037' read -r where status mark quoted command; do
    local kind=run
    if [ "$mark" = real-card ]; then
      kind=real-card
    elif [ "$command" = scripts/test.sh ]; then
      kind=ci
    elif [[ $command =~ ^([A-Za-z_][A-Za-z0-9_]*=[^[:space:]]*[[:space:]]+)*(scripts/[^[:space:]]*|cmake|ctest|cpack|make|c\+\+|\(cd)([[:space:]]|$) ]]; then
      kind=tree
    fi
    printf '%s\037%s\037%s\037%s\037%s\n' "$where" "$status" "$kind" "$quoted" "$command"
  done
}

# The programs of a library page's EXAMPLES, one file each: DIR/PAGE.N.cpp.
extract_listings() {
  awk -v dir="$2" -v base="$(basename "$1")" '
    /^\.SH/ { section = $0; sub(/^\.SH[ \t]+/, "", section); gsub(/"/, "", section); inside = 0; next }
    section == "EXAMPLES" && /^\.EX/ { n++; out = dir "/" base "." n ".cpp"; printf "" > out; inside = 1; next }
    inside && /^\.EE/ { inside = 0; close(out); next }
    inside { line = $0; gsub(/\\e/, "\\", line); gsub(/\\-/, "-", line); print line > out }
  ' "$1"
}

records=$(classified)
[ -n "$records" ] || { say "FAIL: no examples found"; exit 1; }

if [ "$list" -eq 1 ]; then
  printf '%s\n' "$records" | while IFS=$'\037' read -r where status kind quoted command; do
    printf '%-22s %-9s status %-3s %s\n' "$where" "$kind" "$status" "$command"
  done
  exit 0
fi

for tool in timeout sox; do
  command -v "$tool" >/dev/null || { say "FAIL: $tool is not installed (scripts/deps.sh installs it)"; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/check-examples.XXXXXX")
cleanup() {
  local status=$?
  [ "$status" -eq 0 ] && rm -rf "$scratch"
  exit "$status"
}
trap cleanup EXIT

# The files that examples name, made here: no sample data comes from outside.
fixtures=$scratch/fixtures
mkdir -p "$fixtures"
sox -n -r 22000 -b 8 -e signed-integer -c 1 -t raw "$fixtures/piano.SAM" synth 0.5 pluck C4
sox -n -r 44100 -b 16 -e unsigned-integer -B -c 1 -t raw "$fixtures/drums.raw" synth 0.25 brownnoise
sox -n -r 44100 -b 16 -c 2 "$fixtures/piano.wav" synth 1 pluck C4 pluck E4
sox -n -r 44100 -b 16 -c 2 "$fixtures/piano.flac" synth 1 pluck C4 pluck E4

# Programs that a build leaves out when one of its options is off; their
# examples are reported as not run in such a build. Any other missing program
# fails its example.
declare -A optional_programs=([sondrel-dos-run]=SONDREL_DOS)
optional_program_missing() {
  local words word
  read -ra words <<<"$1"
  for word in "${words[@]}"; do
    [[ $word =~ ^[A-Za-z_][A-Za-z0-9_]*= ]] || break
  done
  word=${word#build/}
  local option=${optional_programs[$word]:-}
  [ -n "$option" ] && [ ! -x "$build/$word" ] \
    && grep -q "^$option:BOOL=OFF" "$build/CMakeCache.txt" 2>/dev/null || return 1
  missing_program=$word missing_option=$option
}

failures=0 ran=0 skipped=0 tree=""
check() {  # where expected-status command folder [quoted texts, joined by \036]
  local where=$1 expected=$2 command=$3 folder=$4 quoted=${5:-} status=0 missing=""
  ran=$((ran + 1))
  (cd "$folder" && exec timeout 600 env -u SONDREL_CARD PATH="$build:$PATH" bash -o pipefail -c "$command") \
    </dev/null >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
  if [ -n "$quoted" ]; then
    local text texts
    IFS=$'\036' read -ra texts <<<"$quoted"
    for text in "${texts[@]}"; do
      # "..." in a quoted text stands for what the comment leaves out: each
      # part around it must be in the output.
      local part parts
      IFS=$'\035' read -ra parts <<<"${text//.../$'\035'}"
      for part in "${parts[@]}"; do
        part=${part#"${part%%[! ]*}"} part=${part%"${part##*[! ]}"}
        [ -z "$part" ] || grep -qF -- "$part" "$scratch/stdout" "$scratch/stderr" || missing+=" \"$text\""
      done
    done
  fi
  if [ "$status" -eq "$expected" ] && [ -z "$missing" ]; then
    say "ok: $command"
  elif [ "$status" -eq "$expected" ]; then
    say "FAIL ($where): the output lacks$missing: $command"
    tail -n 5 "$scratch/stdout" "$scratch/stderr" | sed 's/\r/\n/g' | tail -n 12 | sed 's/^/    /'
    failures=$((failures + 1))
  else
    say "FAIL ($where): status $status, $expected expected: $command"
    tail -n 5 "$scratch/stdout" "$scratch/stderr" | sed 's/\r/\n/g' | tail -n 12 | sed 's/^/    /'
    failures=$((failures + 1))
  fi
}

n=0
while IFS=$'\037' read -r where status kind quoted command; do
  n=$((n + 1))
  case "$kind" in
    real-card)
      say "not run, needs a real card ($where): $command"; skipped=$((skipped + 1)) ;;
    ci)
      if grep -qx "exec $command" .ci/run; then
        say "ok, the CI script itself ($where): $command"
      else
        say "FAIL ($where): .ci/run does not run $command"; failures=$((failures + 1))
      fi ;;
    tree)
      if [ "$all" -eq 1 ]; then
        tree+="$where"$'\037'"$status"$'\037'"$command"$'\n'
      else
        say "not run without --all ($where): $command"; skipped=$((skipped + 1))
      fi ;;
    run)
      if optional_program_missing "$command"; then
        say "not run, $missing_program is not in this build ($missing_option is off) ($where): $command"
        skipped=$((skipped + 1))
        continue
      fi
      folder=$scratch/$n
      cp -r "$fixtures" "$folder"
      ln -s "$build" "$folder/build"
      check "$where" "$status" "$command" "$folder" "$quoted" ;;
  esac
done <<<"$records"

listings=$scratch/listings
mkdir -p "$listings"
for page in doc/*.3; do
  [ -f "$page" ] && extract_listings "$page" "$listings"
done
library=$(find "$build" -name libgus.a -not -path '*/_CPack_Packages/*' -print -quit)
# The port layer comes after the library: a program with port functions of
# its own takes nothing from it.
ports_library=$(find "$build" -name libgus-ports.a -not -path '*/_CPack_Packages/*' -print -quit)
read -ra ports_libs <<<"$(pkg-config --libs sdl2 sndfile libcap-ng) -pthread"
# A sanitized library calls into the sanitizer runtimes.
link_flags=()
if grep -q '^SONDREL_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  link_flags=(-fsanitize=address,undefined)
fi
# The build's own compiler, for the build's target, with its linker flags.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" 2>/dev/null | head -n 1; }
compiler=("$(cached CMAKE_CXX_COMPILER)")
[ -n "${compiler[0]}" ] || compiler=(c++)
[ -z "$(cached CMAKE_CXX_COMPILER_TARGET)" ] || compiler+=("--target=$(cached CMAKE_CXX_COMPILER_TARGET)")
read -ra exe_flags <<<"$(cached CMAKE_EXE_LINKER_FLAGS)"
machine=$("${compiler[@]}" -dumpmachine)
# The first <header> a listing includes that the target lacks: the port
# instructions of <sys/io.h> are x86's, so elsewhere such a listing cannot
# build. On x86 a missing header is a failure like any other.
missing_header() {
  local header
  [[ $machine =~ ^(x86_64|i[3-6]86)- ]] && return 0
  for header in $(sed -n 's/^#include <\([^>]*\)>.*/\1/p' "$1"); do
    printf '#include <%s>\n' "$header" | "${compiler[@]}" -std=c++20 -fsyntax-only -x c++ - 2>/dev/null \
      || { echo "$header"; return 0; }
  done
}
for listing in "$listings"/*.cpp; do
  [ -f "$listing" ] || continue
  header=$(missing_header "$listing")
  if [ -n "$header" ]; then
    say "not built, $machine has no <$header>: $(basename "$listing")"; skipped=$((skipped + 1))
    continue
  fi
  ran=$((ran + 1))
  if [ -z "$library" ] || [ -z "$ports_library" ]; then
    say "FAIL: no libgus.a or libgus-ports.a in $build for $(basename "$listing")"; failures=$((failures + 1))
  elif "${compiler[@]}" -std=c++20 -Wall -Wextra -Werror -I src/gus -I src/platform/contract "${link_flags[@]}" \
    "${exe_flags[@]}" -o "${listing%.cpp}" "$listing" "$library" "$ports_library" "${ports_libs[@]}" \
    2>"$listing.log"; then
    say "ok, compiled and linked (not run): $(basename "$listing")"
  else
    say "FAIL: $(basename "$listing") does not build:"; sed 's/^/    /' "$listing.log" | head -20
    failures=$((failures + 1))
  fi
done

if [ -n "$tree" ]; then
  if [ "$in_place" -eq 1 ]; then
    copy=$source_dir
  else
    copy=$scratch/tree
    mkdir -p "$copy"
    git ls-files -z | xargs -0 cp --parents -t "$copy"
  fi
  destdir=$scratch/destdir
  mkdir -p "$destdir"
  export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
  while IFS=$'\037' read -r where status command; do
    [ -n "$where" ] || continue
    if [[ $command == *"--prefix /usr"* ]]; then
      DESTDIR=$destdir check "$where" "$status" "$command" "$copy"
    else
      check "$where" "$status" "$command" "$copy"
    fi
  done <<<"$tree"
fi

# The README's table of what each program finds on each fault: every figure
# it quotes from a program's output must be in that output. A row's fault is
# each `KEY=VALUE...` of its first column ("none": the healthy card), run
# with sondrel -t (second column) and the default gus-check run (third
# column; what follows "`--march`:" there is what gus-check --march adds).
# Figures: a text in double quotes, as printed; outside the quotes, "N KB"
# (sondrel: "N Kbytes of DRAM installed", gus-check: "N KB of DRAM"); "N Hz"
# and "N errors" (gus-check), as printed.
findings_table() {
  awk '
    /^### What each program finds/ { inside = 1; next }
    /^##/ { inside = 0 }
    !inside || !/^\| / || /^\| fault/ { next }
    {
      n = split($0, cell, /[ \t]*\|[ \t]*/)
      faults = ""; rest = cell[2]
      while (match(rest, /`[^`]*=[^`]*`/)) {
        faults = faults (faults == "" ? "" : "\036") substr(rest, RSTART + 1, RLENGTH - 2)
        rest = substr(rest, RSTART + RLENGTH)
      }
      if (cell[2] == "none") faults = "-"
      if (faults == "") next
      figures("sondrel", cell[3])
      march = index(cell[4], "`--march`:")
      if (march == 0) figures("gus-check", cell[4])
      else { figures("gus-check", substr(cell[4], 1, march - 1)); figures("gus-check-march", substr(cell[4], march)) }
    }
    function figures(program, text,   rest, figure) {
      rest = text
      while (match(rest, /"[^"]*"/)) {
        emit(program, "text", substr(rest, RSTART + 1, RLENGTH - 2)); rest = substr(rest, RSTART + RLENGTH)
      }
      rest = text
      gsub(/"[^"]*"/, "", rest)
      while (match(rest, /(^|[^0-9.x])[0-9]+ (KB|Hz|errors)/)) {
        figure = substr(rest, RSTART, RLENGTH); sub(/^[^0-9]/, "", figure)
        if (figure ~ / KB$/) figure = program == "sondrel" ? substr(figure, 1, length(figure) - 3) " Kbytes of DRAM installed" : figure " of DRAM"
        emit(program, "figure", figure); rest = substr(rest, RSTART + RLENGTH)
      }
    }
    function emit(program, kind, figure) { print NR "\037" faults "\037" program "\037" figure }
  ' README.md
}

table=$(findings_table)
[ -n "$table" ] || { say "FAIL: README.md has no table of what each program finds"; failures=$((failures + 1)); }
declare -A table_output=()
table_run() {  # fault program: runs it once, its output kept in table_output[fault/program]
  local key="$1/$2" setting=emulated:clock=virtual,audio=none
  [ "$1" = - ] || setting+=",$1"
  if [ -z "${table_output[$key]+set}" ]; then
    case $2 in
      sondrel) table_output[$key]=$(SONDREL_CARD=$setting timeout 600 "$build/sondrel" -t </dev/null 2>&1 || true) ;;
      gus-check) table_output[$key]=$(SONDREL_CARD=$setting timeout 600 "$build/gus-check" </dev/null 2>&1 || true) ;;
      gus-check-march)
        table_output[$key]=$(SONDREL_CARD=$setting timeout 600 "$build/gus-check" --march </dev/null 2>&1 || true) ;;
    esac
  fi
}
while IFS=$'\037' read -r line faults program figure; do
  [ -n "$line" ] || continue
  IFS=$'\036' read -ra each <<<"$faults"
  for fault in "${each[@]}"; do
    ran=$((ran + 1))
    table_run "$fault" "$program"
    if grep -qF -- "$figure" <<<"${table_output[$fault/$program]}"; then
      say "ok, README.md:$line: ${program/-march/ --march} on $fault prints \"$figure\""
    else
      say "FAIL (README.md:$line): ${program/-march/ --march} on $fault does not print \"$figure\""
      failures=$((failures + 1))
    fi
  done
done <<<"$table"

say "$ran run, $skipped not run, $failures failed"
[ "$failures" -eq 0 ]
