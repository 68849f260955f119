// The generator's jm_mesh.cpp, built into the test so that it can compare the
// written files with the meshes and pictures they were made from.
#include "../../tools/gen-data/jm_mesh.cpp"
