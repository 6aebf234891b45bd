// calloc and free over the memory between the zeroed data and the stack: a
// chain of blocks, each behind a small header, taken first fit and merged
// with free neighbours again when freed. A request larger than any free
// block is refused. Blocks are sized to the byte: the processor takes any
// alignment, and a short heap grants all it has.
#include <cstdint>
#include <cstdlib>

#include "DosRuntime.h"

namespace {

struct Header {
    uint16_t size;  // bytes after the header
    uint16_t used;
};

constexpr uint16_t kHeaderBytes = sizeof(Header);

Header* first;
uint8_t* limit;  // just past the last block

Header* following(Header* block) {
    return reinterpret_cast<Header*>(reinterpret_cast<uint8_t*>(block + 1) + block->size);
}

}  // namespace

void dos::startHeap(uint8_t* begin, uint8_t* end) {
    begin += reinterpret_cast<uintptr_t>(begin) & 1;
    if (end < begin + kHeaderBytes) {
        first = nullptr;
        limit = nullptr;
        return;
    }
    first = reinterpret_cast<Header*>(begin);
    first->size = static_cast<uint16_t>(end - begin - kHeaderBytes);
    first->used = 0;
    limit = begin + kHeaderBytes + first->size;
}

void* calloc(size_t count, size_t size) {
    if (first == nullptr || (size != 0 && count > 0xFFFFu / size)) return nullptr;
    const uint32_t wanted = count * size;
    for (Header* block = first; reinterpret_cast<uint8_t*>(block) < limit; block = following(block)) {
        if (block->used || block->size < wanted) continue;
        // The rest becomes a free block of its own when a header and a byte fit.
        if (block->size >= wanted + kHeaderBytes + 1) {
            Header* rest = reinterpret_cast<Header*>(reinterpret_cast<uint8_t*>(block + 1) + wanted);
            rest->size = static_cast<uint16_t>(block->size - wanted - kHeaderBytes);
            rest->used = 0;
            block->size = static_cast<uint16_t>(wanted);
        }
        block->used = 1;
        uint8_t* bytes = reinterpret_cast<uint8_t*>(block + 1);
        for (uint32_t i = 0; i < wanted; i++) bytes[i] = 0;
        return bytes;
    }
    return nullptr;
}

void free(void* pointer) noexcept {
    if (pointer == nullptr) return;
    (static_cast<Header*>(pointer) - 1)->used = 0;
    for (Header* block = first; reinterpret_cast<uint8_t*>(block) < limit; block = following(block)) {
        if (block->used) continue;
        for (Header* next = following(block); reinterpret_cast<uint8_t*>(next) < limit && !next->used;
             next = following(block))
            block->size = static_cast<uint16_t>(block->size + kHeaderBytes + next->size);
    }
}
