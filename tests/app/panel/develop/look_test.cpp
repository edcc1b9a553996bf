/*
 * Checks what the develop panel derives from the selected photos before it draws. The helper over
 * builds an Edit from the photos and a set of user defaults, and look_of condenses it into a Look
 * with reference values and folding. open_request then answers for one section: true opens it,
 * false folds it, and an empty optional leaves it as it is.
 */
#include "app/panel/develop/look.hpp"

#include <gtest/gtest.h>

namespace {

using app::mixed::Edit;
using app::panel::Look;
using app::panel::look_of;
using app::panel::open_request;
using film::params::FilmParams;
using film::stock::Stock;

// The ISO value 60 differs from the 40 the tests expect of the stocks, so a result shows which
// source it came from.
app::preferences::Defaults user_defaults() {
    app::preferences::Defaults d;
    d.values.grain_color = 70;
    d.values.iso = 60;
    return d;
}

Edit over(std::vector<FilmParams> photos, bool same_iso) {
    Edit e = Edit::over(std::move(photos), FilmParams::defaults_for(Stock::None));
    app::preferences::Defaults d = user_defaults();
    // The flag has to be on the defaults before the edit takes them. look_of gets the same flag as
    // an argument of its own, and the tests keep the two equal.
    d.same_iso = same_iso;
    e.use_defaults(d);
    return e;
}

TEST(Look, ReferenceOfTwoStocksMeetsAtIso400AndTheUsersGrainColour) {
    const std::vector<FilmParams> two = {FilmParams::defaults_for(Stock::Ektar100),
                                         FilmParams::defaults_for(Stock::Gold200)};
    const Look off = look_of(over(two, false), false, {}, false);
    EXPECT_EQ(off.reference.iso, 40.0f);
    EXPECT_EQ(off.reference.grain_color, 70.0f);
    EXPECT_EQ(off.reference.stock, Stock::Ektar100);
    const Look on = look_of(over(two, true), true, {}, false);
    EXPECT_EQ(on.reference.iso, 60.0f) << "the first stock's starting ISO, the user's with same ISO";
}

TEST(Look, ReferenceOfOneStockIsItsStartingIsoAndGrainColour) {
    const std::vector<FilmParams> one = {FilmParams::defaults_for(Stock::TriX400),
                                         FilmParams::defaults_for(Stock::TriX400)};
    for (bool same_iso : {false, true}) {
        const Look look = look_of(over(one, same_iso), same_iso, {}, false);
        EXPECT_EQ(look.reference.iso, same_iso ? 60.0f : 40.0f);
        EXPECT_EQ(look.reference.grain_color, 0.0f) << "black-and-white keeps its own";
    }
}

TEST(Look, OpenRequests) {
    // The last argument asks for all sections to be folded, which fold_all holds as false, the
    // value open_request hands on. A focused key outranks it, but just for its own section:
    // softness is a grain row.
    const Look folded = look_of(over({FilmParams::defaults_for(Stock::Portra400)}, false), false, {"grain"}, true);
    EXPECT_EQ(folded.fold_all, false);
    EXPECT_EQ(open_request("grain", folded, "softness"), true) << "a focus request opens its section even folded";
    EXPECT_EQ(open_request("film", folded, "softness"), false);
    EXPECT_EQ(open_request("print", folded, "export_quality"), false) << "a key of no develop row opens nothing";

    const Look some = look_of(over({FilmParams::defaults_for(Stock::Portra400)}, false), false, {"negative"}, false);
    EXPECT_EQ(some.fold_all, std::nullopt);
    EXPECT_EQ(open_request("negative", some, std::nullopt), false);
    EXPECT_EQ(open_request("negative", some, "push"), true);
    EXPECT_EQ(open_request("film", some, std::nullopt), std::nullopt);
    EXPECT_EQ(open_request("print", some, "print_ev"), true);
}

}  // namespace
