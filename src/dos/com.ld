/* A DOS program (SONDREL.COM, GUSCHECK.COM): one flat image loaded at offset 0x100 of its segment, code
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
ASSERT(SIZEOF(.init_array) == 0, "static constructors are not run")
/* The image fits its segment behind the PSP: at most 65280 bytes. */
ASSERT(__image_end <= 0x10000, "the image exceeds 65280 bytes (64 KB less the PSP)")
/* The room the program needs below SP (its largest heap block and its
   stack), given by the build, fits beside the zeroed data. */
ASSERT(_end + __room_below_sp <= 0xFFFE, "no room left below SP for the heap and the stack the program needs")
