// Shared test helpers: a temporary home and data directory, and file helpers.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/platform.h"

// Writes bytes to path, creating the directories along it.
inline void write_file(const std::string& path, const std::string& bytes) {
  data_make_dirs(path.c_str());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The whole file, or "<none>" when it cannot be opened.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<none>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a shell command with its standard error joined to its output, which
// goes to *out. Its exit status, or -1 when it did not exit normally.
inline int command_run(const std::string& command, std::string* out) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  out->clear();
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out->append(buffer, n);
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Replaces this (forked) process with the program at path, args following its
// name; exits with 127 when it cannot be started.
inline void program_exec(const char* path, std::vector<std::string> args) {
  args.insert(args.begin(), path);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(path, argv.data());
  _exit(127);
}

// Points the home directory ($XDG_DATA_HOME/Dunerig/) and the data directory
// (QV_HOME) at fresh temporary folders, and makes the file layer forget its lists.
class TempDataDirs : public ::testing::Test {
 protected:
  std::string root;  // the temporary folder, without a trailing '/'
  std::string home;  // root/xdg/Dunerig/
  std::string data;  // root/data/

  void SetUp() override {
    char tmpl[] = "/tmp/dunerig-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    home = root + "/xdg/Dunerig/";
    data = root + "/data/";
    data_make_dirs(home.c_str());
    data_make_dirs(data.c_str());
    setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
    setenv("QV_HOME", (root + "/data").c_str(), 1);
    unsetenv("KWIL_LOGFILE");
    data_reset();
  }

  void TearDown() override {
    log_close();
    data_reset();
    std::string cmd = "rm -rf '" + root + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << root;
  }
};
