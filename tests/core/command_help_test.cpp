// The game's --help: every option the parser knows is described, nothing is
// described that the parser would refuse, and --help / --version answer
// before anything starts, without taking an option's value for themselves.
#include "core/command_help.h"

#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

int info(std::vector<std::string> args) {
  args.insert(args.begin(), "dunerig");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return command_line_info(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandHelpTest, DescribesEveryOptionTheParserKnowsAndNoOther) {
  std::set<std::string> parsed;
  for (const std::string& name : command_line_option_names()) parsed.insert(name);
  std::set<std::string> described;
  for (const OptionHelp& o : game_option_help()) {
    EXPECT_TRUE(described.insert(o.name).second) << o.name << " described twice";
    EXPECT_GT(std::string(o.text).size(), 5u) << o.name;
  }
  for (const std::string& name : parsed) EXPECT_EQ(described.count(name), 1u) << name;
  for (const std::string& name : described) {
    if (name == "--help" || name == "--version") continue;
    EXPECT_EQ(parsed.count(name), 1u) << name << " is described but not parsed";
  }
  std::string usage = game_usage();
  for (const OptionHelp& o : game_option_help())
    EXPECT_NE(usage.find("\n  " + std::string(o.name)), std::string::npos) << o.name;
}

TEST(CommandHelpTest, HelpAndVersionAnswerOnlyAsOptions) {
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"--help"}, 0},
      {{"--version"}, 0},
      {{"--nosound", "--version"}, 0},
      {{"--track=rabbithill", "--help"}, 0},
      {{}, -1},
      {{"--nosound"}, -1},
      {{"--password", "--help"}, -1},  // the password is "--help"
      {{"--track", "--version"}, -1},  // a track directory named "--version"
      {{"--", "--help"}, -1},          // a demo file named "--help"
      {{"--helpful"}, -1},             // left to the parser to refuse
  };
  testing::internal::CaptureStdout();
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(info(c.args), c.status) << line;
  }
  std::string printed = testing::internal::GetCapturedStdout();
  // Two help texts and two version lines, nothing for the other cases.
  auto count = [&](const std::regex& r) {
    return std::distance(std::sregex_iterator(printed.begin(), printed.end(), r),
                         std::sregex_iterator());
  };
  EXPECT_EQ(count(std::regex("usage: dunerig ")), 2) << printed;
  EXPECT_EQ(count(std::regex("dunerig [0-9]+\\.[0-9]+\\.[0-9]+\n")), 2) << printed;
}

}  // namespace
