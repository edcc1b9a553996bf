#pragma once
// The Export tab's hover texts: a tooltip wrapped as the kit's help tips are.
#include <string_view>

namespace app::export_tab {

// Shows `tip` by the pointer this frame (call while the item is hovered).
void tooltip(std::string_view tip);

}  // namespace app::export_tab
