/* SONDREL.COM: one flat image loaded at offset 0x100 of its segment, code
   first (the entry at the very start), then the constants and the data. The
   zeroed data, the heap and the stack follow the image in the same 64 KB. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : { KEEP(*(.text.start)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .init_array : { *(.init_array .init_array.*) *(.ctors .ctors.*) }
    __image_end = .;
    .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.*) *(COMMON) }
    _end = .;
    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.fini_array*) *(.dtors*) }
}

/* Nothing runs before main: the start-up has no constructors to call. */
ASSERT(SIZEOF(.init_array) == 0, "SONDREL.COM: static constructors are not run")
/* The largest sample buffer must fit beside the zeroed data and the stack. */
ASSERT(_end + 16384 + 4 + 2048 <= 0xFFFE, "SONDREL.COM: no room left for the 16384-byte sample buffer")
