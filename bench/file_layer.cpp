// File layer benchmarks: building the list of every data file, and reading gzip data through
// the layer against zlib's own reader. Prints the time ratios measured in this run.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tools/gen-data/gen_data.h"
#include "bench_util.h"
#include "files/files.h"

namespace {

constexpr size_t kBigSize = 16u << 20;    // bytes of the inflated text, 16 MiB
constexpr size_t kSliceSize = 1u << 20;   // bytes of the byte-by-byte slice, 1 MiB
constexpr size_t kBlockSize = 64u << 10;  // bytes per block read, 64 KiB
constexpr int kTracks = 200;              // tracks/<t>/<s>/<f>: 200 * 4 * 25 loose files
constexpr int kSubdirs = 4;
constexpr int kFilesPerSubdir = 25;
constexpr int kArchives = 10;
constexpr int kMembersPerArchive = 300;

// The data names the read benchmarks open.
constexpr const char* kLooseName = "@media/big.txt";      // stored as media/big.txt.gz
constexpr const char* kMemberName = "@archived/big.txt";  // archive member archived/big.txt.gz
constexpr const char* kPlainName = "@media/slice.txt";    // the first 1 MiB, stored plain

struct Tree {
  std::string root;        // the temporary folder
  std::string loose_gz;    // full path of the loose gzip file, for gzopen
  size_t name_count = 0;   // names data_file_names() must list
  uint32_t big_crc = 0;    // of the 16 MiB text
  uint32_t slice_crc = 0;  // of its first 1 MiB
  size_t packed_size = 0;  // bytes of the 16 MiB text as gzip
};

Tree tree;

void file_put(const std::string& folder, const std::string& name, const std::string& bytes) {
  if (!content_write(folder, name, bytes)) bench_fail("can't write " + folder + name);
}

// Text lines from a fixed-seed generator: repetitive words, varied numbers, so it deflates
// to roughly a third without being trivial.
std::string text_generate(size_t size) {
  static const char* const words[] = {"gate", "berm", "whoop", "table", "rut", "jump", "lap"};
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  std::string text;
  text.reserve(size + 128);
  char line[128];
  while (text.size() < size) {
    uint32_t a = next(), b = next(), c = next();
    int n = snprintf(line, sizeof line, "%s %u x %d.%03u z %d.%03u speed %u\n", words[a % 7],
                     a % 1000, static_cast<int>(b % 4000) - 2000, b % 1000,
                     static_cast<int>(c % 4000) - 2000, c % 1000, (a ^ c) % 90);
    text.append(line, static_cast<size_t>(n));
  }
  text.resize(size);
  return text;
}

// A gzip file holding bytes (header with a file name, as gzip writes it).
std::string gzip_bytes(const std::string& bytes) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    bench_fail("deflateInit2 failed");
  }
  gz_header head{};
  head.name = reinterpret_cast<Bytef*>(const_cast<char*>("big.txt"));
  deflateSetHeader(&z, &head);
  std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) bench_fail("deflate did not finish");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

uint32_t bytes_crc(const void* p, size_t n, uint32_t crc = 0) {
  return static_cast<uint32_t>(crc32(crc, static_cast<const Bytef*>(p), static_cast<uInt>(n)));
}

// Builds the data directory, points QV_HOME at it and XDG_DATA_HOME at an empty home.
void tree_build() {
  tree.root = bench_temp_make();
  std::string data = tree.root + "/data/";
  std::string home = tree.root + "/xdg/Dunerig/";
  data_make_dirs(home.c_str());
  setenv("XDG_DATA_HOME", (tree.root + "/xdg").c_str(), 1);
  setenv("QV_HOME", data.c_str(), 1);

  for (int t = 0; t < kTracks; t++) {
    for (int s = 0; s < kSubdirs; s++) {
      for (int f = 0; f < kFilesPerSubdir; f++) {
        std::string name = "tracks/t" + std::to_string(t) + "/s" + std::to_string(s) + "/f" +
                           std::to_string(f) + ".dat";
        file_put(data, name, name + "\n");
        tree.name_count++;
      }
    }
  }

  std::string text = text_generate(kBigSize);
  tree.big_crc = bytes_crc(text.data(), text.size());
  tree.slice_crc = bytes_crc(text.data(), kSliceSize);
  std::string gz = gzip_bytes(text);
  tree.packed_size = gz.size();
  file_put(data, "media/big.txt.gz", gz);
  file_put(data, "media/slice.txt", text.substr(0, kSliceSize));
  tree.loose_gz = data + "media/big.txt.gz";
  tree.name_count += 2;

  for (int a = 0; a < kArchives; a++) {
    std::vector<ContentFile> members;
    for (int m = 0; m < kMembersPerArchive; m++) {
      std::string name = "gear/p" + std::to_string(a) + "/m" + std::to_string(m) + ".txt";
      members.push_back({name, "member " + std::to_string(m) + "\n"});
    }
    if (a == 0) members.push_back({"archived/big.txt.gz", gz});
    tree.name_count += members.size();
    file_put(data, "pack" + std::to_string(a) + ".saf", archive_bytes(members));
    tree.name_count++;
  }
}

size_t names_count() {
  size_t n = 0;
  for (const char* const* p = data_file_names(); *p; p++) n++;
  return n;
}

// What one way of reading delivered.
struct ReadResult {
  size_t length = 0;
  uint32_t crc = 0;
};

// Reads up to limit bytes of a data file in 64 KiB blocks.
ReadResult blocks_read(const char* name, size_t limit, bool check) {
  static std::vector<unsigned char> buf(kBlockSize);
  DataFile* f = data_open(name, "rb");
  if (!f) bench_fail(std::string("can't open ") + name);
  ReadResult r;
  while (r.length < limit) {
    size_t want = std::min(kBlockSize, limit - r.length);
    size_t got = data_read(f, buf.data(), want);
    if (got == 0) break;
    if (check) r.crc = bytes_crc(buf.data(), got, r.crc);
    r.length += got;
  }
  data_close(f);
  return r;
}

// Reads the loose gzip file with zlib's gzread in 64 KiB blocks.
ReadResult gzread_read(bool check) {
  static std::vector<unsigned char> buf(kBlockSize);
  gzFile g = gzopen(tree.loose_gz.c_str(), "rb");
  if (!g) bench_fail("gzopen failed on " + tree.loose_gz);
  ReadResult r;
  int got;
  while ((got = gzread(g, buf.data(), static_cast<unsigned>(kBlockSize))) > 0) {
    if (check) r.crc = bytes_crc(buf.data(), static_cast<size_t>(got), r.crc);
    r.length += static_cast<size_t>(got);
  }
  if (got < 0) bench_fail("gzread reported an error");
  gzclose(g);
  return r;
}

// Reads the first limit bytes of a data file one data_getc at a time.
ReadResult bytes_read(const char* name, size_t limit, bool check) {
  DataFile* f = data_open(name, "rb");
  if (!f) bench_fail(std::string("can't open ") + name);
  ReadResult r;
  int c;
  while (r.length < limit && (c = data_getc(f)) >= 0) {
    if (check) {
      unsigned char b = static_cast<unsigned char>(c);
      r.crc = bytes_crc(&b, 1, r.crc);
    }
    r.length++;
  }
  data_close(f);
  return r;
}

void result_expect(const char* what, ReadResult got, size_t length, uint32_t crc) {
  if (got.length != length || got.crc != crc) {
    bench_fail(std::string(what) + " read " + std::to_string(got.length) + " bytes, crc32 " +
               std::to_string(got.crc) + "; expected " + std::to_string(length) + " bytes, crc32 " +
               std::to_string(crc));
  }
}

// Every way of reading must deliver the same bytes before any of them is timed.
void reads_verify() {
  size_t listed = names_count();
  if (listed != tree.name_count) {
    bench_fail("data_file_names listed " + std::to_string(listed) + " names, expected " +
               std::to_string(tree.name_count));
  }
  result_expect("data_read (loose .gz)", blocks_read(kLooseName, SIZE_MAX, true), kBigSize,
                tree.big_crc);
  result_expect("gzread", gzread_read(true), kBigSize, tree.big_crc);
  result_expect("data_read (archive member)", blocks_read(kMemberName, SIZE_MAX, true), kBigSize,
                tree.big_crc);
  result_expect("data_getc (gzip slice)", bytes_read(kLooseName, kSliceSize, true), kSliceSize,
                tree.slice_crc);
  result_expect("data_read (gzip slice)", blocks_read(kLooseName, kSliceSize, true), kSliceSize,
                tree.slice_crc);
  result_expect("data_getc (plain slice)", bytes_read(kPlainName, kSliceSize, true), kSliceSize,
                tree.slice_crc);
  result_expect("data_read (plain slice)", blocks_read(kPlainName, kSliceSize, true), kSliceSize,
                tree.slice_crc);
}

// A timed read that comes up short means the layer changed under us; stop rather than report.
void length_expect(size_t got, size_t want) {
  if (got != want)
    bench_fail("a timed read delivered " + std::to_string(got) + " bytes, not " +
               std::to_string(want));
}

void BM_FileListBuild(benchmark::State& state) {
  size_t listed = 0;
  for (auto _ : state) {
    data_reset();
    listed = names_count();
    benchmark::DoNotOptimize(listed);
  }
  if (listed != tree.name_count) bench_fail("the file list changed between runs");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(listed));
}

void BM_ReadGzipDataRead(benchmark::State& state) {
  for (auto _ : state) length_expect(blocks_read(kLooseName, SIZE_MAX, false).length, kBigSize);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBigSize));
}

void BM_ReadGzipGzread(benchmark::State& state) {
  for (auto _ : state) length_expect(gzread_read(false).length, kBigSize);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBigSize));
}

void BM_ReadGzipArchiveMember(benchmark::State& state) {
  for (auto _ : state) length_expect(blocks_read(kMemberName, SIZE_MAX, false).length, kBigSize);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBigSize));
}

// The 1 MiB slice, byte by byte or in blocks; the argument picks gzip (1) or plain (0) storage.
void BM_SliceGetc(benchmark::State& state) {
  const char* name = state.range(0) ? kLooseName : kPlainName;
  for (auto _ : state) length_expect(bytes_read(name, kSliceSize, false).length, kSliceSize);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSliceSize));
}

void BM_SliceBlocks(benchmark::State& state) {
  const char* name = state.range(0) ? kLooseName : kPlainName;
  for (auto _ : state) length_expect(blocks_read(name, kSliceSize, false).length, kSliceSize);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSliceSize));
}

BENCHMARK(BM_FileListBuild)->Iterations(3)->Repetitions(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGzipDataRead)->Apply(best_of_repetitions)->Iterations(2);
BENCHMARK(BM_ReadGzipGzread)->Apply(best_of_repetitions)->Iterations(2);
BENCHMARK(BM_ReadGzipArchiveMember)->Apply(best_of_repetitions)->Iterations(2);
BENCHMARK(BM_SliceGetc)->Arg(1)->Arg(0)->Apply(best_of_repetitions)->Iterations(10);
BENCHMARK(BM_SliceBlocks)->Arg(1)->Arg(0)->Apply(best_of_repetitions)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  if (!bench_init(argc, argv)) return 1;

  tree_build();
  data_reset();
  reads_verify();
  printf(
      "data tree: %zu names; 16 MiB text as %.1f MiB gzip; all reads agree on length and crc32\n",
      tree.name_count, tree.packed_size / 1048576.0);

  BestTimeReporter reporter;
  benchmarks_run(&reporter);
  ratio_print(reporter, "data_read / gzread", "BM_ReadGzipDataRead", "BM_ReadGzipGzread");
  ratio_print(reporter, "archive member data_read / gzread", "BM_ReadGzipArchiveMember",
              "BM_ReadGzipGzread");
  ratio_print(reporter, "data_getc / data_read, 1 MiB gzip", "BM_SliceGetc/1", "BM_SliceBlocks/1");
  ratio_print(reporter, "data_getc / data_read, 1 MiB plain", "BM_SliceGetc/0", "BM_SliceBlocks/0");
  return 0;
}
