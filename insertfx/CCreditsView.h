// Credits of the system page: the version line and four credit lines.
#pragma once
#include <string>

#include "velum/CView.h"

namespace Velum {

class CCreditsView : public CView {
public:
    // The module's version line: a format taking the version and the host format name,
    // e.g. "Version: QOR Glaciate - %s 64bit %s". Set once by the module.
    static void setVersionFormat(const char* format);
    static const char* const kVersion;  // "1.0.9"
    static const char* const kCreditLines[4];

    explicit CCreditsView(const CRect& rect);

    void draw(CDrawContext* context) override;

    const CRect& getLineRect(int index) const { return lines_[index]; }
    const std::string& getVersionText() const { return versionText_; }

private:
    CRect lines_[5];
    std::string versionText_;  // formatted at the first draw
};

}  // namespace Velum
