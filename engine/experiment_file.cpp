#include "engine/experiment_file.h"

#include <cmath>
#include <vector>

#include "engine/ca_file.h"
#include "engine/file_io.h"

namespace tivra {

namespace {

constexpr const char* kBreak = "\r\n";

void AppendLine(std::string& out, const char* label, int64_t value) {
  out += kBreak;
  out += label;
  out += std::to_string(value);
}

// The population's own settings, as read, before they are installed.
struct Trailer {
  float mutation_strength = 0.1f;
  int16_t per_edge = 3;
  uint8_t mutateflag = 0, breedflag = 0;
  uint16_t breedcycle = 600;
  int16_t breedcycle_count = 0;
  uint8_t evolveflag = 0;
  int16_t viewmode = kScrollUp;
  int16_t showvelocity = 0;
  uint8_t graphflag = 0, wireflag = 0, scrollflag = 0, stripekillflag = 0, stripeseedflag = 0;
};

uint8_t ReadFlagLine(TextCursor& in, int words, const char* what) {
  in.SkipChar();
  in.SkipWords(words, what);
  return static_cast<uint8_t>(in.ReadInt(what, 0, 0xFFFFFFFF) & 0xFF);
}

int64_t ReadIntLine(TextCursor& in, int words, const char* what, int64_t lo, int64_t hi) {
  in.SkipChar();
  in.SkipWords(words, what);
  return in.ReadInt(what, lo, hi);
}

Trailer ReadTrailer(TextCursor& in) {
  Trailer t;
  in.SkipChar();
  in.SkipWords(3, "the mutation strength");
  t.mutation_strength = in.ReadFloat("the mutation strength");
  t.per_edge = static_cast<int16_t>(ReadIntLine(in, 5, "the CA count per edge", -32768, 32767));
  t.mutateflag = ReadFlagLine(in, 3, "the mutate flag");
  t.breedflag = ReadFlagLine(in, 3, "the breed flag");
  t.breedcycle = static_cast<uint16_t>(ReadIntLine(in, 3, "the breed cycle", 0, 65535));
  t.breedcycle_count =
      static_cast<int16_t>(ReadIntLine(in, 4, "the breed cycle count", -32768, 32767));
  t.evolveflag = ReadFlagLine(in, 3, "the evolve flag");
  t.viewmode = static_cast<int16_t>(ReadIntLine(in, 3, "the view mode", kCycleDown, kGraphView));
  t.showvelocity = static_cast<int16_t>(ReadIntLine(in, 3, "the show velocity", -32768, 32767));
  t.graphflag = ReadFlagLine(in, 3, "the graph flag");
  t.wireflag = ReadFlagLine(in, 3, "the wire flag");
  t.scrollflag = ReadFlagLine(in, 3, "the scroll flag");
  t.stripekillflag = ReadFlagLine(in, 3, "the stripekill flag");
  t.stripeseedflag = ReadFlagLine(in, 4, "the stripe seed flag");
  return t;
}

std::string Where(const FileFormatError& e, int ca_index, int ca_count) {
  std::string where = "\nLine " + std::to_string(e.line());
  if (ca_index >= 0) {
    where +=
        ", in the record of CA " + std::to_string(ca_index + 1) + " of " + std::to_string(ca_count);
  }
  return e.what() + where + ".";
}

bool OnlyBlanks(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f') return false;
  }
  return true;
}

// The first word of a file tells the two kinds apart: a CA record opens with
// "1D", an experiment with "Number".
bool StartsWithWord(std::string_view text, std::string_view word) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' ||
                              text[at] == '\n' || text[at] == '\v' || text[at] == '\f')) {
    ++at;
  }
  return text.substr(at, word.size()) == word;
}

constexpr const char* kCAFileWords = "1D CA file format";
constexpr const char* kExperimentWords = "Number of CAs is";

void ShowReplaced(WindowHost* host, const std::string& list) {
  if (!host || list.empty()) return;
  host->MessageBox(
      "These values of the file were replaced by legal ones (older versions wrote small "
      "values as 0.00):\n" +
          list,
      "File Problems!", MsgButtons::Ok, MsgIcon::Information);
}

void AfterLoad(CAlist& p) {
  if (p.breedflag) {
    p.Resetscores();
    p.breedcycle_count = 0;
  }
}

}  // namespace

std::string ExperimentText(CAlist& p) {
  std::string out;
  AppendLine(out, "Number of CAs is ", p.count);
  for (int i = 0; i < p.count; ++i) AppendCARecord(out, *p.list[i]);
  out += kBreak;
  out += "Mutation strength is ";
  out += FormatFloat(p.mutation_strength);
  AppendLine(out, "CA count per edge is ", p.CA_count_per_edge);
  AppendLine(out, "Mutate flag is ", p.mutateflag);
  AppendLine(out, "Breed flag is ", p.breedflag);
  AppendLine(out, "Breed cycle is ", p.breedcycle);
  AppendLine(out, "Bread cycle count is ", p.breedcycle_count);
  AppendLine(out, "Evolve flag is ", p.evolveflag);
  AppendLine(out, "View mode is ", p.viewmode);
  AppendLine(out, "Show velocity is ", p.showvelocity);
  AppendLine(out, "Graph flag is ", p.graphflag);
  AppendLine(out, "Wire flag is ", p.wireflag);
  AppendLine(out, "Scroll flag is ", p.scrollflag);
  AppendLine(out, "Stripekill flag is ", p.stripekillflag);
  AppendLine(out, "Stripe seed flag is ", p.stripeseedflag);
  return out;
}

bool LoadExperimentText(CAlist& p, std::string_view text) {
  if (OnlyBlanks(text)) {
    ShowFileProblem(p.hwnd, "The file is empty.");
    return false;
  }
  if (StartsWithWord(text, kCAFileWords)) {
    ShowFileProblem(p.hwnd, "This is a file of a single CA (.CA), not an experiment file (.CAS).");
    return false;
  }
  TextCursor in(text);
  std::vector<CARecord> records;
  Trailer t;
  int count = 0;
  int current = -1;
  try {
    in.SkipChar();
    in.SkipWords(4, "the number of CAs");
    count = static_cast<int>(in.ReadInt("the number of CAs", 1, std::min(kMaxCAs, p.built)));
    records.reserve(static_cast<size_t>(count));
    for (current = 0; current < count; ++current) records.push_back(ParseCARecord(in));
    current = -1;
    t = ReadTrailer(in);
  } catch (const FileFormatError& e) {
    ShowFileProblem(p.hwnd, Where(e, current, count));
    return false;
  }

  std::string replaced;
  p.count = static_cast<int16_t>(count);
  for (int i = 0; i < count; ++i) {
    InstallCARecord(records[static_cast<size_t>(i)], *p.list[i]);
    const std::string& r = records[static_cast<size_t>(i)].replaced;
    if (!r.empty()) replaced += "CA " + std::to_string(i + 1) + ": " + r + "\n";
  }

  // The system keeps the mutation strength within 0.001 to 0.9; older files
  // wrote 0.001 as "0.00".
  float s = t.mutation_strength;
  if (s < 0.001) s = 0.001f;
  if (s > 0.9) s = 0.9f;
  if (s != t.mutation_strength) replaced += "mutation strength: " + FormatFloat(s) + "\n";
  p.mutation_strength = s;

  // The grid must have room for every shown CA.
  int n = t.per_edge;
  if (n < 1 || n > 6 || n * n < count) {
    n = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    replaced += "CA count per edge: " + std::to_string(n) + "\n";
  }
  p.CA_count_per_edge = static_cast<int16_t>(n);

  p.mutateflag = t.mutateflag;
  p.breedflag = t.breedflag;
  p.breedcycle = t.breedcycle;
  p.breedcycle_count = t.breedcycle_count;
  p.evolveflag = t.evolveflag;
  p.viewmode = t.viewmode;
  p.showvelocity = t.showvelocity;
  p.graphflag = t.graphflag;
  p.wireflag = t.wireflag;
  p.scrollflag = t.scrollflag;
  p.stripekillflag = t.stripekillflag;
  p.stripeseedflag = t.stripeseedflag;

  // The focus must stay one of the shown CAs.
  bool shown = false;
  for (int i = 0; i < count; ++i) shown = shown || p.focus == p.list[i].get();
  if (!shown) p.focus = p.list[0].get();

  AfterLoad(p);
  if (p.hwnd) p.hwnd->Relayout();
  if (!replaced.empty()) replaced.pop_back();
  ShowReplaced(p.hwnd, replaced);
  return true;
}

bool LoadCAText(CAlist& p, std::string_view text, CA* target) {
  if (OnlyBlanks(text)) {
    ShowFileProblem(p.hwnd, "The file is empty.");
    return false;
  }
  if (StartsWithWord(text, kExperimentWords)) {
    ShowFileProblem(p.hwnd, "This is an experiment file (.CAS), not a file of a single CA (.CA).");
    return false;
  }
  TextCursor in(text);
  CARecord record;
  try {
    record = ParseCARecord(in);
  } catch (const FileFormatError& e) {
    ShowFileProblem(p.hwnd, Where(e, -1, 0));
    return false;
  }
  InstallCARecord(record, *target);
  AfterLoad(p);
  ShowReplaced(p.hwnd, record.replaced);
  return true;
}

namespace {

bool ReadForLoad(WindowHost* host, const std::string& filename, std::string& text) {
  std::string problem;
  if (ReadWholeFile(filename, text, problem)) return true;
  ShowFileProblem(host, problem);
  return false;
}

}  // namespace

void CAlist::Saveindividual(const std::string& filename, CA* target) {
  if (!target) return;
  SaveTextFile(hwnd, filename, [target] {
    std::string text;
    AppendCARecord(text, *target);
    return text;
  });
}

void CAlist::Loadindividual(const std::string& filename, CA* target) {
  std::string text;
  if (!target || !ReadForLoad(hwnd, filename, text)) return;
  LoadCAText(*this, text, target);
}

void CAlist::Saveall(const std::string& filename) {
  SaveTextFile(hwnd, filename, [this] { return ExperimentText(*this); });
}

void CAlist::Loadall(const std::string& filename) {
  std::string text;
  if (!ReadForLoad(hwnd, filename, text)) return;
  LoadExperimentText(*this, text);
}

}  // namespace tivra
