#!/usr/bin/env bash
# The layering of the sources, held against two tables: every #include "..."
# of src/, tests/, bench/ and fuzz/ names a header of its own folder or one
# its folder may include. Fails with file:line and the rule broken.
#
# The layers, bottom up (CONTRIBUTING.md, "Layers, and who may call whom"):
#
#   1 card        src/card, src/audio
#   2 port layer  src/platform/contract, implemented by src/platform (Linux)
#                 and src/dos (DOS); src/dos/harness
#   3 library     src/gus
#   4 front ends  src/sondrel, src/check
#
# A folder of src/ includes the contract of a folder below it; an include of
# a higher layer's header names that header in the edge (the port layer
# implements the port functions the library declares in GUSPorts.h), and the
# table itself is refused if such an edge names no header. Headers are found
# by their file name, which is unique in the tree.
set -euo pipefail
cd "$(dirname "$0")/.."

# A folder's contract: the headers another folder may include by naming the
# folder alone. A folder not listed has none.
contracts='
src/gus          GUS.h GUSCard.h GUSPorts.h
src/card         Card.h Renderer.h AsymmetricLock.h
src/audio        LiveSink.h WavSink.h
src/platform/contract  ByteSwap.h Console.h GUSConsole.h Help.h PlatformStatus.h SampleOpen.h
src/dos/harness  DosMachine.h
tests/support    ChildProcess.h DosMemory.h DosTail.h Expected.h Hints.h QuietCard.h ScratchDir.h Tone.h TraceMatch.h UniqueFd.h
tests/card       CardRig.h LibraryPorts.h
tests/audio      SoundFile.h
'

# Who may include whom: a folder, then the folders whose headers it may
# include. FOLDER is that folder's contract, FOLDER:A.h,B.h those headers
# only, FOLDER:* every header of it (a part's own tests). A folder not listed
# includes only its own headers.
# src/dos implements the card check's platform (Platform.h) for GUSCHECK.COM,
# as it implements the port functions (GUSPorts.h) for the library; the DOS
# tests' probe of that platform (WAITS.COM) calls it as the check does.
edges='
src/sondrel       src/gus src/platform/contract
src/check         src/gus src/platform/contract:GUSConsole.h
src/platform      src/platform/contract src/gus:GUSPorts.h src/card src/audio
src/dos           src/platform/contract src/gus:GUSPorts.h,GUS.h,GUSCard.h src/check:Platform.h
src/dos/harness   src/card src/platform:Settings.h,Trace.h tests/support:QuietCard.h
src/audio         src/card:Card.h

tests/gus         src/gus:* src/card tests/card tests/support
tests/card        src/card:* src/gus tests/support
tests/audio       src/audio:* src/card tests/support
tests/platform    src/platform:* src/platform/contract src/gus src/card tests/audio tests/support
tests/platform/library  src/gus src/platform/contract:GUSConsole.h tests/audio tests/support
tests/sondrel     src/sondrel:* src/card src/platform:Trace.h src/dos/harness tests/support
tests/robustness  tests/support
tests/check       src/check:* src/gus src/card src/dos/harness tests/support
tests/dos         src/dos:* src/dos/harness tests/support src/check:Platform.h src/gus:GUSPorts.h src/platform/contract:GUSConsole.h

bench/card        src/card
bench/platform    src/gus src/platform:Start.h
bench/dos         src/dos/harness

fuzz              src/sondrel:SONDREL.h,SampleIO.h src/platform:Settings.h src/platform/contract src/gus src/card
'

declare -A layer=(
  [src/card]=1 [src/audio]=1
  [src/platform]=2 [src/platform/contract]=2 [src/dos]=2 [src/dos/harness]=2
  [src/gus]=3
  [src/sondrel]=4 [src/check]=4
)

declare -A contract allowed owner
while read -r folder headers; do
  [ -n "$folder" ] && contract[$folder]=" $headers "
done <<<"$contracts"

failed=0
fail() {
  printf '%s\n' "$*" >&2
  failed=1
}

while read -r folder targets; do
  [ -n "$folder" ] || continue
  for target in $targets; do
    folder_of_target=${target%%:*}
    allowed[$folder>$folder_of_target]=${target#"$folder_of_target"}
    if [ -n "${layer[$folder]:-}" ] && [ -n "${layer[$folder_of_target]:-}" ] &&
      [ "${layer[$folder_of_target]}" -gt "${layer[$folder]}" ] && [[ $target != *:* ]]; then
      fail "scripts/check-layers.sh: $folder may include $folder_of_target, a layer above it, whole: name the headers"
    fi
  done
done <<<"$edges"

while IFS= read -r -d '' header; do
  name=${header##*/}
  if [ -n "${owner[$name]:-}" ]; then
    fail "$header: a second $name (the first in ${owner[$name]}): an include of it is ambiguous"
  fi
  owner[$name]=${header%/*}
done < <(find src tests bench fuzz -name '*.h' -print0 | sort -z)

while IFS= read -r -d '' file; do
  folder=${file%/*}
  while IFS=: read -r line name; do
    dir=${owner[$name]:-}
    if [ -z "$dir" ]; then
      fail "$file:$line: \"$name\" is no header of src/, tests/, bench/ or fuzz/"
      continue
    fi
    [ "$dir" = "$folder" ] && continue
    if [ -z "${allowed[$folder>$dir]+set}" ]; then
      fail "$file:$line: $folder may not include $dir ($name)"
      continue
    fi
    headers=${allowed[$folder>$dir]}
    case $headers in
      :\*) ;;
      :*)
        [[ ,${headers#:}, == *,$name,* ]] ||
          fail "$file:$line: $folder may include only ${headers#:} of $dir, not $name"
        ;;
      *)
        if [[ ${contract[$dir]:-} != *" $name "* ]]; then
          own=${contract[$dir]:-}
          own=${own# }
          fail "$file:$line: $name is private to $dir (its contract: ${own% }${own:+, }nothing else)"
        fi
        ;;
    esac
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
    sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
done < <(find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

if [ "$failed" -ne 0 ]; then
  echo "layering: includes across layers that the tables of scripts/check-layers.sh do not allow" >&2
  exit 1
fi
echo "layering: every include within the tables"
