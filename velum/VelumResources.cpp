#include "velum/VelumResources.h"

#include <mutex>

namespace Velum {

static std::mutex gAccessLock;
static ResourcePackAccess gAccess;

void setResourcePackAccess(const ResourcePackAccess& access) {
    std::lock_guard<std::mutex> lock(gAccessLock);
    gAccess = access;
}

ResourcePackAccess getResourcePackAccess() {
    std::lock_guard<std::mutex> lock(gAccessLock);
    return gAccess;
}

}  // namespace Velum
