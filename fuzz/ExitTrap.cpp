/*
 * Arms one process-wide jump target around a single call, so that an exit made below it comes back
 * through setjmp as the returned status.
 */
#include "ExitTrap.h"

#include <csetjmp>

extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status);

namespace {

std::jmp_buf* trap = nullptr;
int trappedStatus = 0;

}  // namespace

extern "C" void __wrap_exit(int status) {
    if (trap) {
        std::jmp_buf* target = trap;
        // Disarmed before the jump, so a later exit outside a trapped call really ends the
        // process.
        trap = nullptr;
        trappedStatus = status;
        std::longjmp(*target, 1);
    }
    __real_exit(status);
}

namespace fuzz {

std::optional<int> callTrappingExit(void (*body)(void* context), void* context) {
    std::jmp_buf target;
    if (setjmp(target) != 0) return trappedStatus;
    trap = &target;
    body(context);
    trap = nullptr;
    return std::nullopt;
}

}  // namespace fuzz
