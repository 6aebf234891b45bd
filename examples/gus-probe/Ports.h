// The four port operations that libgus.a calls (declared in GUSPorts.h),
// answered here by a FakeCard and, when asked, traced to standard error one
// line per access: "outb 0x343 0x43".
#pragma once

class FakeCard;

// Routes every port access to card until the next call; trace writes the log.
void connectPorts(FakeCard& card, bool trace);
