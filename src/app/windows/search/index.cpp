#include "app/windows/search/index.hpp"

#include "i18n/i18n.hpp"

namespace app::omnibox::index {

std::string_view title(Group group) {
    switch (group) {
        case Group::Recent: return i18n::text("omnibox.recent");
        case Group::Films: return i18n::text("omnibox.films");
        case Group::Styles: return i18n::text("omnibox.styles");
        case Group::Controls: return i18n::text("omnibox.controls");
        case Group::Options: return i18n::text("omnibox.options");
        case Group::Commands: return i18n::text("omnibox.commands");
    }
    return {};
}

}  // namespace app::omnibox::index
