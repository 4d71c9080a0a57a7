// A data object that offers a dropped-file block, a text block, both or neither.
#pragma once
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace velum_test {

// AddRef and Release return a constant 1 and delete nothing, so whoever creates the object owns it
// and must keep it alive while other code holds the pointer.
class FakeDataObject final : public IDataObject {
public:
    ~FakeDataObject() {
        if (files_) GlobalFree(files_);
        if (text_) GlobalFree(text_);
    }
    // Takes the block; the object hands out copies, as a data source does.
    void setFiles(HGLOBAL block) { files_ = block; }
    // Copies the bytes, so the caller's buffer may go away afterwards. No terminator is added;
    // size must count one if the text needs it.
    void setText(const void* bytes, size_t size) {
        text_ = GlobalAlloc(GHND, size);
        if (size) std::memcpy(GlobalLock(text_), bytes, size);
        GlobalUnlock(text_);
    }

    HRESULT QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
        // Runs before the format check, so refused requests are counted too.
        ++requests;
        HGLOBAL source = format->cfFormat == CF_HDROP ? files_ : format->cfFormat == CF_TEXT ? text_ : nullptr;
        // tymed is compared as a whole, not as a bit mask: TYMED_HGLOBAL combined with another
        // medium is refused.
        if (!source || format->tymed != TYMED_HGLOBAL || format->lindex != -1 || format->dwAspect != DVASPECT_CONTENT)
            return DV_E_FORMATETC;
        // GlobalSize may report more than was asked for at allocation. GHND zeroes the text block,
        // so the surplus bytes copied from it are zeros.
        const SIZE_T size = GlobalSize(source);
        HGLOBAL copy = GlobalAlloc(GHND, size);
        if (size) std::memcpy(GlobalLock(copy), GlobalLock(source), size);
        GlobalUnlock(copy);
        GlobalUnlock(source);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = copy;
        // A null pUnkForRelease leaves the copy to the receiver, whose ReleaseStgMedium call frees
        // it.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_FAIL; }
    HRESULT QueryGetData(FORMATETC*) override { return E_FAIL; }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_FAIL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_FAIL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_FAIL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_FAIL; }
    HRESULT DUnadvise(DWORD) override { return E_FAIL; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_FAIL; }

    int requests = 0;

private:
    HGLOBAL files_ = nullptr;
    HGLOBAL text_ = nullptr;
};

}  // namespace velum_test
