#pragma once
// The "+"/"-" rows of the page's panels, as the parameter table describes
// them: for each row its key, the ids of its "-" button, value text and "+"
// button, and its labels (the second for a "Fermi-Pasta-Ulam" focus CA). The
// page builds these rows from this list alone, so a parameter added to the
// table and to a panel's rows appears in the page with no change to it.
//
// JSON: {"cas":[{"key":..,"minus":..,"text":..,"plus":..,"label":..,
// "chain_label":..},...], "breeding":[...]} with the CAs panel's rows top to
// bottom and the Breeding panel's by key.

#include <string>

namespace tivra::web {

std::string ParameterRowsJson();

}  // namespace tivra::web
