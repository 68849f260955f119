// The generator's liveries.cpp, built into the test so that it can compare the
// written files with the meshes and pictures they were made from.
#include "../../tools/gen-data/liveries.cpp"
