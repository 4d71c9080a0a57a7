// Placeholder for the update notification until its own library arrives: the session
// only keeps what the editor shell hands it, and the update views are one empty icon
// view. The real session and views replace this interface as they are.
#pragma once
#include <cstdint>
#include <string>

#include "velum/VelumTypes.h"

namespace Velum {
class CFrame;
class CView;
}  // namespace Velum

class COrielSession {
public:
    explicit COrielSession(int32_t kind) : kind_(kind) {}

    void init(const char* productFolder, const char* webId, uint32_t versionCode, int32_t hostValue);
    void setInterfaceName(const char* name);
    void destroy() { ++destroyCalls_; }

    // What the session was given, for the shell's tests.
    int32_t getKind() const { return kind_; }
    int32_t getInitCalls() const { return initCalls_; }
    int32_t getDestroyCalls() const { return destroyCalls_; }
    const std::string& getProductFolder() const { return productFolder_; }
    const std::string& getWebId() const { return webId_; }
    uint32_t getVersionCode() const { return versionCode_; }
    int32_t getHostValue() const { return hostValue_; }
    const std::string& getInterfaceName() const { return interfaceName_; }

private:
    int32_t kind_;
    int32_t initCalls_ = 0;
    int32_t destroyCalls_ = 0;
    std::string productFolder_;
    std::string webId_;
    uint32_t versionCode_ = 0;
    int32_t hostValue_ = 0;
    std::string interfaceName_;
};

// Adds the update icon view (100 x 40 at the icon position) to the frame and returns it;
// null without a frame.
Velum::CView* createUpdateViews(Velum::CFrame* frame, const Velum::CPoint& iconPosition, COrielSession* session);
