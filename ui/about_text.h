#pragma once
// What the About box says and shows, in every front end: its caption, the
// title, version, description and credit lines, and its picture, a small
// cellular automaton grown from one cell.

#include <cstdint>
#include <vector>

namespace tivra {

inline constexpr char kAboutCaption[] = "About TIVRA!";
inline constexpr char kAboutTitleLine[] = "TIVRA!  Cellular Automata for Power Grid Simulation";
inline constexpr char kVersionLine[] = "Version 1.0, released December 2026";
inline constexpr char kAboutLine[] =
    "A laboratory for one-dimensional cellular automata: digital rule tables tuned by lambda, "
    "reversible rules and analog wave, heat and oscillator chains, with a genetic search over "
    "the rules.";
inline constexpr char kCreditLine[] = "Made by the TIVRA developers.";

// A side x side picture (0xAARRGGBB, row by row) of elementary rule 30 grown
// from one cell, in cells of `cell` pixels, each live cell coloured by its
// neighbourhood from the 16-colour palette, on black.
std::vector<uint32_t> AboutPicture(int side, int cell);

}  // namespace tivra
