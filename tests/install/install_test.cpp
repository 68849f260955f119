// The installed game: "cmake --install" into a staging folder (DESTDIR), the
// programs started from there with no data path given, the desktop files and
// man pages as the system's own checkers see them, and the Debian package.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

// The build tree the test binary belongs to: the game folder's parent.
std::string build_dir() {
  std::string game = DUNERIG_GAME_DIR;
  return game.substr(0, game.rfind('/'));
}

bool sanitized_build() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// A staging folder with the build installed into it under the prefix /usr.
class InstallTest : public ::testing::Test {
 protected:
  std::string root;   // the temporary folder
  std::string stage;  // DESTDIR
  std::string usr;    // stage + "/usr"
  std::string home;   // the programs' home folder ($XDG_DATA_HOME/Dunerig/)

  void SetUp() override {
    char tmpl[] = "/tmp/dunerig-install-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    stage = root + "/stage";
    usr = stage + "/usr";
    home = root + "/xdg/Dunerig/";
    std::string out;
    ASSERT_EQ(
        command_run("DESTDIR='" + stage + "' cmake --install '" + build_dir() + "' --prefix /usr",
                    &out),
        0)
        << out;
  }

  void TearDown() override {
    std::string out;
    command_run("rm -rf '" + root + "'", &out);
  }

  // Runs a shell command in root with the environment of a fresh user: no
  // data folder named, the home folder in root.
  int run(const std::string& command, std::string* out) {
    return command_run("cd '" + root + "' && env -u QV_HOME -u KWIL_LOGFILE XDG_DATA_HOME='" +
                           root + "/xdg' " + command,
                       out);
  }

  // The version the programs report ("dunerig-sim 0.9.0" gives "0.9.0").
  std::string version() {
    std::string out;
    EXPECT_EQ(run(usr + "/games/dunerig-sim --version", &out), 0) << out;
    std::smatch m;
    if (!std::regex_match(out, m, std::regex("dunerig-sim ([0-9]+\\.[0-9]+\\.[0-9]+)\n")))
      return "<" + out + ">";
    return m[1];
  }
};

// The data directories the log lists after "Data directory N: ".
std::vector<std::string> logged_data_dirs(const std::string& log) {
  std::vector<std::string> dirs;
  std::regex line("Data directory [0-9]+: ([^\n]*)\n");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
       ++it)
    dirs.push_back((*it)[1]);
  return dirs;
}

// The command with the build tree hidden behind an empty folder, in a mount
// namespace of its own, where the system allows one; else the command as is.
std::string without_build_tree(const std::string& command) {
  std::string out;
  if (command_run("unshare -mr true", &out) != 0) return command;
  return "unshare -mr sh -c 'mount -t tmpfs none \"" + build_dir() + "\" && exec " + command + "'";
}

TEST_F(InstallTest, InstalledSimRacesOnTheInstalledData) {
  std::string out;
  ASSERT_EQ(
      run(without_build_tree(usr + "/games/dunerig-sim --laps 1 --robots 2 --seconds 300"), &out),
      0)
      << out;
  EXPECT_NE(out.find("Track: Rabbit Hill"), std::string::npos) << out;
  EXPECT_NE(out.find("Results: final"), std::string::npos) << out;
  EXPECT_NE(out.find("Finished: 2 of 2"), std::string::npos) << out;

  // The log names the build and where the data came from: the home folder,
  // the programs' own folder, then the installed data folder, nothing else.
  std::string log = read_file(home + "lastlog.txt");
  EXPECT_NE(log.find("] Dunerig " + version() + "\n"), std::string::npos) << log;
  std::vector<std::string> expected = {home, usr + "/games/", usr + "/share/games/dunerig/"};
  EXPECT_EQ(logged_data_dirs(log), expected) << log;
  EXPECT_NE(read_file(usr + "/share/games/dunerig/zzzz.saf"), "<none>");
  EXPECT_NE(read_file(home + "results.txt"), "<none>") << "the results file is written home";
}

TEST_F(InstallTest, InstalledServerAndShotAnswerVersionAndHelp) {
  std::string v = version();
  for (std::string program : {"dunerig", "dunerig-sim", "dunerig-server", "dunerig-shot"}) {
    std::string out;
    EXPECT_EQ(run(usr + "/games/" + program + " --version", &out), 0) << program << out;
    EXPECT_EQ(out, program + " " + v + "\n");
    EXPECT_EQ(run(usr + "/games/" + program + " --help", &out), 0) << program << out;
    EXPECT_NE(out.find("--version"), std::string::npos) << program << out;
  }
  // --help and --version answer before anything starts: no home folder, no log.
  EXPECT_EQ(read_file(home + "lastlog.txt"), "<none>");
}

// Every option --help lists: the words at the start of its option lines.
std::set<std::string> help_options(const std::string& help) {
  std::set<std::string> names;
  std::regex line("(^|\n)  +(--[a-z0-9-]+)");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), line); it != std::sregex_iterator();
       ++it)
    names.insert((*it)[2]);
  return names;
}

TEST_F(InstallTest, ManPagesListEveryOptionOfHelpAndRenderCleanly) {
  std::string v = version();
  for (std::string program : {"dunerig", "dunerig-sim", "dunerig-server", "dunerig-shot"}) {
    SCOPED_TRACE(program);
    std::string page = usr + "/share/man/man6/" + program + ".6.gz";
    std::string help, text, warnings;
    ASSERT_EQ(run(usr + "/games/" + program + " --help", &help), 0) << help;
    // groff's warnings go to standard error; the page itself is thrown away.
    ASSERT_EQ(run("zcat '" + page + "' | groff -man -ww -z -Tutf8", &warnings), 0) << warnings;
    EXPECT_EQ(warnings, "");
    ASSERT_EQ(run("zcat '" + page + "' | groff -man -Tascii -P-cbou", &text), 0) << text;
    EXPECT_NE(text.find("Dunerig " + v), std::string::npos) << text;
    std::set<std::string> options = help_options(help);
    EXPECT_GE(options.size(), 5u) << help;
    for (const std::string& option : options) {
      std::regex listed("\n {7}" + option + "([ \n])");
      EXPECT_TRUE(std::regex_search(text, listed)) << option << " missing from the page\n" << text;
    }
  }
}

// PNG width and height from the header, or 0 × 0.
std::pair<int, int> png_size(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be32 = [&](size_t at) {
    return (static_cast<unsigned char>(bytes[at]) << 24) |
           (static_cast<unsigned char>(bytes[at + 1]) << 16) |
           (static_cast<unsigned char>(bytes[at + 2]) << 8) |
           static_cast<unsigned char>(bytes[at + 3]);
  };
  return {be32(16), be32(20)};
}

TEST_F(InstallTest, DesktopEntryIconsAndMetadataPassTheSystemCheckers) {
  std::string desktop = usr + "/share/applications/dunerig.desktop";
  std::string out;
  EXPECT_EQ(run("desktop-file-validate '" + desktop + "'", &out), 0) << out;
  EXPECT_EQ(out, "") << "desktop-file-validate has a hint or warning";
  std::string entry = read_file(desktop);
  EXPECT_NE(entry.find("\nExec=/usr/games/dunerig\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nCategories=Game;SportsGame;\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nIcon=dunerig\n"), std::string::npos) << entry;

  EXPECT_EQ(run("appstreamcli validate --no-net " + usr + "/share/metainfo/*.metainfo.xml", &out),
            0)
      << out;
  EXPECT_EQ(run("ls " + usr + "/share/metainfo/", &out), 0);
  std::string metainfo = read_file(usr + "/share/metainfo/" + out.substr(0, out.find('\n')));
  EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">dunerig.desktop</launchable>"),
            std::string::npos)
      << metainfo;
  EXPECT_NE(metainfo.find("<release version=\"" + version() + "\""), std::string::npos) << metainfo;
  // Each screenshot the metadata names is shipped with the documentation.
  std::regex image("<image>[^<]*/screenshots/([a-z]+\\.png)</image>");
  int shots = 0;
  for (auto it = std::sregex_iterator(metainfo.begin(), metainfo.end(), image);
       it != std::sregex_iterator(); ++it, ++shots) {
    std::string shot = read_file(usr + "/share/doc/dunerig/screenshots/" + std::string((*it)[1]));
    EXPECT_GT(png_size(shot).first, 0) << (*it)[1];
  }
  EXPECT_GE(shots, 1) << metainfo;

  for (int size : {48, 128, 256}) {
    std::string dim = std::to_string(size) + "x" + std::to_string(size);
    std::string icon = read_file(usr + "/share/icons/hicolor/" + dim + "/apps/dunerig.png");
    EXPECT_EQ(png_size(icon), std::make_pair(size, size)) << dim;
  }
}

TEST_F(InstallTest, InstalledGameOpensItsWindowAndReadsGamepadMappings) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display to run the game on (run under xvfb-run)";
  // Two mappings in the home folder (one line is not a mapping) and one in
  // the installed data folder; SDL takes those it can read.
  write_file(home + "gamecontrollerdb.txt",
             "# a player's pads\n"
             "03000000aaaa0000bbbb000000000000,Test Pad One,a:b0,b:b1,x:b2,y:b3,"
             "leftx:a0,lefty:a1,platform:Linux,\n"
             "not a mapping at all\n"
             "03000000cccc0000dddd000000000000,Test Pad Two,a:b1,b:b0,leftx:a0,lefty:a1,"
             "platform:Linux,\n");
  std::string data_db = usr + "/share/games/dunerig/gamecontrollerdb.txt";
  write_file(data_db,
             "03000000eeee0000ffff000000000000,Test Pad Three,a:b0,b:b1,platform:Linux,\n");
  pid_t pid = fork();
  if (pid == 0) {
    unsetenv("QV_HOME");
    unsetenv("KWIL_LOGFILE");
    setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
    setenv("SDL_GAMECONTROLLERCONFIG",
           "03000000abab0000cdcd000000000000,Env Pad,a:b0,b:b1,platform:Linux,", 1);
    if (chdir(root.c_str()) != 0) _exit(126);
    if (!freopen((root + "/stderr").c_str(), "w", stderr)) _exit(126);
    program_exec((usr + "/games/dunerig").c_str(), {"--nosound", "--width", "640"});
  }
  ASSERT_GT(pid, 0);
  // Up to a minute for the start-up race to be running, polling the log.
  bool racing = false;
  int status = 0;
  bool exited = false;
  for (int i = 0; i < 600 && !racing && !exited; i++) {
    racing = read_file(home + "lastlog.txt").find("] Loading bikes...\n") != std::string::npos;
    exited = waitpid(pid, &status, WNOHANG) == pid;
    if (!racing && !exited) usleep(100000);
  }
  if (!exited) {
    usleep(2000000);  // a couple of seconds of the race under way
    kill(pid, SIGTERM);
    for (int i = 0; i < 300 && !exited; i++) {
      exited = waitpid(pid, &status, WNOHANG) == pid;
      if (!exited) usleep(100000);
    }
    if (!exited) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
  std::string log = read_file(home + "lastlog.txt");
  ASSERT_TRUE(racing) << log << read_file(root + "/stderr");
  ASSERT_TRUE(exited) << "the game did not stop on SIGTERM\n" << log;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log << read_file(root + "/stderr");

  std::vector<std::string> expected = {home, usr + "/games/", usr + "/share/games/dunerig/"};
  EXPECT_EQ(logged_data_dirs(log), expected) << log;
  EXPECT_NE(log.find("] Dunerig " + version() + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] GL_RENDERER: "), std::string::npos) << log;
  // The data folder's file first, the home folder's after it so it wins,
  // then the environment's mappings once more.
  size_t data_at = log.find("] Gamepad mappings: 1 from " + data_db + "\n");
  size_t home_at = log.find("] Gamepad mappings: 2 from " + home + "gamecontrollerdb.txt\n");
  size_t env_at = log.find("] Gamepad mappings: 1 from SDL_GAMECONTROLLERCONFIG\n");
  EXPECT_NE(data_at, std::string::npos) << log;
  EXPECT_NE(home_at, std::string::npos) << log;
  EXPECT_NE(env_at, std::string::npos) << log;
  EXPECT_LT(data_at, home_at);
  EXPECT_LT(home_at, env_at);
  EXPECT_NE(log.find("] Window shutdown complete\n"), std::string::npos) << log;
}

TEST_F(InstallTest, DebianPackageHasTheLayoutAndLibraryDependencies) {
  if (sanitized_build()) GTEST_SKIP() << "a sanitizer build is not packaged";
  std::string out;
  ASSERT_EQ(command_run("cpack -G DEB --config '" + build_dir() + "/CPackConfig.cmake' -B '" +
                            root + "/pkg'",
                        &out),
            0)
      << out;
  std::string deb = root + "/pkg/dunerig_" + version() + "_amd64.deb";
  ASSERT_NE(read_file(deb), "<none>") << out;

  std::string info;
  ASSERT_EQ(command_run("dpkg-deb --info '" + deb + "'", &info), 0) << info;
  std::smatch depends;
  ASSERT_TRUE(std::regex_search(info, depends, std::regex("\n Depends: ([^\n]*)\n"))) << info;
  // Found by dpkg-shlibdeps from what the programs link, with versions; and
  // libGL, which SDL opens at run time.
  for (const char* library :
       {"libc6 (>=", "libstdc++6 (>=", "libsdl2-2.0-0 (>=", "libode",
        "libpng16-16 (>=", "zlib1g (>=", "libopengl0", "libgcc-s1 (>=", "libgl1"}) {
    EXPECT_NE(depends[1].str().find(library), std::string::npos)
        << library << " not in: " << depends[1];
  }
  EXPECT_NE(info.find("\n Package: dunerig\n"), std::string::npos) << info;
  EXPECT_NE(info.find("\n Version: " + version() + "\n"), std::string::npos) << info;
  EXPECT_NE(info.find("\n Section: games\n"), std::string::npos) << info;
  EXPECT_NE(info.find("\n Architecture: amd64\n"), std::string::npos) << info;

  std::string contents;
  ASSERT_EQ(command_run("dpkg-deb --contents '" + deb + "' | awk '{print $6}'", &contents), 0)
      << contents;
  for (std::string path :
       {"./usr/games/dunerig", "./usr/games/dunerig-sim", "./usr/games/dunerig-server",
        "./usr/games/dunerig-shot", "./usr/share/games/dunerig/zzzz.saf",
        "./usr/share/games/dunerig/rabbithill/terrain.hf.gz",
        "./usr/share/applications/dunerig.desktop",
        "./usr/share/icons/hicolor/48x48/apps/dunerig.png",
        "./usr/share/icons/hicolor/128x128/apps/dunerig.png",
        "./usr/share/icons/hicolor/256x256/apps/dunerig.png", "./usr/share/man/man6/dunerig.6.gz",
        "./usr/share/man/man6/dunerig-sim.6.gz", "./usr/share/man/man6/dunerig-server.6.gz",
        "./usr/share/doc/dunerig/README.md", "./usr/lib/systemd/system/dunerig-server@.service"}) {
    EXPECT_NE(contents.find(path + "\n"), std::string::npos) << path << " missing:\n" << contents;
  }
  EXPECT_TRUE(
      std::regex_search(contents, std::regex("\\./usr/share/metainfo/[^\n]*\\.metainfo\\.xml\n")))
      << contents;
  // Nothing of the build's own: no test programs, no tools, no logs.
  for (const char* stray : {"test_", "gen-data", "dunerig-flood", "lastlog.txt", "/tmp/"})
    EXPECT_EQ(contents.find(stray), std::string::npos) << stray << " in:\n" << contents;
  // The programs are stripped: no debug sections in what players download.
  std::string sections;
  std::string unpacked = root + "/unpacked";
  ASSERT_EQ(command_run("dpkg-deb -x '" + deb + "' '" + unpacked + "' && objdump -h '" + unpacked +
                            "/usr/games/dunerig-sim'",
                        &sections),
            0)
      << sections;
  EXPECT_EQ(sections.find(".debug_info"), std::string::npos);
}

}  // namespace
