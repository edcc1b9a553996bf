/*
 * Picks the drop message by counting style files against all paths: two style files among three
 * paths give the import-and-add text with n = 2, and no paths at all give the add text.
 */
#include "app/styles_ui/drop_text.hpp"

#include <algorithm>

#include "i18n/i18n.hpp"
#include "style/style.hpp"

namespace app::styles_ui {

std::string drop_text(const std::vector<std::filesystem::path>& paths) {
    auto styles = std::count_if(paths.begin(), paths.end(), [](const auto& p) { return style::is_style_file(p); });
    if (paths.empty() || styles == 0) return std::string(i18n::text("styles.drop.add"));
    std::string_view key = std::size_t(styles) == paths.size() ? "styles.drop.import" : "styles.drop.import_and_add";
    return i18n::fill(i18n::plural_key(key, styles), {{"n", styles}});
}

}  // namespace app::styles_ui
