#include <cstdio>

// The main window comes with the platform layer; until then the program only builds.
int main() {
  std::puts("imagevcl: built; the main window is not there yet.");
  return 0;
}
