// What the processor offers beyond the x86-64 baseline, for code that picks
// its loops at run time.
#pragma once

namespace qor_cpu {
// True when AVX instructions run here; asked once. False off x86.
bool hasAvx();
}  // namespace qor_cpu
