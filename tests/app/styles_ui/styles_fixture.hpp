#pragma once
// A window state with three photos and a style library in a folder of its
// own, for the styles list's tests.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/fake_platform.hpp"
#include "app/shell/state.hpp"
#include "film/params.hpp"
#include "i18n/i18n.hpp"
#include "style/library.hpp"
#include "support/sandbox.hpp"

namespace styles_testing {

namespace fs = std::filesystem;
using app::session::PhotoId;
using film::params::FilmParams;
using film::stock::Stock;
using style::Group;

// A look with one tell-tale grain amount.
inline FilmParams look(Stock stock, float amount = 50.0f) {
    FilmParams p = FilmParams::defaults_for(stock);
    p.amount = amount;
    return p;
}

struct StylesFixture {
    explicit StylesFixture(const std::string& name) : dir(testing_support::fresh_dir(name)) {
        i18n::set_language(i18n::Lang::English);
        app.session.add_all(std::vector<fs::path>{"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"});
        ids = app.session.visible_ids();
        app.styles.library = style::library::Library::open(dir);
    }
    // Saves a style of those groups of `settings` and answers its file.
    fs::path save(const std::string& name, const FilmParams& settings, std::vector<Group> groups) {
        auto saved = app.styles.library.save(style::Style::capture(settings, name, groups), false);
        EXPECT_TRUE(saved) << saved.error().message();
        return saved ? saved->path : fs::path();
    }
    void select(std::vector<PhotoId> chosen) {
        app.session.selected = std::set<PhotoId>(chosen.begin(), chosen.end());
        app.session.primary_id = chosen.empty() ? std::nullopt : std::optional<PhotoId>(chosen.front());
        app.session.anchor = app.session.primary_id;
    }
    app::session::Photo& photo(PhotoId id) { return *app.session.photo_mut(id); }
    // The photo wears the style: its settings as the style makes them, its link set.
    void wear(PhotoId id, const fs::path& style, const FilmParams& base) {
        const style::library::Entry* entry = app.styles.library.get(style::library::StyleId{style});
        ASSERT_NE(entry, nullptr) << style;
        photo(id).params = entry->style.apply(base);
        photo(id).style = style;
    }
    std::vector<std::string> names() const { return app.styles.library.names(); }

    fs::path dir;
    app::State app;
    testing_support::FakePlatform platform;
    std::vector<PhotoId> ids;
};

}  // namespace styles_testing
