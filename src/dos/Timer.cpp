// The timer chip's channel 0 and the BIOS's tick count. The BIOS leaves the
// channel in mode 3 (a square wave: the count goes down by 2 each tick and
// is reloaded every 32768 ticks) or in mode 2 (down by 1, reloaded every
// 65536), which its read-back command tells apart; either way a count read
// twice less than 32768 ticks apart tells how many ticks lay between.
//
// The arithmetic stays in 32 bits but for the 386's own 32 by 32 bit
// multiply and 64 by 32 bit divide, and 64-bit additions and comparisons:
// the image links no library for anything wider.
#include "Timer.h"

#include "DosCalls.h"

namespace {

constexpr uint32_t kMicrosecondsASecond = 1'000'000;
constexpr uint32_t kPieceMicroseconds = 20'000;     // 23864 ticks, well inside the 32768 of a reload in mode 3
constexpr uint32_t kLongestPartMs = 1'000'000;      // 1193182000 ticks: a count of them fits 32 bits
constexpr int64_t kOneTick = kMicrosecondsASecond;  // a tick, in the units of apart() below
constexpr uint32_t kTicksADay = 0x1800B0;           // the BIOS's count goes back to 0 at midnight

uint8_t countStep;  // 2 in mode 3, 1 in mode 2; 0 until the chip is asked
bool noBiosWait;    // the BIOS answered that it has no wait: poll the timer instead
uint32_t lastBiosTicks;
uint32_t daysTicks;  // kTicksADay for every midnight seen

// (a * b + add) / c, for a quotient that fits 32 bits.
uint32_t mulDiv(uint32_t a, uint32_t b, uint32_t c, uint32_t add = 0) {
    uint32_t high;
    asm("mull %[b]\n\t"
        "addl %[add], %%eax\n\t"
        "adcl $0, %%edx\n\t"
        "divl %[c]"
        : "+a"(a), "=&d"(high)
        : [b] "rm"(b), [c] "rm"(c), [add] "rm"(add)
        : "cc");
    return a;
}

// The count of channel 0, latched and read low byte then high byte, with
// interrupts held off so that nothing comes between the latch and the reads.
uint16_t timerCount() {
    uint16_t count;
    asm volatile(
        "pushfw\n\t"
        "cli\n\t"
        "movb $0x00, %%al\n\t"
        "outb %%al, $0x43\n\t"
        "inb $0x40, %%al\n\t"
        "movb %%al, %%ah\n\t"
        "inb $0x40, %%al\n\t"
        "xchgb %%al, %%ah\n\t"
        "popfw"
        : "=a"(count)
        :
        : "memory");
    return count;
}

// The read-back command for the status of channel 0 alone (0xE2): bits 3-1
// are its mode, where 3 and 7 both mean mode 3.
uint8_t timerStatus() {
    uint8_t status;
    asm volatile(
        "pushfw\n\t"
        "cli\n\t"
        "movb $0xE2, %%al\n\t"
        "outb %%al, $0x43\n\t"
        "inb $0x40, %%al\n\t"
        "popfw"
        : "=a"(status)
        :
        : "memory");
    return status;
}

uint8_t step() {
    if (countStep == 0) countStep = ((timerStatus() >> 1) & 0x03) == 0x03 ? 2 : 1;
    return countStep;
}

// The ticks since the count was last, which becomes the count now.
uint32_t ticksSince(uint16_t& last) {
    const uint16_t now = timerCount();
    const uint16_t descent = static_cast<uint16_t>(last - now);
    last = now;
    return descent / step();
}

uint32_t microsecondsOf(uint32_t ticks) {
    return mulDiv(ticks, kMicrosecondsASecond, dos::kTimerHz, dos::kTimerHz / 2);
}
uint32_t ticksOf(uint32_t microseconds) {
    return mulDiv(microseconds, dos::kTimerHz, kMicrosecondsASecond, kMicrosecondsASecond - 1);
}

// How far microseconds lie from ticks, in millionths of a tick: within
// kOneTick either way the timer cannot tell them apart.
int64_t apart(uint32_t microseconds, uint32_t ticks) {
    return int64_t{microseconds} * dos::kTimerHz - int64_t{ticks} * kMicrosecondsASecond;
}

// The wait as far as it has gone is what the BIOS was asked for as long as
// the timer agrees with that to a tick (the timer cannot tell closer, and on
// a BIOS that waits exactly every wait is then exactly its length); once it
// does not, it is what the timer says.
uint32_t measuredWait(uint32_t milliseconds) {
    const uint32_t wanted = milliseconds * 1000;
    uint16_t last = timerCount();
    uint32_t ticks = 0;
    uint32_t waited = 0;
    while (waited < wanted) {
        const uint32_t piece = wanted - waited < kPieceMicroseconds ? wanted - waited : kPieceMicroseconds;
        if (!noBiosWait && !dos::biosWait(piece)) noBiosWait = true;
        ticks += ticksSince(last);
        if (noBiosWait) {
            const uint32_t until = ticksOf(waited + piece);
            while (ticks < until) ticks += ticksSince(last);
        }
        waited += piece;
        const int64_t off = apart(waited, ticks);
        if (off > kOneTick || off < -kOneTick) waited = microsecondsOf(ticks);
    }
    const int64_t off = apart(wanted, ticks);
    return off <= kOneTick && off >= -kOneTick ? wanted : microsecondsOf(ticks);
}

uint32_t biosTicks() {
    uint32_t ticks;
    asm volatile(
        "pushw %%es\n\t"
        "movw $0x40, %%ax\n\t"
        "movw %%ax, %%es\n\t"
        "movl %%es:0x6C, %%eax\n\t"
        "popw %%es"
        : "=a"(ticks)
        :
        : "memory");
    return ticks;
}

}  // namespace

uint32_t dos::timedWait(uint32_t milliseconds) {
    uint32_t measured = 0;
    for (; milliseconds > kLongestPartMs; milliseconds -= kLongestPartMs) measured += measuredWait(kLongestPartMs);
    return measured + measuredWait(milliseconds);
}

// 65536000 / 1193182 ms a tick, as 54 and a fraction of 1104172 / 1193182.
uint32_t dos::biosMilliseconds() {
    const uint32_t now = biosTicks();
    if (now < lastBiosTicks) daysTicks += kTicksADay;
    lastBiosTicks = now;
    const uint32_t ticks = now + daysTicks;
    return ticks * 54 + mulDiv(ticks, 1104172, kTimerHz);
}
