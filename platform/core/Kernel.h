// Kernel services.
#pragma once

#include "platform/core/WinTypes.h"

// Milliseconds since the system started, wrapping after about 49.7 days.
DWORD GetTickCount();

// Not of the original API: makes GetTickCount answer dwValue until switched
// off, so tests can reach outcomes that depend on the time.
void SetTickCountOverride(BOOL bEnable, DWORD dwValue = 0);
