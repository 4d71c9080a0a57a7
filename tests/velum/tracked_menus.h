// The entries of the last menu popped up on the scripted window layer: titles,
// "-" for a separator, " (disabled)" appended to grayed entries.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "win32/menu.h"

namespace velum_test {

inline std::vector<std::string> lastMenuTitles() {
    std::vector<std::string> out;
    const auto menus = qor_platform::trackedMenus();
    if (menus.empty()) return out;
    for (const auto& item : menus.back().items) {
        if (item.flags & MF_SEPARATOR) {
            out.push_back("-");
            continue;
        }
        std::string title(item.text.begin(), item.text.end());
        if (item.flags & MF_GRAYED) title += " (disabled)";
        out.push_back(title);
    }
    return out;
}

}  // namespace velum_test
