#include <cstdio>

int main() {
  std::puts("tivra-run: not built yet");
  return 0;
}
