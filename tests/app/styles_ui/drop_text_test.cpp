/*
 * Checks the drop hint's wording: styles are counted by extension in any letter case, and the
 * photos part is left out when styles alone are dropped.
 */
#include "app/styles_ui/drop_text.hpp"

#include <gtest/gtest.h>

#include "i18n/i18n.hpp"

namespace app::styles_ui {
namespace {

TEST(DropText, CountsTheStyleFiles) {
    i18n::set_language(i18n::Lang::English);
    using Paths = std::vector<std::filesystem::path>;
    EXPECT_EQ(drop_text({}), "Drop to add the photos");
    EXPECT_EQ(drop_text(Paths{"a.jpg"}), "Drop to add the photos");
    EXPECT_EQ(drop_text(Paths{"a.jpg", "b.jpg", "x.kvstyle"}), "Drop to import 1 style and add the photos");
    EXPECT_EQ(drop_text(Paths{"x.kvstyle", "y.KVSTYLE"}), "Drop to import 2 styles");
    i18n::set_language(i18n::Lang::Spanish);
    EXPECT_EQ(drop_text(Paths{"x.kvstyle"}), "Suelta para importar 1 estilo");
    // The language is set for the whole process, so English is put back for later tests.
    i18n::set_language(i18n::Lang::English);
}

}  // namespace
}  // namespace app::styles_ui
