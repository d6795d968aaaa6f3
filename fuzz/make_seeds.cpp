// Writes the fuzzers' generated seeds: one CA record of every type (digital
// ones at several sizes) and experiments of 1, 9, 16 and 36 CAs of mixed
// types. Row blocks are cut to a few cells, as a record may hold fewer cells
// than a row, so that even the 36-CA experiment stays within the fuzzers'
// maximum length.
//
// usage: make_seeds CA_FOLDER EXPERIMENT_FOLDER

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/ca_file.h"
#include "engine/calist.h"
#include "engine/experiment_file.h"
#include "engine/random.h"
#include "tests/support/ca_peer.h"
#include "tests/support/calist_peer.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_random.h"

namespace {

constexpr int kCells = 24;

// Every row block ("The source_row with N values follows:") shortened to its
// first kCells values.
std::string ShortRows(const std::string& text) {
  std::string out;
  size_t at = 0;
  const std::string head = "values follows:";
  for (;;) {
    // Row blocks only ("The source_row with ..."), not the colour table.
    size_t row = text.find("_row with ", at);
    if (row == std::string::npos) break;
    size_t with = row + 4;
    size_t block = text.find(head, with);
    out.append(text, at, with - at);
    out += " with " + std::to_string(kCells) + " " + head;
    size_t p = block + head.size();
    bool analog = text.compare(with - 15, 15, "wave_source_row") == 0;
    int commas = analog ? 2 * kCells : kCells;
    size_t q = p;
    for (int c = 0; c < commas; ++c) q = text.find(',', q) + 1;
    out.append(text, p, q - p);
    // Skip the rest of the block: every following line of numbers.
    size_t next = q;
    for (;;) {
      size_t line = text.find("\r\n", next);
      if (line == std::string::npos) {
        next = text.size();
        break;
      }
      size_t end = text.find("\r\n", line + 2);
      if (end == std::string::npos) end = text.size();
      bool numbers = end > line + 2;
      for (size_t i = line + 2; i < end; ++i) {
        numbers = numbers && std::string_view("0123456789.,-+e").find(text[i]) != std::string::npos;
      }
      if (!numbers) {
        next = line;
        break;
      }
      next = end;
    }
    at = next;
  }
  out.append(text, at, std::string::npos);
  return out;
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_seeds CA_FOLDER EXPERIMENT_FOLDER\n");
    return 2;
  }
  const std::string ca_dir = argv[1];
  const std::string experiment_dir = argv[2];
  tivra::rseed(tivra::testing::Rng(), 2718);
  tivra::testing::FakeHost host;
  tivra::CAlist population(&host, tivra::kMaxCAs, tivra::testing::Rng());
  population.Locate(640, 480);

  struct Size {
    int radius, states;
  };
  const Size digital_sizes[] = {{1, 2}, {2, 4}, {1, 16}, {6, 2}};
  tivra::CA& ca = *population.GetCA(0);
  for (int type = tivra::kStandard; type <= tivra::kFermiPastaUlam; ++type) {
    int variants = tivra::IsDigital(type) ? 4 : 1;
    for (int v = 0; v < variants; ++v) {
      ca.Settype(type);
      if (tivra::IsDigital(type)) {
        ca.Changeradiusandstates(digital_sizes[v].radius, digital_sizes[v].states);
      }
      tivra::testing::CAPeer::Generatorflag(ca) = static_cast<uint8_t>(v % 2);
      std::string text;
      tivra::AppendCARecord(text, ca);
      Write(ca_dir + "/type" + std::to_string(type) + "_" + std::to_string(v) + ".CA",
            ShortRows(text));
    }
  }

  for (int count : {1, 9, 16, 36}) {
    tivra::testing::CAlistPeer::Count(population) = static_cast<int16_t>(count);
    int edge = 1;
    while (edge * edge < count) ++edge;
    tivra::testing::CAlistPeer::Countperedge(population) = static_cast<int16_t>(edge);
    for (int i = 0; i < count; ++i) {
      tivra::CA& c = *population.GetCA(i);
      int type = tivra::kStandard + i % 10;
      c.Settype(type);
      if (tivra::IsDigital(type)) {
        const Size& s = digital_sizes[(i / 10) % 4];
        c.Changeradiusandstates(s.radius, s.states);
      }
    }
    population.Setbreedflag(static_cast<uint8_t>(count > 9));
    Write(experiment_dir + "/experiment" + std::to_string(count) + ".CAS",
          ShortRows(tivra::ExperimentText(population)));
  }
  return 0;
}
