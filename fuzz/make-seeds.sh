#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets into fuzz/seeds/<target>/.
# The seeds are committed; run this again after changing it.
set -euo pipefail
seeds="$(cd "$(dirname "$0")" && pwd)/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/fuzz_arguments" "$seeds/fuzz_settings" "$seeds/fuzz_sample_loader"

# The seeds are written as printf formats, for their octal escapes.
# shellcheck disable=SC2059
# Command lines: words separated by NUL bytes.
words() { out="$seeds/fuzz_arguments/$1"; shift; printf -- "$@" > "$out"; }
words flags '-t\000-z\000-d\000-p\000-w0\000-u7'
words sample-options '/b16\000-u\000a.sam\000-s-\000b\000-w+\000-s'
words values '-f65536\000-f+5\000-f-5\000-f  -12x\000-f65535'
words upper-case '-t\000-B16'
words bare-dash '-'
words bare-slash 'piano\000/'
words bad-bits '-b12\000-b\000-b16\000x\000-b8'
words empty-words '\000\000-d'
words bytes '\377\376\000-\200\000/\033[0m'
words huge-number '-t99999999999999999999999\000-f-99999999999999999999'
words spaces '-f \t\n42\000-d  +'
i=0; names=''
while [ $i -lt 17 ]; do names="$names${names:+\\000}n$i"; i=$((i + 1)); done
words seventeen-names "$names"

# SONDREL_CARD settings.
setting() { printf '%s' "$2" > "$seeds/fuzz_settings/$1"; }
setting empty ''
setting emulated 'emulated'
setting ports 'ports'
setting ports-trace 'ports:trace=/tmp/trace.txt'
setting every-key 'emulated:clock=virtual,audio=none,dram=512,stuck0=0x100:0x0f,stuck1=12:1,base=0x240'
setting no-card 'emulated:base=none,dram=0'
setting files 'emulated:wav=out.wav,trace=t.txt,clock=real,audio=live'
setting twice 'emulated:dram=256,dram=256'
setting bad-bank 'emulated:dram=300'
setting stray-comma 'emulated:clock=virtual,,audio=none'

# Sample files: one byte of settings, then the file.
# shellcheck disable=SC2059
sample() { out="$seeds/fuzz_sample_loader/$1"; shift; printf -- "$@" > "$out"; }
sample signed-8 '\000\001\002\003\177\200\201\377'
sample unsigned-8 '\002\000\200\377\177'
sample swap-8 '\004\022\064\126\170'
sample swap-unsigned-16 '\007\022\064\126\170\232'
sample unsigned-16 '\003\000\200\377\177'
sample no-dot '\201\001\002\003\004\005'
sample one-byte-blocks '\160abcdefghij'
sample two-byte-blocks '\151abcdefghi'
sample odd-16 '\005\001\002\003\004\005'
# Two whole 16384-byte blocks and a short one.
{ printf '\003'; head -c 33000 /dev/zero | tr '\000' '\132'; } > "$seeds/fuzz_sample_loader/three-blocks"
# Exactly one whole block: the last read returns nothing at the end of the file.
{ printf '\000'; head -c 16384 /dev/zero | tr '\000' '\245'; } > "$seeds/fuzz_sample_loader/whole-block"
