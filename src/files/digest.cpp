// RIPEMD-160: the message digest that identifies the data release, fingerprints
// tracks and proves a server password without sending it.
#include <cstring>

#include "files/files.h"

namespace {

// Message word used by each of the 80 steps, left line then right line.
const uint8_t kWordLeft[80] = {0, 1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15,  //
                               7, 4,  13, 1,  10, 6,  15, 3,  12, 0, 9,  5,  2,  14, 11, 8,   //
                               3, 10, 14, 4,  9,  15, 8,  1,  2,  7, 0,  6,  13, 11, 5,  12,  //
                               1, 9,  11, 10, 0,  8,  12, 4,  13, 3, 7,  15, 14, 5,  6,  2,   //
                               4, 0,  5,  9,  7,  12, 2,  10, 14, 1, 3,  8,  11, 6,  15, 13};
// Indexed by step j (0 to 79) in digest_block; every entry picks one of the 16 message words
// x[0..15].
const uint8_t kWordRight[80] = {5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,  //
                                6,  11, 3,  7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,   //
                                15, 5,  1,  3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,  //
                                8,  6,  4,  1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14,  //
                                12, 15, 10, 4, 1, 5,  8,  7,  6,  2,  13, 14, 0,  3,  9,  11};

// Left rotation (bits) of each step.
const uint8_t kShiftLeft[80] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,   //
                                7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,  //
                                11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,   //
                                11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12,  //
                                9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
const uint8_t kShiftRight[80] = {8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,   //
                                 9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,  //
                                 9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,   //
                                 15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8,   //
                                 8,  5,  12, 9,  12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};

// Additive constant of each round of 16 steps.
const uint32_t kConstLeft[5] = {0x00000000, 0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xa953fd4e};
const uint32_t kConstRight[5] = {0x50a28be6, 0x5c4dd124, 0x6d703ef3, 0x7a6d76e9, 0x00000000};

// Callers pass only 5 to 15 (the shift tables) or 10, so neither shift count reaches 32.
uint32_t rotate_left(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

// The five boolean functions; the left line uses them in order 0..4 by round,
// the right line in order 4..0.
uint32_t round_function(int round, uint32_t x, uint32_t y, uint32_t z) {
  // The left line passes j / 16 and the right line passes 4 - j / 16, so round is always 0 to 4
  // and the default case serves round 4.
  switch (round) {
    case 0:
      return x ^ y ^ z;
    case 1:
      return (x & y) | (~x & z);
    case 2:
      return (x | ~y) ^ z;
    case 3:
      return (x & z) | (y & ~z);
    default:
      return x ^ (y | ~z);
  }
}

// Compresses one 64-byte block into the chaining words.
void digest_block(uint32_t h[5], const uint8_t* block) {
  // Each word is read little-endian: the bytes 01 02 03 04 give 0x04030201.
  uint32_t x[16];
  for (int i = 0; i < 16; i++) {
    const uint8_t* p = block + 4 * i;
    x[i] = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
  // Both lines start from the same chaining words and run separately; they meet only in the final
  // mix below.
  uint32_t al = h[0], bl = h[1], cl = h[2], dl = h[3], el = h[4];
  uint32_t ar = h[0], br = h[1], cr = h[2], dr = h[3], er = h[4];
  for (int j = 0; j < 80; j++) {
    int round = j / 16;
    // Each step adds the round function, the chosen word and the round constant to a, rotates the
    // sum and adds e. The five words then move down one place, and c is rotated by 10 as it
    // becomes d.
    uint32_t t =
        rotate_left(al + round_function(round, bl, cl, dl) + x[kWordLeft[j]] + kConstLeft[round],
                    kShiftLeft[j]) +
        el;
    al = el;
    el = dl;
    dl = rotate_left(cl, 10);
    cl = bl;
    bl = t;
    t = rotate_left(
            ar + round_function(4 - round, br, cr, dr) + x[kWordRight[j]] + kConstRight[round],
            kShiftRight[j]) +
        er;
    ar = er;
    er = dr;
    dr = rotate_left(cr, 10);
    cr = br;
    br = t;
  }
  // Each new chaining word adds one word from each line at shifted positions. t holds the new h[0]
  // until the end because h[4] still needs the old h[0].
  uint32_t t = h[1] + cl + dr;
  h[1] = h[2] + dl + er;
  h[2] = h[3] + el + ar;
  h[3] = h[4] + al + br;
  h[4] = h[0] + bl + cr;
  h[0] = t;
}

// Any other character gives -1, including the terminator.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Must run before the first digest_update. It also empties a Digest that has been used before.
void digest_init(Digest* d) {
  d->h[0] = 0x67452301;
  d->h[1] = 0xefcdab89;
  d->h[2] = 0x98badcfe;
  d->h[3] = 0x10325476;
  d->h[4] = 0xc3d2e1f0;
  d->fill = 0;
  d->count = 0;
  memset(d->block, 0, sizeof d->block);
  memset(d->result, 0, sizeof d->result);
}

void digest_update(Digest* d, const void* bytes, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  // count is in bytes. digest_final turns it into the bit length it appends.
  d->count += n;
  // Top up a partly filled buffer first, then take whole blocks straight from the input.
  if (d->fill > 0) {
    size_t take = 64 - d->fill;
    if (take > n) take = n;
    memcpy(d->block + d->fill, p, take);
    d->fill += static_cast<uint32_t>(take);
    p += take;
    n -= take;
    // The input was too short to complete the buffer. For example, with fill 60 and n 3, take is
    // 3, fill becomes 63 and nothing is compressed.
    if (d->fill < 64) return;
    digest_block(d->h, d->block);
    d->fill = 0;
  }
  // With fill 0 and n 150, two blocks are compressed directly from the input and the last 22 bytes
  // wait in the buffer with fill 22.
  for (; n >= 64; p += 64, n -= 64) digest_block(d->h, p);
  memcpy(d->block, p, n);
  d->fill = static_cast<uint32_t>(n);
}

void digest_final(Digest* d) {
  // digest_update leaves fill between 0 and 63, so the 0x80 marker always fits in the block.
  uint64_t bits = d->count * 8;
  d->block[d->fill++] = 0x80;
  // No room for the 8-byte length: pad out this block and start another.
  if (d->fill > 56) {
    memset(d->block + d->fill, 0, 64 - d->fill);
    digest_block(d->h, d->block);
    d->fill = 0;
  }
  memset(d->block + d->fill, 0, 56 - d->fill);
  // The bit count goes into bytes 56 to 63, least significant byte first.
  for (int i = 0; i < 8; i++) d->block[56 + i] = static_cast<uint8_t>(bits >> (8 * i));
  digest_block(d->h, d->block);
  d->fill = 0;
  for (int i = 0; i < 5; i++) {
    // Each chaining word is written out little-endian, so result holds 20 bytes.
    for (int k = 0; k < 4; k++) d->result[4 * i + k] = static_cast<uint8_t>(d->h[i] >> (8 * k));
  }
}

std::string digest_hex(const uint8_t digest[20]) {
  static const char digits[] = "0123456789abcdef";
  std::string hex(40, '0');
  for (int i = 0; i < 20; i++) {
    // The high nibble comes first, so the byte 0x3c gives "3c".
    hex[2 * i] = digits[digest[i] >> 4];
    hex[2 * i + 1] = digits[digest[i] & 15];
  }
  return hex;
}

bool digest_matches_hex(const char* hex, const Digest* d) {
  for (int i = 0; i < 20; i++) {
    // A string shorter than 40 digits reaches its terminator, which hex_value rejects, so the loop
    // returns false before reading further.
    int hi = hex_value(hex[2 * i]);
    if (hi < 0) return false;
    int lo = hex_value(hex[2 * i + 1]);
    if (lo < 0) return false;
    // Compares against d->result, which holds the digest only after digest_final has run.
    if ((hi << 4 | lo) != d->result[i]) return false;
  }
  return true;
}
