#include <cstdio>

int main() {
  std::puts("Wrenlow: the main window is not built yet.");
  return 0;
}
