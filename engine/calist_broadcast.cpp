// Settings applied to every shown CA: each member calls the CA operation of
// the same name on list[0] .. list[count-1], in index order, so operations
// that draw random numbers consume them CA after CA. Hidden CAs keep their
// settings.
#include "engine/calist.h"

namespace tivra {

namespace {

// Applies op to each CA below Count(), through the public getters because a free function has no
// access to the record. The zoom plays no part: with nine CAs shown and one zoomed, all nine are
// changed, including the eight out of sight.
template <typename Op>
void ForShown(CAlist& population, Op op) {
  // The dereference needs a built record at each index below count; the constructor and
  // Changecount keep count within built. Count() is read again on every pass, so an op that
  // changed it would move the end of the loop.
  for (int i = 0; i < population.Count(); ++i) op(*population.GetCA(i));
}

}  // namespace

void CAlist::Setentropy(int onoff) {
  ForShown(*this, [&](CA& ca) { ca.Setentropyflag(onoff); });
}
void CAlist::Setwrapflag(int onoff) {
  ForShown(*this, [&](CA& ca) { ca.Setwrapflag(onoff); });
}
void CAlist::Setgeneratorflag(int onoff) {
  ForShown(*this, [&](CA& ca) { ca.Setgeneratorflag(onoff); });
}
// CAs hidden at this moment miss the change. When Changecount later reveals them, it gives them
// the focus's type, radius and states.
void CAlist::Changeradiusandstates(int iradius, int istates) {
  ForShown(*this, [&](CA& ca) { ca.Changeradiusandstates(iradius, istates); });
}
void CAlist::Symmetrize() {
  ForShown(*this, [](CA& ca) { ca.Symmetrize(); });
}
void CAlist::Reverse() {
  ForShown(*this, [](CA& ca) { ca.Reverse(); });
}
void CAlist::Lambdalookup() {
  ForShown(*this, [](CA& ca) { ca.Lambdalookup(); });
}
void CAlist::Changelambda(float newlambda) {
  ForShown(*this, [&](CA& ca) { ca.Changelambda(newlambda); });
}
// Unlike Seed(), which reseeds only the focus while zoomed, this reaches the whole shown
// population.
void CAlist::Oneseed() {
  ForShown(*this, [](CA& ca) { ca.Oneseed(); });
}
void CAlist::Zeroseed() {
  ForShown(*this, [](CA& ca) { ca.Zeroseed(); });
}
void CAlist::Sineseed() {
  ForShown(*this, [](CA& ca) { ca.Sineseed(); });
}
void CAlist::Setcolortable() {
  ForShown(*this, [](CA& ca) { ca.Setcolortable(); });
}
void CAlist::Setshowmode(int newmode) {
  ForShown(*this, [&](CA& ca) { ca.Setshowmode(newmode); });
}
void CAlist::Changeentropy(double newentropy) {
  ForShown(*this, [&](CA& ca) { ca.Changeentropy(newentropy); });
}
// Passes updown on as it came; no value is read or limited at this level.
void CAlist::Setfailstripe(int updown) {
  ForShown(*this, [&](CA& ca) { ca.Setfailstripe(updown); });
}
void CAlist::Setentropybonus(int updown) {
  ForShown(*this, [&](CA& ca) { ca.Setentropybonus(updown); });
}
void CAlist::Change_time_step(int updown) {
  ForShown(*this, [&](CA& ca) { ca.Change_time_step(updown); });
}
void CAlist::Change_space_step(int updown) {
  ForShown(*this, [&](CA& ca) { ca.Change_space_step(updown); });
}
void CAlist::Change_band_count(int updown) {
  ForShown(*this, [&](CA& ca) { ca.Change_band_count(updown); });
}
void CAlist::Change_max_intensity(int updown) {
  ForShown(*this, [&](CA& ca) { ca.Change_max_intensity(updown); });
}
void CAlist::Change_max_velocity(int updown) {
  ForShown(*this, [&](CA& ca) { ca.Change_max_velocity(updown); });
}
void CAlist::Change_heat_inc(int updown) {
  ForShown(*this, [&](CA& ca) { ca.Change_heat_inc(updown); });
}
void CAlist::Change_spring(int updown) {
  ForShown(*this, [&](CA& ca) { ca.Change_spring(updown); });
}
void CAlist::Change_friction(int updown) {
  ForShown(*this, [&](CA& ca) { ca.Change_friction(updown); });
}
void CAlist::Change_driver_amp(int updown) {
  ForShown(*this, [&](CA& ca) { ca.Change_driver_amp(updown); });
}
void CAlist::Change_driver_freq(int updown) {
  ForShown(*this, [&](CA& ca) { ca.Change_driver_freq(updown); });
}
void CAlist::Change_mass(int updown) {
  ForShown(*this, [&](CA& ca) { ca.Change_mass(updown); });
}

// Needs a non-null target, which may be a hidden CA. The window is left as it is; SetAllType does
// its own clearing.
void CAlist::SetCAType(CA* target, uint8_t newtype) { target->Settype(newtype); }

// Clears the window once, after the last CA has its new type, rather than once per CA.
void CAlist::SetAllType(uint8_t newtype) {
  for (int i = 0; i < count; ++i) SetCAType(list[i].get(), newtype);
  // The retyped CAs start drawing on a blank picture.
  host->Clear();
}

}  // namespace tivra
