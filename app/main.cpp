#include <cstdio>

int main() {
  std::puts("TIVRA: the window is not built yet; use build/cli/tivra-run --help.");
  return 0;
}
