// The list of gamepad mapping files the input backend reads.
#include "platform/gamepad.h"

#include <utility>

namespace {

std::vector<std::string> mapping_files;

}  // namespace

void gamepad_mapping_files_set(std::vector<std::string> paths) {
  mapping_files = std::move(paths);
}

const std::vector<std::string>& gamepad_mapping_files() {
  return mapping_files;
}
