#pragma once

namespace kestalunid {

// Sets how the C library's heap hands memory back, before anything allocates much. Does
// nothing where the C library has no such settings.
void settleHeapForLongRuns();

} // namespace kestalunid
