// What the processor running the program offers beyond what the build assumes.
#pragma once

namespace Core {

#if defined(__x86_64__) && defined(__GNUC__)
// Asked of the processor once per program.
inline bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#else
inline bool hasAvx2() { return false; }
#endif

}  // namespace Core
