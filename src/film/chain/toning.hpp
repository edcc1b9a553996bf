#pragma once
// Toning baths of a black-and-white print: how one bath converts the print's silver.
#include "film/params.hpp"

namespace film::chain::toning {

struct Mix {
    double silver = 1;          // untoned silver
    double sepia = 0;           // sepia-toned fraction
    double selenium = 0;        // selenium-toned fraction
    double gold = 0;            // gold-toned fraction
    double gold_over_sepia = 0; // gold over sepia
    double iron_blue = 0;       // iron-blue-toned fraction
    double density_change = 0;  // density added by the baths

    // Applies one bath of strength 0..1 at a point of print density `density`.
    void bath(params::Toning toning, double strength, double density);
};

}  // namespace film::chain::toning
