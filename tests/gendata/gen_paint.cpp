// The generator's paint.cpp, built into the test so that it can compare the
// written files with the meshes and pictures they were made from.
#include "../../tools/gen-data/paint.cpp"
