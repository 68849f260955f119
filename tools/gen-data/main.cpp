// The default data generator: writes the game's data into a folder.
// Usage: gen-data <folder>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: gen-data <folder>\n");
    return 1;
  }
  return 0;
}
