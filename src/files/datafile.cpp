// The file layer: data directories, the sorted list of every data file,
// .saf archives, gzip members inflated on the fly, and the DataFile readers.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/memory_files.h"
#include "files/write_beside.h"
#include "platform/platform.h"

#ifndef DUNERIG_DATA_FROM_BIN
#error "DUNERIG_DATA_FROM_BIN (the data folder relative to the executables) comes from the build"
#endif

namespace {

constexpr int32_t kLooseLength = INT32_MAX;  // readable length of loose and inflated files
constexpr size_t kInputSize = 16384;         // compressed bytes buffered per handle
constexpr size_t kOutputSize = 1024;         // inflated bytes buffered per handle
constexpr int kMaxWalkDepth = 32;            // guards against symbolic-link loops

using Bytes = std::shared_ptr<const std::string>;

struct FileEntry {
  std::string path;  // the file on disk holding the bytes (loose file or archive)
  std::string name;  // relative to the data directory root, '/' separated
  int32_t offset;    // of the data inside path
  int32_t size;      // stored bytes
  int32_t source;    // data directory index, or archive number after them; -1 in memory
  Bytes memory;      // the bytes themselves when they are held in memory
};

// Names served from memory (tests and fuzzing), keyed as data_open is called.
std::map<std::string, Bytes> memory_files;
long long write_budget = -1;  // bytes that may still be written; negative: no limit

bool dirs_built = false;
std::vector<std::string> dirs;
bool list_built = false;
std::vector<FileEntry> entries;
std::vector<const char*> names;  // unique sorted names, null-terminated

// Backslashes become '/', and runs of '/' collapse into one.
std::string path_normalise(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return out;
}

void dirs_build() {
  dirs_built = true;
  dirs.clear();
  // The home directory: the per-user data folder of the desktop.
  const char* xdg = getenv("XDG_DATA_HOME");
  const char* home = getenv("HOME");
  if (xdg && *xdg) {
    dirs.push_back(path_normalise(std::string(xdg) + "/Dunerig/"));
  } else if (home && *home) {
    dirs.push_back(path_normalise(std::string(home) + "/.local/share/Dunerig/"));
  }
  // The data directory: QV_HOME, or the directory holding the executable
  // followed by the installed data folder when there is one.
  const char* qv = getenv("QV_HOME");
  if (qv) {
    dirs.push_back(path_normalise(std::string(qv) + "/"));
  } else {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0 && static_cast<size_t>(n) < sizeof exe - 1) {
      exe[n] = 0;
      std::string p = path_normalise(exe);
      size_t slash = p.rfind('/');
      if (slash != std::string::npos) {
        std::string own = p.substr(0, slash + 1);
        dirs.push_back(own);
        // An installed copy keeps its data apart from the executables; the
        // same relative step works under any prefix or staging folder.
        char installed[PATH_MAX];
        if (realpath((own + DUNERIG_DATA_FROM_BIN).c_str(), installed)) {
          std::string dir = path_normalise(std::string(installed) + "/");
          char resolved_own[PATH_MAX];
          if (!realpath(own.c_str(), resolved_own) ||
              dir != path_normalise(std::string(resolved_own) + "/"))
            dirs.push_back(dir);
        }
      }
    }
  }
}

bool entry_less(const FileEntry& a, const FileEntry& b) {
  int c = strcmp(a.name.c_str(), b.name.c_str());
  if (c != 0) return c < 0;
  return a.source < b.source;
}

// A read stream over bytes held in memory; they must outlive it.
FILE* memory_stream(const Bytes& bytes) {
  // A zero size is refused by some C libraries; the string's terminator
  // gives one byte, and the handle's length keeps it from being read.
  return fmemopen(const_cast<char*>(bytes->data()), std::max<size_t>(bytes->size(), 1), "rb");
}

// Opens an entry's bytes, wherever they are held, for reading.
FILE* entry_stream(const FileEntry& e) {
  return e.memory ? memory_stream(e.memory) : fopen(e.path.c_str(), "rb");
}

void dir_walk(const std::string& root, const std::string& rel, int source, int depth) {
  if (depth > kMaxWalkDepth) return;
  DIR* d = opendir((root + rel).c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    std::string name = rel + e->d_name;
    std::string path = root + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      dir_walk(root, name + "/", source, depth + 1);
    } else {
      int32_t size = st.st_size > kLooseLength ? kLooseLength : static_cast<int32_t>(st.st_size);
      entries.push_back({path, name, 0, size, source, nullptr});
    }
  }
  closedir(d);
}

// Reads one archive's index and appends its members; a broken index adds nothing.
void archive_read(const FileEntry& archive, int32_t number) {
  const std::string& path = archive.path;
  FILE* fp = entry_stream(archive);
  if (!fp) return;
  std::vector<FileEntry> members;
  int64_t header = 0;  // bytes of index lines read so far
  int64_t data = 0;    // bytes of members declared so far
  char line[1024];
  bool ended = false;
  while (fgets(line, sizeof line, fp)) {
    size_t len = strlen(line);
    if (len == 0 || line[len - 1] != '\n') break;  // over-long line or no final newline
    header += static_cast<int64_t>(len);
    if (strcmp(line, "-\n") == 0) {
      ended = true;
      break;
    }
    if (!isdigit(static_cast<unsigned char>(line[0]))) break;
    char* rest;
    long long size = strtoll(line, &rest, 10);
    if (*rest == '\n') break;  // a size with no separator and no name
    line[len - 1] = 0;
    std::string name = path_normalise(rest + 1);
    if (size > kLooseLength || data + size > kLooseLength) break;
    members.push_back({path, name, static_cast<int32_t>(data), static_cast<int32_t>(size), number,
                       archive.memory});
    data += size;
  }
  fclose(fp);
  if (!ended || header + data > kLooseLength) return;
  for (FileEntry& m : members) {
    m.offset += static_cast<int32_t>(header);
    entries.push_back(std::move(m));
  }
}

bool archive_name(const std::string& n) {
  return n.size() > 4 && n.compare(n.size() - 4, 4, ".saf") == 0;
}

void list_build() {
  list_built = true;
  entries.clear();
  names.clear();
  data_dir(0);
  for (const auto& [key, bytes] : memory_files) {
    if (key[0] != '@') continue;
    int32_t size =
        bytes->size() > kLooseLength ? kLooseLength : static_cast<int32_t>(bytes->size());
    entries.push_back({key, path_normalise(key.substr(1)), 0, size, -1, bytes});
  }
  for (size_t i = 0; i < dirs.size(); i++) dir_walk(dirs[i], "", static_cast<int>(i), 0);
  std::sort(entries.begin(), entries.end(), entry_less);
  size_t loose = entries.size();
  int32_t number = static_cast<int32_t>(dirs.size());
  for (size_t i = 0; i < loose; i++) {
    if (archive_name(entries[i].name)) {
      FileEntry archive = entries[i];  // copied: appending may move the entries
      archive_read(archive, number++);
    }
  }
  std::stable_sort(entries.begin(), entries.end(), entry_less);
  for (const FileEntry& e : entries) {
    if (names.empty() || strcmp(names.back(), e.name.c_str()) != 0) names.push_back(e.name.c_str());
  }
  names.push_back(nullptr);
}

bool mode_reads(const char* mode) {
  return strchr(mode, 'r') && !strchr(mode, '+');
}

bool ends_with_ci(const std::string& s, size_t at, const char* tail) {
  size_t n = strlen(tail);
  if (s.size() != at + n) return false;
  return strncasecmp(s.c_str() + at, tail, n) == 0;
}

}  // namespace

struct DataFile {
  FILE* file = nullptr;
  long base = 0;                  // offset of the first byte inside the stream
  int32_t length = kLooseLength;  // bytes that may be delivered
  int32_t pos = 0;                // bytes delivered so far
  int pushback = -1;              // one character of look-ahead, or -1
  bool write_failed = false;      // a write came up short
  Bytes memory;                   // keeps bytes served from memory alive while open
  bool gzip = false;
  int64_t packed_left = 0;  // compressed bytes not yet read from the stream
  bool at_end = false;      // the compressed stream has ended
  bool inflating = false;   // the inflater was initialised
  // The inflater and its buffers, only for compressed data: most handles read
  // plain bytes and should not carry 17 KB they never use.
  struct Inflater {
    z_stream z{};
    unsigned char* out_read = nullptr;  // next inflated byte to deliver
    unsigned char in[kInputSize];
    unsigned char out[kOutputSize];
  };
  std::unique_ptr<Inflater> gz;
};

namespace {

// Reads more compressed bytes into the input buffer; false when none are left.
bool gzip_refill(DataFile* f) {
  size_t want = kInputSize;
  if (f->packed_left < static_cast<int64_t>(want)) want = static_cast<size_t>(f->packed_left);
  if (want == 0) return false;
  size_t got = fread(f->gz->in, 1, want, f->file);
  f->packed_left -= static_cast<int64_t>(got);
  if (got == 0) {
    f->packed_left = 0;
    return false;
  }
  f->gz->z.next_in = f->gz->in;
  f->gz->z.avail_in = static_cast<uInt>(got);
  return true;
}

// Starts reading gzip data at the stream's current position; false when the
// header is not a gzip header we can read.
bool gzip_begin(DataFile* f, int64_t packed_length) {
  f->gzip = true;
  f->gz = std::make_unique<DataFile::Inflater>();
  f->packed_left = packed_length;
  if (!gzip_refill(f)) return false;
  const unsigned char* p = f->gz->in;
  size_t n = f->gz->z.avail_in;
  if (n < 10 || p[0] != 0x1f || p[1] != 0x8b || p[2] != 8 || p[3] >= 32) return false;
  int flags = p[3];
  size_t at = 10;  // past magic, method, flags, time, extra flags and system
  if (flags & 0x04) {
    if (at + 2 > n) return false;
    size_t extra = p[at] | (p[at + 1] << 8);
    at += 2 + extra;
    if (at > n) return false;
  }
  for (int bit : {0x08, 0x10}) {
    if (!(flags & bit)) continue;
    while (at < n && p[at] != 0) at++;
    if (at >= n) return false;
    at++;
  }
  if (flags & 0x02) {
    at += 2;
    if (at > n) return false;
  }
  f->gz->z.next_in = f->gz->in + at;
  f->gz->z.avail_in = static_cast<uInt>(n - at);
  if (inflateInit2(&f->gz->z, -MAX_WBITS) != Z_OK) return false;
  f->inflating = true;
  f->gz->z.next_out = f->gz->out;
  f->gz->z.avail_out = kOutputSize;
  f->gz->out_read = f->gz->out;
  f->length = kLooseLength;
  return true;
}

// Makes inflated bytes available; returns how many are buffered (0 at the end).
size_t gzip_fill(DataFile* f) {
  size_t ready = static_cast<size_t>(f->gz->z.next_out - f->gz->out_read);
  if (ready > 0 || f->at_end) return ready;
  f->gz->z.next_out = f->gz->out;
  f->gz->z.avail_out = kOutputSize;
  f->gz->out_read = f->gz->out;
  while (f->gz->z.next_out == f->gz->out) {
    if (f->gz->z.avail_in == 0 && !gzip_refill(f)) {
      f->at_end = true;  // the compressed data stopped early
      break;
    }
    int ret = inflate(&f->gz->z, Z_NO_FLUSH);
    if (ret == Z_STREAM_END) {
      f->at_end = true;
      break;
    }
    if (ret != Z_OK && !(ret == Z_BUF_ERROR && f->gz->z.avail_in == 0)) {
      f->at_end = true;  // corrupt data ends the file here
      break;
    }
  }
  return static_cast<size_t>(f->gz->z.next_out - f->gz->out_read);
}

DataFile* handle_new(FILE* fp) {
  DataFile* f = new DataFile;
  f->file = fp;
  return f;
}

// Opens a path as it is; a read of a missing path tries path + ".gz".
DataFile* plain_open(const char* path, const char* mode) {
  bool reads = mode_reads(mode);
  if (!reads) data_make_dirs(path);
  FILE* fp = fopen(path, mode);
  if (fp) return handle_new(fp);
  if (!reads || strlen(path) > 1019) return nullptr;
  std::string gz = std::string(path) + ".gz";
  fp = fopen(gz.c_str(), "rb");
  if (!fp) return nullptr;
  DataFile* f = handle_new(fp);
  if (!gzip_begin(f, INT64_MAX)) {
    data_close(f);
    return nullptr;
  }
  return f;
}

// Opens a file-list entry; gz says the entry was found through its ".gz" name.
DataFile* entry_open(const FileEntry& e, bool gz) {
  FILE* fp = entry_stream(e);
  if (!fp) return nullptr;
  DataFile* f = handle_new(fp);
  f->memory = e.memory;
  if (fseek(fp, e.offset, SEEK_SET) != 0) {
    data_close(f);
    return nullptr;
  }
  f->base = e.offset;
  if (gz) {
    if (!gzip_begin(f, e.size)) {
      data_close(f);
      return nullptr;
    }
  } else {
    f->length = e.size;
  }
  return f;
}

// A name served from memory, read as it is or inflated from its ".gz" form.
DataFile* memory_open(const char* name) {
  size_t n = strlen(name);
  bool data_name = name[0] == '@';
  // Data names match without regard to case, as they do on the disk's list.
  auto same = [data_name](const char* a, const char* b, size_t len) {
    return (data_name ? strncasecmp(a, b, len) : strncmp(a, b, len)) == 0;
  };
  for (const auto& [key, bytes] : memory_files) {
    if ((key[0] == '@') != data_name || key.size() < n || !same(key.c_str(), name, n)) continue;
    bool gz = key.size() != n;
    if (gz && (key.size() != n + 3 || !same(key.c_str() + n, ".gz", 3))) continue;
    int32_t size =
        bytes->size() > kLooseLength ? kLooseLength : static_cast<int32_t>(bytes->size());
    return entry_open({key, key, 0, size, -1, bytes}, gz);
  }
  return nullptr;
}

// The path on disk a write of name goes to: an '@' name is in the home directory.
std::string write_path(const char* name) {
  if (name[0] != '@') return name;
  const char* home = data_dir(0);
  return home ? std::string(home) + (name + 1) : std::string();
}

}  // namespace

void data_memory_set(const char* name, const void* bytes, size_t n) {
  // Short contents are kept on the heap too, so replacing a name's bytes
  // frees as many blocks as it takes whatever the two lengths: a fuzzer runs
  // an input that leaves more blocks than it found once more, to look for a leak.
  auto copy = std::make_shared<std::string>();
  copy->reserve(std::max<size_t>(n, 16));
  copy->assign(static_cast<const char*>(bytes), n);
  Bytes held = std::move(copy);
  auto [at, added] = memory_files.insert_or_assign(name, std::move(held));
  // The list names data held in memory and reads the archives among them.
  if (name[0] == '@' && (added || archive_name(at->first))) list_built = false;
}

void data_memory_remove(const char* name) {
  if (memory_files.erase(name) && name[0] == '@') list_built = false;
}

void data_memory_clear() {
  memory_files.clear();
  list_built = false;
}

void data_fail_writes_after(long long bytes) {
  write_budget = bytes < 0 ? -1 : bytes;
}

std::string data_beside_name(const char* name) {
  return std::string(name) + ".new";
}

namespace {

// The files of an open group: whole under their temporary names, waiting for
// the group to end.
struct BesideGroup {
  bool open = false;
  bool whole = true;
  std::vector<std::string> names;
};
BesideGroup beside_group;

}  // namespace

void data_group_begin() {
  beside_group = BesideGroup();
  beside_group.open = true;
}

bool data_group_end(bool commit) {
  BesideGroup group = std::move(beside_group);
  beside_group = BesideGroup();
  bool ok = commit && group.whole;
  for (const std::string& name : group.names) {
    if (ok) {
      ok = data_rename(data_beside_name(name.c_str()).c_str(), name.c_str());
      if (ok) continue;
    }
    data_abandon_beside(nullptr, name.c_str());
  }
  return ok;
}

DataFile* data_create_beside(const char* name) {
  return data_open(data_beside_name(name).c_str(), "wb");
}

void data_abandon_beside(DataFile* f, const char* name) {
  data_close(f);
  std::string path = write_path(data_beside_name(name).c_str());
  if (!path.empty()) remove(path.c_str());
}

bool data_finish_beside(DataFile* f, const char* name) {
  bool written = data_flush(f);
  data_close(f);
  if (beside_group.open) {
    if (written) {
      beside_group.names.push_back(name);
      return true;
    }
    beside_group.whole = false;
  } else if (written && data_rename(data_beside_name(name).c_str(), name)) {
    return true;
  }
  data_abandon_beside(nullptr, name);
  return false;
}

const char* data_dir(int i) {
  if (!dirs_built) dirs_build();
  if (i < 0 || i >= static_cast<int>(dirs.size())) return nullptr;
  return dirs[i].c_str();
}

int data_dir_count() {
  data_dir(0);
  return static_cast<int>(dirs.size());
}

void data_reset() {
  dirs_built = false;
  dirs.clear();
  list_built = false;
  entries.clear();
  names.clear();
}

void data_make_dirs(const char* path) {
  size_t len = strlen(path);
  if (len >= 1024) return;
  for (size_t i = 0; i < len; i++) {
    if (path[i] == '/' && i > 0) mkdir(std::string(path, i).c_str(), 0755);
  }
}

DataFile* data_open(const char* name, const char* mode) {
  if (!list_built) list_build();
  if (!memory_files.empty() && mode_reads(mode)) {
    if (DataFile* f = memory_open(name)) return f;
  }
  if (name[0] != '@') return plain_open(name, mode);
  const char* rest = name + 1;
  for (const std::string& dir : dirs) {
    std::string path = dir + rest;
    if (path.size() > 511) path.resize(511);
    if (DataFile* f = plain_open(path.c_str(), mode)) return f;
  }
  if (!mode_reads(mode)) return nullptr;
  size_t n = strlen(rest);
  for (const FileEntry& e : entries) {
    if (e.name.size() < n || strncasecmp(e.name.c_str(), rest, n) != 0) continue;
    if (e.name.size() == n) return entry_open(e, false);
    if (ends_with_ci(e.name, n, ".gz")) return entry_open(e, true);
  }
  return nullptr;
}

void data_close(DataFile* f) {
  if (!f) return;
  if (f->inflating) inflateEnd(&f->gz->z);
  if (f->file) fclose(f->file);
  delete f;
}

int data_getc(DataFile* f) {
  if (f->pushback >= 0) {
    int c = f->pushback;
    f->pushback = -1;
    return c;
  }
  if (f->pos >= f->length) return -1;
  int c;
  if (f->gzip) {
    if (gzip_fill(f) == 0) return -1;
    c = *f->gz->out_read++;
  } else {
    c = getc(f->file);
    if (c == EOF) return -1;
  }
  f->pos++;
  return c;
}

void data_ungetc(DataFile* f, int c) {
  if (c >= 0) f->pushback = c & 0xff;
}

char* data_gets(DataFile* f, char* buf, int n) {
  if (n <= 0) return nullptr;
  int i = 0;
  while (i < n - 1) {
    int c = data_getc(f);
    if (c < 0) break;
    buf[i++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buf[i] = 0;
  return i == 0 ? nullptr : buf;
}

size_t data_read(DataFile* f, void* buf, size_t n) {
  unsigned char* dst = static_cast<unsigned char*>(buf);
  size_t done = 0;
  if (n > 0 && f->pushback >= 0) {
    dst[done++] = static_cast<unsigned char>(f->pushback);
    f->pushback = -1;
  }
  size_t left = static_cast<size_t>(f->length - f->pos);
  if (n - done > left) n = done + left;
  if (f->gzip) {
    while (done < n) {
      size_t ready = gzip_fill(f);
      if (ready == 0) break;
      size_t take = std::min(ready, n - done);
      memcpy(dst + done, f->gz->out_read, take);
      f->gz->out_read += take;
      f->pos += static_cast<int32_t>(take);
      done += take;
    }
  } else if (done < n) {
    size_t got = fread(dst + done, 1, n - done, f->file);
    f->pos += static_cast<int32_t>(got);
    done += got;
  }
  return done;
}

bool data_seek(DataFile* f, long offset) {
  if (f->gzip || offset < 0 || offset >= f->length) return false;
  if (fseek(f->file, f->base + offset, SEEK_SET) != 0) return false;
  f->pushback = -1;
  // Later reads of an archive member stay bounded by its end.
  f->pos = static_cast<int32_t>(offset);
  return true;
}

size_t data_write(DataFile* f, const void* buf, size_t n) {
  size_t allowed = n;
  if (write_budget >= 0) {
    allowed = std::min<size_t>(n, static_cast<size_t>(write_budget));
    write_budget -= static_cast<long long>(allowed);
  }
  size_t done = allowed ? fwrite(buf, 1, allowed, f->file) : 0;
  if (done < n) f->write_failed = true;
  return done;
}

int data_printf(DataFile* f, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char small[256];
  va_list again;
  va_copy(again, args);
  int n = vsnprintf(small, sizeof small, fmt, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return n;
  }
  std::string text;
  const char* out = small;
  if (static_cast<size_t>(n) >= sizeof small) {
    text.resize(static_cast<size_t>(n) + 1);
    vsnprintf(text.data(), text.size(), fmt, again);
    out = text.c_str();
  }
  va_end(again);
  return data_write(f, out, static_cast<size_t>(n)) == static_cast<size_t>(n) ? n : -1;
}

int data_putc(DataFile* f, int c) {
  unsigned char b = static_cast<unsigned char>(c);
  return data_write(f, &b, 1) == 1 ? b : EOF;
}

int data_puts(DataFile* f, const char* s) {
  size_t n = strlen(s);
  return data_write(f, s, n) == n ? 1 : EOF;
}

bool data_flush(DataFile* f) {
  return fflush(f->file) == 0 && !ferror(f->file) && !f->write_failed;
}

bool data_rename(const char* from, const char* to) {
  std::string a = write_path(from), b = write_path(to);
  if (a.empty() || b.empty()) return false;
  return rename(a.c_str(), b.c_str()) == 0;
}

const char* const* data_file_names() {
  if (!list_built) list_build();
  return names.data();
}

void open_home_folder() {
  const char* home = data_dir(0);
  if (!home) return;
  data_make_dirs(home);
  std::string path = home;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  platform_open_folder(path.c_str());
}
