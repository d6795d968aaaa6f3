#pragma once
// The search of the stripe test, apart from how its rows are stored: the
// newest row is a stripe when it is uniform inside its neighbourhood margin,
// or equals an older row of the ring shifted by at most `radius` cells for
// each row of age, around the ring. `uniform()` tests the newest row;
// `matches(j, k)` compares it with ring row j read k cells further right.

namespace tivra {

template <class Uniform, class Matches>
bool FindStripe(int source_index, int n, int radius, Uniform uniform, Matches matches) {
  if (uniform()) return true;
  if (n <= 0) return false;
  for (int j = source_index - 1; j >= 0; --j) {
    const int age = source_index - j;
    int lightcone = radius * age;
    // Shifts beyond the ring's width repeat ones already compared.
    if (lightcone > n - 1) lightcone = n - 1;
    for (int k = -lightcone; k <= lightcone; ++k) {
      if (matches(j, k)) return true;
    }
  }
  return false;
}

}  // namespace tivra
