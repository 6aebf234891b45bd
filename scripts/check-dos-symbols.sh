#!/usr/bin/env bash
# Compiles gus-check's shared sources (src/check but the Linux platform's
# glue, LinuxPlatform.cpp) as GUSCHECK.COM's are compiled
# (the options of src/dos/CMakeLists.txt's sondrel_dos_image, without the link-time
# optimisation so that each object shows what it needs), and lists what the
# objects together leave undefined: only the port functions, delay, the
# library's GUS* functions, Platform.h's functions and the C library
# functions the DOS platform has may be among them.
# Floating point would need no symbol at all (the 386 has the x87
# instructions), so the code is also searched for them: the DOS machine may
# have no floating-point unit.
#
#   scripts/check-dos-symbols.sh [SCRATCH_DIR]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
scratch=${1:-$(mktemp -d)}
mkdir -p "$scratch"
options=(-std=c++20 -m16 -march=i386 -O2
  -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie -nostdlib
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -fcf-protection=none
  -fno-threadsafe-statics -fno-tree-loop-distribute-patterns -mpreferred-stack-boundary=2 -mregparm=3
  -ffunction-sections -fdata-sections -Wall -Wextra -Werror
  -DSONDREL_VERSION=\"0\" -I"$root/src/check" -I"$root/src/gus" -I"$root/src/platform/contract")
objects=()
for source in "$root"/src/check/*.cpp; do
  case $(basename "$source") in
    LinuxPlatform.cpp) continue ;;
  esac
  object=$scratch/$(basename "$source" .cpp).o
  g++ "${options[@]}" -c "$source" -o "$object"
  objects+=("$object")
done
# Defined in one object, wanted by another: not undefined for them together.
defined=$(nm --defined-only "${objects[@]}" | awk 'NF == 3 { print $3 }' | sort -u)
undefined=$(nm -u "${objects[@]}" | awk 'NF == 2 { print $2 }' | sort -u | comm -23 - <(echo "$defined"))
echo "undefined in the shared sources together:"
echo "$undefined" | c++filt | sed 's/^/  /'
allowed='^(memcpy|memset|memmove|strlen|GUS[A-Za-z]+)$|^_Z[0-9]+(inportb|outportb|inport|outport|delay|GUS[A-Za-z0-9]*|ProbeGUS)[a-zA-Z]*$|^_ZN5check(11programName|16outputIsTerminal|11writeOutput|11flushOutput|10writeError|17clockMilliseconds|10timedDelay|10breakPoint|14dosCommandLine)E'
bad=$(echo "$undefined" | grep -Ev "$allowed" || true)
if [[ -n $bad ]]; then
  echo "not in the DOS image:" >&2
  echo "$bad" | c++filt >&2
  exit 1
fi
# The x87 instructions, as objdump names them (16-bit code).
x87=$(for object in "${objects[@]}"; do
  objdump -d -M i8086 "$object" | awk -F'\t' -v o="$(basename "$object")" '$3 ~ /^f[a-z0-9]*( |$)/ { print o ": " $0 }'
done || true)
if [[ -n $x87 ]]; then
  echo "floating point:" >&2
  echo "$x87" | head -20 >&2
  exit 1
fi
echo "every undefined symbol is one the DOS image has, and no code uses floating point"
