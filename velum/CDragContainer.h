// Files or text dragged onto an editor window, read item by item.
#pragma once
#include <cstdint>
#include <windows.h>

#include "velum/CBaseObject.h"

namespace Velum {

class CDragContainer : public CBaseObject {
public:
    enum : int32_t { kFile = 0, kText = 1, kUnknown = -1, kError = -2 };

    explicit CDragContainer(IDataObject* data);
    ~CDragContainer() override;
    CDragContainer(const CDragContainer&) = delete;
    CDragContainer& operator=(const CDragContainer&) = delete;

    // An item stays valid until the next first/next or the container's end.
    virtual const char* first(int32_t& size, int32_t& type);
    virtual const char* next(int32_t& size, int32_t& type);
    virtual int32_t getType() const;
    virtual int32_t getCount() const;

private:
    bool hasFormat(CLIPFORMAT format, STGMEDIUM* keep) const;
    const char* nextFile(int32_t& size, int32_t& type);
    const char* nextText(int32_t& size, int32_t& type);

    IDataObject* data_;
    int32_t count_ = 0;
    int32_t index_ = 0;
    char* item_ = nullptr;
};

class CFrameWin32;

// The OLE drop target of one frame window.
class CDropTarget final : public IDropTarget {
public:
    explicit CDropTarget(CFrameWin32* platformFrame);
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT DragLeave() override;
    HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
    virtual ~CDropTarget();

    // The container of the drag under way in the module, null between drags.
    static CDragContainer* currentDrag();

private:
    int32_t count_ = 0;
    CFrameWin32* platformFrame_;
};

}  // namespace Velum
