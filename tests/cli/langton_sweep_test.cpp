// The shipped Langton sweep as a study: every seed a replicate of its own,
// and mean entropy rising with lambda. Under the classic source 40 seeds gave
// 3 runs per lambda, so its means were those of 3 runs weighted by chance.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ',')) fields.push_back(field);
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

// 1-based ranks, ties sharing the mean of their ranks.
std::vector<double> Ranks(const std::vector<double>& v) {
  std::vector<double> ranks(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    size_t below = 0, equal = 0;
    for (double x : v) {
      below += x < v[i];
      equal += x == v[i];
    }
    ranks[i] = static_cast<double>(below) + (static_cast<double>(equal) + 1) / 2;
  }
  return ranks;
}

double Pearson(const std::vector<double>& a, const std::vector<double>& b) {
  const auto n = static_cast<double>(a.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    ma += a[i] / n;
    mb += b[i] / n;
  }
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return ab / std::sqrt(aa * bb);
}

TEST(SpearmanRanks, TiesShareTheirMeanRank) {
  EXPECT_EQ(Ranks({0.3, 0.1, 0.3, 0.2}), (std::vector<double>{3.5, 1, 3.5, 2}));
  EXPECT_DOUBLE_EQ(Pearson(Ranks({1, 2, 3}), Ranks({10, 30, 20})), 0.5);
}

TEST(LangtonSweep, EverySeedIsAReplicateAndEntropyRisesWithLambda) {
  const fs::path dir = fs::temp_directory_path() / ("tivra_langton_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path out = dir / "langton.csv";
  // As shipped, with the processors this process may use.
  const std::string cmd = "'" TIVRA_RUN_PATH "' --sweep '" TIVRA_EXAMPLES_DIR
                          "/sweeps/langton.json' --out '" +
                          out.string() + "' 2>'" + (dir / "err.txt").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  std::ifstream in(out);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  const std::vector<std::string> header = Fields(line);
  std::map<std::string, size_t> column;
  for (size_t i = 0; i < header.size(); ++i) column[header[i]] = i;
  ASSERT_EQ(header[0], "run");
  ASSERT_EQ(header[1], "seed");
  ASSERT_TRUE(column.count("vary_lambda") && column.count("entropy"));
  const size_t lambda_at = column["vary_lambda"], entropy_at = column["entropy"];

  // Per lambda: each run's lines without its number and seed, and the mean
  // entropy over every line (every window of every CA and seed).
  std::map<double, std::map<std::string, std::string>> runs;
  std::map<double, double> sum;
  std::map<double, int> lines;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = Fields(line);
    ASSERT_EQ(f.size(), header.size()) << line;
    const double lambda = std::stod(f[lambda_at]);
    runs[lambda][f[0]] += line.substr(f[0].size() + f[1].size() + 2) + "\n";
    sum[lambda] += std::stod(f[entropy_at]);
    ++lines[lambda];
  }
  ASSERT_EQ(runs.size(), 14u);
  std::vector<double> lambdas, means;
  for (const auto& [lambda, by_run] : runs) {
    std::set<std::string> distinct;
    for (const auto& [run, text] : by_run) distinct.insert(text);
    EXPECT_EQ(by_run.size(), 40u) << "lambda " << lambda;
    EXPECT_EQ(distinct.size(), 40u) << "lambda " << lambda;
    lambdas.push_back(lambda);
    means.push_back(sum[lambda] / lines[lambda]);
  }
  EXPECT_DOUBLE_EQ(lambdas.front(), 0.1);
  EXPECT_DOUBLE_EQ(lambdas.back(), 0.7500000000000001);
  EXPECT_GT(means.back() - means.front(), 0.8);
  EXPECT_GE(Pearson(Ranks(lambdas), Ranks(means)), 0.95);
  fs::remove_all(dir);
}

}  // namespace
