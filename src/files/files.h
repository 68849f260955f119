// Files and resources: data locations, the file layer over directories,
// .saf archives and gzip members, the formatted reader, the message digest.
// Names beginning with '@' are data names searched in the home directory,
// the data directory and the archives; any other name is a plain path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One open file: a loose file, an archive member, or gzip data inflated on the fly.
struct DataFile;

// ---- Data locations and the file layer ----

// The i-th data directory (ending in "/"), or nullptr. Index 0 is the
// writable home directory; the data directory follows it.
const char* data_dir(int i);
// Number of data directories.
int data_dir_count();
// Opens a file; mode is a stdio mode ("rb", "wb"). nullptr on failure.
DataFile* data_open(const char* name, const char* mode);
// Closes the stream, ends the inflater and frees the handle. Accepts nullptr.
void data_close(DataFile* f);
// Next byte 0..255, or -1 at the end.
int data_getc(DataFile* f);
// Puts one byte back as the handle's single look-ahead character.
void data_ungetc(DataFile* f, int c);
// Reads up to n-1 bytes, stopping after a newline, and terminates the text;
// nullptr when the end came before any byte.
char* data_gets(DataFile* f, char* buf, int n);
// Reads at most n bytes, never past the file's end; returns the count delivered.
size_t data_read(DataFile* f, void* buf, size_t n);
// Positions an uncompressed handle at offset from its start; false otherwise.
bool data_seek(DataFile* f, long offset);
// Writing passes straight to the stream (loose files only).
int data_printf(DataFile* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int data_putc(DataFile* f, int c);
int data_puts(DataFile* f, const char* s);
size_t data_write(DataFile* f, const void* buf, size_t n);
// Flushes; false when the stream reports an error (a full disk, say).
bool data_flush(DataFile* f);
// Renames a file; an '@' name means a path in the home directory only.
bool data_rename(const char* from, const char* to);
// The sorted list of every data file name, null-terminated. Built once per run.
const char* const* data_file_names();
// Creates the home directory and opens it in the desktop's file manager.
void open_home_folder();
// Creates every missing directory along path (each prefix up to a '/').
void data_make_dirs(const char* path);
// Forgets the directory and file lists so the next call rebuilds them.
// The lists are otherwise built once per run; tests use this between cases.
void data_reset();

// ---- Shared allocation and strings ----

// Allocates or ends the program with "Out of virtual memory" (status 1).
void* xmalloc(size_t size);
// Reallocates or ends the program as xmalloc does.
void* xrealloc(void* p, size_t size);
// A shared copy of text: equal strings get the same pointer. Never freed.
const char* intern_string(const char* text);

// ---- Formatted reading ----

// scanf-style reading from a DataFile: %d (int32), %f (float), %s and %[
// (char buffers), with widths and %*[ suppression. Returns the number of
// values assigned, or -1 on a literal mismatch or end of input before the
// first assignment.
int data_scanf(DataFile* f, const char* format, ...);

// ---- RIPEMD-160 ----

struct Digest {
  uint32_t h[5];
  uint8_t block[64];
  uint32_t fill;
  uint64_t count;  // bytes absorbed
  uint8_t result[20];
};

// Sets the standard initial chaining values and empties the buffer.
void digest_init(Digest* d);
// Absorbs n bytes.
void digest_update(Digest* d, const void* bytes, size_t n);
// Pads and stores the 20-byte result in d->result.
void digest_final(Digest* d);
// True when the 40 hex digits (either case) equal the finished result.
bool digest_matches_hex(const char* hex, const Digest* d);
// The 40 lower-case hex digits of a 20-byte digest.
std::string digest_hex(const uint8_t digest[20]);
// True when a data directory holds the game's data release (zzzz.saf).
// Also names the log file in the home directory (the run's first log call).
bool identify_data();
// The RIPEMD-160 (first 1 MiB) of the zzzz.saf that ships with the game.
extern const char* const game_data_digest;
