// Credits of the system page: the version line and four credit lines.
#pragma once
#include <string>

#include "velum/CView.h"

namespace Velum {

class CCreditsView : public CView {
public:
    static const char* const kVersion;  // "1.0.9"
    static const char* const kCreditLines[4];

    // The version line reads "Version: <plug-in name> - <version> 64bit <host format>".
    CCreditsView(const CRect& rect, const char* pluginName);

    void draw(CDrawContext* context) override;

    const CRect& getLineRect(int index) const { return lines_[index]; }
    const std::string& getVersionText() const { return versionText_; }

private:
    CRect lines_[5];
    std::string pluginName_;
    std::string versionText_;  // formatted at the first draw
};

}  // namespace Velum
