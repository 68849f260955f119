// The game's option descriptions and its --help text.
#include "core/command_help.h"

#include <cstdio>

#include "platform/version.h"

namespace {

// Wraps text to the width of a terminal, each line indented by indent.
void text_wrap(std::string* out, const char* text, size_t indent, size_t width) {
  // Words are split on single spaces only, so tabs and newlines stay inside a word. A run of
  // spaces yields empty words, which flush_word skips.
  std::string line;
  std::string word;
  auto flush_word = [&] {
    if (word.empty()) return;
    // A word goes on a new line when indent, line, a space and the word exceed width. Example:
    // indent 27, a 50-character line and a 2-character word give 80 > 79, so the line is emitted
    // first. A word longer than the width still goes alone on a line, unbroken.
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      *out += std::string(indent, ' ') + line + "\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    word.clear();
  };
  for (const char* p = text; *p; p++) {
    if (*p == ' ') {
      flush_word();
    } else {
      word += *p;
    }
  }
  flush_word();
  // Emits the last partial line. Empty or all-space text adds nothing.
  if (!line.empty()) *out += std::string(indent, ' ') + line + "\n";
}

}  // namespace

const std::vector<OptionHelp>& game_option_help() {
  // A function-local static is built once on first call, with initialisation that is thread-safe
  // since C++11. The returned reference then stays valid for the whole run.
  static const std::vector<OptionHelp> table = {
      {"--track", "DIR", "start with a race on the track in this directory (default rabbithill)"},
      {"--connect", "HOST[:PORT]",
       "join the race server at HOST (port 19800 when left out) and race on its track; a "
       "leading \"dunerig:\" is ignored"},
      {"--password", "TEXT", "the race server's password"},
      {"--practice", "", "robots ride with the exploring personality"},
      {"--learn", "", "robots keep the lines they learn (written to the home folder)"},
      {"--nolearn", "", "robots learn nothing (the default)"},
      {"--width", "PIXELS", "window width"},
      {"--height", "PIXELS", "window height"},
      {"--depth", "BITS", "colour depth of a full-screen mode"},
      {"--nosound", "", "open no sound output"},
      {"--record-audio", "FILE",
       "write the mixed sound to FILE instead of playing it (unsigned 8-bit stereo, 88320 frames "
       "a second)"},
      {"--record-video", "", "write every frame to standard output"},
      {"--fugly", "", "flat shading"},
      {"--novertexarrays", "", "draw the terrain without vertex arrays"},
      {"--nommx", "", "the software terrain path uses no MMX"},
      {"--texture-detail", "N", "model texture detail, 0 (full) to 4"},
      {"--ground-texture-detail", "N", "ground texture detail, 0 (full) to 4"},
      {"--roostfrequency", "N", "roost density, 0 to 1000"},
      {"--erode", "F", "how far wheels wear the ground, 0 to 1"},
      {"--detail", "F", "terrain error bound (smaller is finer)"},
      {"--max-detail-distance", "M",
       "distance in metres out to which the terrain keeps full detail"},
      {"--lod-scale", "F", "model level-of-detail scale"},
      {"--lod-bias", "F", "model level-of-detail bias"},
      {"--lock-fps", "FPS", "draw at most this many frames a second"},
      {"--glfinish", "", "wait for the graphics card after every frame"},
      {"--chase-center", "X,Y,Z", "the point on the bike the chase camera looks at"},
      {"--draw-fps", "N", "show the frame rate (1) or not (0)"},
      {"--draw-time", "N", "show the clock (1) or not (0)"},
      {"--draw-ping", "N", "show the round trip to the server (1) or not (0)"},
      {"--draw-render-stats", "N", "show drawing statistics (1) or not (0)"},
      {"--hidden-pause", "", "no pause notice on the screen"},
      {"--hidden-hud", "", "no HUD"},
      {"--print-orientation", "", "print the rider camera's position and orientation every frame"},
      {"--warp", "",
       "100 ticks a frame; when the leader finishes, the lineup moves one gate on and the next "
       "race starts"},
      {"--accurate-skip", "", "skipping through a demo replays every tick"},
      {"--rotate-lineup", "N", "accepted for the online lineup; has no effect"},
      {"--fake-lag", "MS", "hold every received datagram MS milliseconds (0 to 1000)"},
      {"--fake-loss", "PERCENT", "drop that share of received datagrams (0 to 100)"},
      {"--workers", "N",
       "threads that run the race: 1 for one, 0 for one per core (the default, at most 8); the "
       "race is the same for every count"},
      {"--editor", "", "enable the track editor"},
      {"--debug", "", "write diagnostic lines to the log"},
      {"--super-debug", "", "write even more diagnostic lines to the log"},
      {"--bikes", "ANY", "does nothing any more"},
      {"--open-home", "", "create the home folder, open it in the file manager and exit"},
      {"--help", "", "this text"},
      {"--version", "", "print the version and exit"},
  };
  return table;
}

std::string game_usage() {
  std::string out =
      "usage: dunerig [options] [--] [DEMO]\n"
      "Motocross racing: opens the game's window with the main menu over a robot race, or\n"
      "plays the demo file DEMO.\n"
      "\n";
  // Descriptions start at this column, and text_wrap fills up to column 79.
  const size_t column = 27;
  for (const OptionHelp& o : game_option_help()) {
    std::string tag = std::string("  ") + o.name;
    // An empty value string means the option takes no value, so none is shown.
    if (*o.value) tag += std::string(" ") + o.value;
    std::string text;
    // Every wrapped line is indented by column, including the first; the branch below decides
    // whether the tag takes that first indent's place.
    text_wrap(&text, o.text, column, 79);
    // If the tag plus at least one space fits, substr drops the first line's 27-space indent and
    // pads the tag out to it. Example: "  --track DIR" is 13 characters, so 14 spaces follow it. "
    // --ground-texture-detail N" is 27 characters (28 is not < 27), so it stands on its own line,
    // with the description fully indented below.
    if (tag.size() + 1 < column) {
      out += tag + std::string(column - tag.size(), ' ') + text.substr(column);
    } else {
      out += tag + "\n" + text;
    }
  }
  // The closing notes on option syntax and file locations follow the option list.
  out +=
      "\n"
      "A value follows its option as the next argument or joined with '='\n"
      "(--track=rabbithill). After \"--\" every argument is the demo file.\n"
      "Settings, the log (lastlog.txt), demos and results are kept in\n"
      "$XDG_DATA_HOME/Dunerig/ (by default ~/.local/share/Dunerig/). The game data is\n"
      "found beside the executable, in the installed data folder, or in $QV_HOME.\n"
      "A gamepad SDL does not know is added with a mapping line in\n"
      "gamecontrollerdb.txt in the home or data folder, or in\n"
      "$SDL_GAMECONTROLLERCONFIG.\n";
  return out;
}
