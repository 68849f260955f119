// gen-man: turns a program's --help text into a manual page, so the page is
// made from the very text the program prints and never drifts from it.
// Usage: gen-man PROGRAM NAME VERSION OUT
//   runs "PROGRAM --help" and writes the page for NAME to OUT (section 6).
//
// The help text is read as: a first line "usage: NAME ...", the summary
// lines up to the first blank line, then option lines ("  --name VALUE  text",
// continued on deeper-indented lines), headings (unindented lines ending in
// ':') and plain paragraphs.
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The text with troff's special characters made literal.
std::string roff_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  // A line starting with '.' or '\'' would be read as a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

size_t indent_of(const std::string& s) {
  size_t n = s.find_first_not_of(' ');
  return n == std::string::npos ? s.size() : n;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The option line split at the first run of two spaces: "--name VALUE", "text".
void option_split(const std::string& line, std::string* tag, std::string* text) {
  std::string body = trim(line);
  size_t gap = body.find("  ");
  if (gap == std::string::npos) {
    *tag = body;
    text->clear();
  } else {
    *tag = body.substr(0, gap);
    *text = trim(body.substr(gap));
  }
}

// The option's name in bold and its value in italics, as man pages show them.
std::string option_tag(const std::string& tag) {
  size_t space = tag.find(' ');
  std::string name = tag.substr(0, space);
  if (space == std::string::npos) return ".B " + roff_escape(name);
  return ".BI " + roff_escape(name) + " \" " + roff_escape(trim(tag.substr(space))) + "\"";
}

}  // namespace

// The page for a help text.
std::string man_page(const std::string& help, const std::string& name, const std::string& version) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < help.size()) {
    size_t end = help.find('\n', at);
    if (end == std::string::npos) end = help.size();
    lines.push_back(help.substr(at, end - at));
    at = end + 1;
  }
  std::string synopsis;
  std::string summary;
  size_t i = 0;
  if (!lines.empty()) {
    std::string first = lines[0];
    size_t colon = first.find(':');
    if (colon != std::string::npos && upper(first.substr(0, colon)) == "USAGE") {
      synopsis = trim(first.substr(colon + 1));
      i = 1;
    }
  }
  for (; i < lines.size() && !trim(lines[i]).empty(); i++)
    summary += (summary.empty() ? "" : " ") + trim(lines[i]);

  // The NAME line takes the summary's first sentence.
  std::string headline = summary.empty() ? name : summary;
  for (size_t k = 0; k < headline.size(); k++) {
    bool ends = k + 1 == headline.size() || headline[k + 1] == ' ';
    if ((headline[k] == '.' || headline[k] == ':') && ends) {
      headline.resize(k);
      break;
    }
  }
  std::string out;
  out += ".TH " + upper(name) + " 6 \"\" \"Dunerig " + version + "\" \"Games\"\n";
  out += ".SH NAME\n" + roff_escape(name) + " \\- " + roff_escape(headline);
  out += "\n.SH SYNOPSIS\n";
  if (synopsis.rfind(name, 0) == 0) {
    out +=
        ".B " + roff_escape(name) + "\n" + roff_escape(trim(synopsis.substr(name.size()))) + "\n";
  } else {
    out += ".B " + roff_escape(name) + "\n";
  }
  out += ".SH DESCRIPTION\n" + roff_escape(summary) + "\n.SH OPTIONS\n";

  bool in_option = false;  // continuation lines belong to the option above
  bool in_paragraph = false;
  for (; i < lines.size(); i++) {
    const std::string& line = lines[i];
    std::string body = trim(line);
    if (body.empty()) {
      in_option = in_paragraph = false;
      continue;
    }
    size_t indent = indent_of(line);
    if (indent > 0 && body[0] == '-') {
      std::string tag, text;
      option_split(line, &tag, &text);
      out += ".TP\n" + option_tag(tag) + "\n";
      if (!text.empty()) out += roff_escape(text) + "\n";
      in_option = true;
      in_paragraph = false;
    } else if (in_option && indent > 2) {
      out += roff_escape(body) + "\n";
    } else if (indent == 0 && body.back() == ':') {
      out += ".SS " + roff_escape(body.substr(0, body.size() - 1)) + "\n";
      in_option = in_paragraph = false;
    } else {
      if (!in_paragraph) out += ".PP\n";
      out += roff_escape(body) + "\n";
      in_option = false;
      in_paragraph = true;
    }
  }
  out +=
      ".SH FILES\n"
      ".TP\n"
      ".I $XDG_DATA_HOME/Dunerig/\n"
      "The home folder (by default \\fI~/.local/share/Dunerig/\\fR): settings, the log, demos, "
      "results and anything that overrides the game data.\n"
      ".TP\n"
      ".I gamecontrollerdb.txt\n"
      "Gamepad mappings in SDL's format, read from the home folder and the data folders.\n"
      ".SH ENVIRONMENT\n"
      ".TP\n"
      ".B QV_HOME\n"
      "The folder of the game data, instead of the executable's own folder and the installed one.\n"
      ".TP\n"
      ".B SDL_GAMECONTROLLERCONFIG\n"
      "More gamepad mappings, one per line.\n";
  return out;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: gen-man PROGRAM NAME VERSION OUT\n");
    return 1;
  }
  std::string command = std::string("'") + argv[1] + "' --help";
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    perror("gen-man: popen");
    return 1;
  }
  std::string help;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) help.append(buf, n);
  int status = pclose(p);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || help.empty()) {
    fprintf(stderr, "gen-man: '%s --help' failed\n", argv[1]);
    return 1;
  }
  std::string page = man_page(help, argv[2], argv[3]);
  std::string temp = std::string(argv[4]) + ".tmp";
  FILE* f = fopen(temp.c_str(), "wb");
  if (!f || fwrite(page.data(), 1, page.size(), f) != page.size() || fclose(f) != 0 ||
      rename(temp.c_str(), argv[4]) != 0) {
    fprintf(stderr, "gen-man: cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
