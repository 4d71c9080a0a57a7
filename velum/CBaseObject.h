// Reference-counted base of the toolkit's shared objects.
#pragma once
#include <atomic>
#include <cstdint>

namespace Velum {

class IMessageResponder {
public:
    // 0 means the message was not handled; messages are compared by address.
    virtual int32_t notify(IMessageResponder* sender, const char* message) = 0;

protected:
    ~IMessageResponder() = default;
};

class CBaseObject : public IMessageResponder {
public:
    CBaseObject() = default;
    CBaseObject(const CBaseObject&) : CBaseObject() {}
    CBaseObject& operator=(const CBaseObject&) = delete;

    int32_t notify(IMessageResponder*, const char*) override { return 0; }
    virtual ~CBaseObject() = default;
    virtual void forget() {
        // The result of this one decrement decides, so two racing forgets cannot both destroy.
        if (count_.fetch_sub(1, std::memory_order_acq_rel) <= 1) delete this;
    }
    virtual void remember() { count_.fetch_add(1, std::memory_order_relaxed); }

    int32_t getNbReference() const { return count_.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> count_{1};
};

}  // namespace Velum
