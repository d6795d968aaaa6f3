#include "cli/options.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QStringList>

namespace tivra::cli {

const char* const kUsage =
    "usage: tivra-run [options]\n"
    "  --seed N               seed the random source with N instead of from the clock: 1 to 65535 "
    "(classic), 1 to 9223372036854775807 (philox)\n"
    "  --rng classic|philox   the random source (default classic). classic is the one every run "
    "made with --seed N\n"
    "                         has used, so those runs stay exact, but the streams of different "
    "seeds merge after a\n"
    "                         while; philox gives every seed a stream of its own. The runner, the "
    "window and the page\n"
    "                         default to classic (exact old runs); sweeps and the Python module to "
    "philox\n"
    "                         (independent replicates)\n"
    "  --size WxH             client area in pixels (default 640x480)\n"
    "  --experiment FILE      load an experiment file (.CAS) after start-up\n"
    "  --load FILE            load a single CA file (.CA) into the focus CA\n"
    "  --zoom                 zoom the focus CA to the whole client area (then lay out again)\n"
    "  --ticks N              run N ticks of the population (default 0)\n"
    "  --rows FILE            after every tick append one line: the focus CA's newest row, its "
    "first horz_count cell values as decimal integers separated by commas\n"
    "  --state FILE           at the end write JSON\n"
    "  --png FILE             at the end write the window picture as PNG\n"
    "  --save FILE            at the end save the focus CA as a .CA file\n"
    "  --save-experiment FILE at the end save the experiment as a .CAS file\n"
    "  --set KEY=VALUE        after start-up, --experiment, --load and --zoom, in command-line "
    "order (may be given more than once):\n"
    "                         set a key of the --state JSON through the operation the window uses; "
    "i:KEY=VALUE for CA i alone\n"
    "  --rule N               the focus CA becomes a Standard CA of radius 1 and 2 states with "
    "Wolfram code N (0 to 255)\n"
    "  --start center         the focus CA's newest row becomes a single 1 in cell horz_count/2 "
    "(after --set and --rule)\n"
    "  --stats FILE           write CSV: one line each time a shown CA closes an entropy window\n"
    "  --jobs N               threads (default: the processors this process may use); outputs are "
    "the same for every N\n"
    "  --width N              run the focus CA alone with N cells (64 to 1048576): count 1, "
    "zoomed, the client area N + 2 wide\n"
    "                         and as high as --size says; no --png or --movie above 16382\n"
    "  --movie FILE           record the window picture: .mp4 (H.264), .webm (VP9), .gif\n"
    "  --movie-every N        ticks per movie frame, 1 to 1000000 (default 3)\n"
    "  --movie-fps F          movie frames per second, 1 to 100 (default 30)\n"
    "  --overwrite            answer Yes to \"Do you want to overwrite the existing file?\" "
    "(default: No)\n"
    "  --help, --version\n";

namespace {

// A whole decimal number without sign, within [lo, hi].
std::optional<long long> WholeNumber(const QString& text, long long lo, long long hi) {
  static const QRegularExpression digits("^[0-9]{1,18}$");
  if (!digits.match(text).hasMatch()) return std::nullopt;
  bool ok = false;
  long long v = text.toLongLong(&ok);
  if (!ok || v < lo || v > hi) return std::nullopt;
  return v;
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption seed("seed", "", "N");
  const QCommandLineOption rng("rng", "", "KIND");
  const QCommandLineOption size("size", "", "WxH");
  const QCommandLineOption experiment("experiment", "", "FILE");
  const QCommandLineOption load("load", "", "FILE");
  const QCommandLineOption zoom("zoom");
  const QCommandLineOption ticks("ticks", "", "N");
  const QCommandLineOption rows("rows", "", "FILE");
  const QCommandLineOption state("state", "", "FILE");
  const QCommandLineOption png("png", "", "FILE");
  const QCommandLineOption save("save", "", "FILE");
  const QCommandLineOption save_experiment("save-experiment", "", "FILE");
  const QCommandLineOption movie("movie", "", "FILE");
  const QCommandLineOption movie_every("movie-every", "", "N");
  const QCommandLineOption movie_fps("movie-fps", "", "F");
  const QCommandLineOption overwrite("overwrite");
  const QCommandLineOption set("set", "", "KEY=VALUE");
  const QCommandLineOption rule("rule", "", "N");
  const QCommandLineOption start("start", "", "center");
  const QCommandLineOption stats("stats", "", "FILE");
  const QCommandLineOption jobs("jobs", "", "N");
  const QCommandLineOption width("width", "", "N");
  const QCommandLineOption help("help");
  const QCommandLineOption version("version");
  parser.addOptions({seed,
                     size,
                     experiment,
                     load,
                     zoom,
                     ticks,
                     rows,
                     state,
                     png,
                     save,
                     save_experiment,
                     movie,
                     movie_every,
                     movie_fps,
                     overwrite,
                     help,
                     version,
                     set,
                     rule,
                     start,
                     stats,
                     jobs,
                     width,
                     rng});

  QStringList list{"tivra-run"};
  for (const std::string& a : args) list << QString::fromLocal8Bit(a.c_str());

  ParseResult result;
  Options& o = result.options;
  if (!parser.parse(list)) {
    result.error = parser.errorText().toStdString();
    return result;
  }
  if (!parser.positionalArguments().isEmpty()) {
    result.error =
        "unexpected argument '" + parser.positionalArguments().first().toStdString() + "'";
    return result;
  }
  // Options given twice are ambiguous in a script: refuse them.
  for (const QString& name : parser.optionNames()) {
    if (name != "set" && parser.optionNames().count(name) > 1) {
      result.error = "option --" + name.toStdString() + " given more than once";
      return result;
    }
  }
  o.help = parser.isSet(help);
  o.version = parser.isSet(version);
  if (parser.isSet(rng)) {
    const std::string word = parser.value(rng).toStdString();
    auto kind = RandomKindNamed(word);
    if (!kind) {
      result.error = RngRefusal("--rng", word);
      return result;
    }
    o.rng = *kind;
  }
  // Only now, --rng being known wherever it stood: the range is the source's.
  if (parser.isSet(seed)) {
    const std::string text = parser.value(seed).toStdString();
    o.seed = ParseSeed(text, o.rng);
    if (!o.seed) {
      result.error = SeedRefusal("--seed", o.rng, text);
      return result;
    }
  }
  if (parser.isSet(size)) {
    static const QRegularExpression form("^([0-9]{1,9})x([0-9]{1,9})$");
    auto m = form.match(parser.value(size));
    auto w = m.hasMatch() ? WholeNumber(m.captured(1), 1, lab::kMaxEdge) : std::nullopt;
    auto h = m.hasMatch() ? WholeNumber(m.captured(2), 1, lab::kMaxEdge) : std::nullopt;
    if (!w || !h) {
      result.error = "--size takes WxH with W and H from 1 to " + std::to_string(lab::kMaxEdge) +
                     ", not '" + parser.value(size).toStdString() + "'";
      return result;
    }
    o.width = static_cast<int>(*w);
    o.height = static_cast<int>(*h);
  }
  if (parser.isSet(ticks)) {
    auto v = WholeNumber(parser.value(ticks), 0, 1'000'000'000'000LL);
    if (!v) {
      result.error = "--ticks takes a whole number from 0 to 1000000000000, not '" +
                     parser.value(ticks).toStdString() + "'";
      return result;
    }
    o.ticks = *v;
  }
  for (const QString& text : parser.values(set)) {
    lab::SetItem item;
    if (auto why = lab::ParseSetItem(text.toLocal8Bit().toStdString(), item)) {
      result.error = *why;
      return result;
    }
    o.sets.push_back(std::move(item));
  }
  lab::MergeSizes(o.sets);
  if (parser.isSet(rule)) {
    auto v = WholeNumber(parser.value(rule), 0, 255);
    if (!v) {
      result.error = "--rule takes a Wolfram code from 0 to 255, not '" +
                     parser.value(rule).toStdString() + "'";
      return result;
    }
    o.rule = static_cast<int>(*v);
  }
  if (parser.isSet(start)) {
    if (parser.value(start) != "center") {
      result.error = "--start takes 'center', not '" + parser.value(start).toStdString() + "'";
      return result;
    }
    o.start_center = true;
  }
  if (parser.isSet(jobs)) {
    auto v = WholeNumber(parser.value(jobs), 1, lab::kMaxJobs);
    if (!v) {
      result.error = "--jobs takes a whole number from 1 to " + std::to_string(lab::kMaxJobs) +
                     ", not '" + parser.value(jobs).toStdString() + "'";
      return result;
    }
    o.jobs = static_cast<int>(*v);
  }
  if (parser.isSet(width)) {
    auto v = WholeNumber(parser.value(width), lab::kMinRunWidth, lab::kMaxRunWidth);
    if (!v) {
      result.error = "--width takes a whole number from " + std::to_string(lab::kMinRunWidth) +
                     " to " + std::to_string(lab::kMaxRunWidth) + ", not '" +
                     parser.value(width).toStdString() + "'";
      return result;
    }
    o.row_width = static_cast<int>(*v);
  }
  struct FileOption {
    const QCommandLineOption& option;
    std::string& target;
  };
  for (const FileOption& f :
       {FileOption{experiment, o.experiment}, FileOption{load, o.load}, FileOption{rows, o.rows},
        FileOption{state, o.state}, FileOption{png, o.png}, FileOption{save, o.save},
        FileOption{save_experiment, o.save_experiment}, FileOption{movie, o.movie},
        FileOption{stats, o.stats}}) {
    if (!parser.isSet(f.option)) continue;
    f.target = parser.value(f.option).toLocal8Bit().toStdString();
    if (f.target.empty()) {
      result.error = "--" + f.option.names().first().toStdString() + " needs a file name";
      return result;
    }
  }
  // The movie's numbers: whole, in range, and only with a movie to apply to.
  struct MovieNumber {
    const QCommandLineOption& option;
    long long hi;
    long long& target;
  };
  long long fps = o.movie_fps;
  const MovieNumber numbers[] = {{movie_every, 1'000'000, o.movie_every}, {movie_fps, 100, fps}};
  for (const MovieNumber& m : numbers) {
    if (!parser.isSet(m.option)) continue;
    const std::string name = "--" + m.option.names().first().toStdString();
    auto v = WholeNumber(parser.value(m.option), 1, m.hi);
    if (!v) {
      result.error = name + " takes a whole number from 1 to " + std::to_string(m.hi) + ", not '" +
                     parser.value(m.option).toStdString() + "'";
      return result;
    }
    if (!parser.isSet(movie)) {
      result.error = name + " needs --movie";
      return result;
    }
    m.target = *v;
  }
  o.movie_fps = static_cast<int>(fps);
  o.zoom = parser.isSet(zoom);
  o.overwrite = parser.isSet(overwrite);
  for (const auto& [name, file] :
       {std::pair<const char*, const std::string&>{"--png", o.png},
        std::pair<const char*, const std::string&>{"--movie", o.movie}}) {
    if (o.row_width > 0 && lab::WideRunClientWidth(o.row_width) > lab::kMaxPictureWidth &&
        !file.empty()) {
      result.error = "--width above " + std::to_string(lab::kMaxPictureWidth - 2) + " and " + name +
                     " do not go together: so wide a picture is not drawn";
      return result;
    }
  }
  if (o.row_width > 0) {
    for (const lab::SetItem& item : o.sets) {
      if (item.key == "count") {
        result.error = "--width and --set count do not go together: a wide run has one CA";
        return result;
      }
    }
  }
  return result;
}

}  // namespace tivra::cli
