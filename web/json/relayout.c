/* A valid JSON text laid out again, indented or compact, as the engine's JSON.stringify writes the
 * value the lossless parser reads from it: every number keeps its text, every string is written
 * the way the engine writes the string it holds. Built to WebAssembly (scripts/wasm-build.sh) and
 * called from relayout.ts, which hands over the text's UTF-8 and reads back the result's.
 *
 * Nothing here allocates: the caller lays out the memory (the text, the indent unit, a byte for
 * each level of nesting and the output) and lays out again, with more room for the output, when
 * the first room was short. */

typedef unsigned char u8;
typedef unsigned int u32;

/* What `relayout` answers when a value's own layout can differ from the text's: an object key
 * that spells an array index, which the engine lists before the other keys. */
#define NOT_HERE (-1)
/* What it answers for a text that is not valid JSON after all. */
#define INVALID (-2)
/* What it answers when the output would not fit the memory's 32-bit addresses. */
#define TOO_LONG (-3)
#define MAX_OUTPUT_BYTES 0x7fff0000ULL
/* What it answers when it stops to be called again. */
#define PAUSED (-4)

/* The largest array index, 2^32 - 2, and its length in digits. */
#define MAX_ARRAY_INDEX 4294967294ULL
#define MAX_ARRAY_INDEX_DIGITS 10

#define EXPORT(name) __attribute__((export_name(name)))

static u32 keys_seen;

/* The number of object keys the last layout, or scan of numbers, read. */
EXPORT("relayout_keys") u32 relayout_keys(void) { return keys_seen; }

/* Whether an escape was written as a character beyond ASCII since a layout last started: the
 * layout of a text of ASCII is ASCII unless this says otherwise. */
static int wrote_wide;

EXPORT("relayout_wide") int relayout_wide(void) { return wrote_wide; }

static inline int is_space(u8 c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
static inline int is_digit(u8 c) { return c >= '0' && c <= '9'; }

static inline int hex_value(u8 c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* The four hex digits at p, or -1. */
static inline int hex4(const u8 *p) {
  int a = hex_value(p[0]), b = hex_value(p[1]), c = hex_value(p[2]), d = hex_value(p[3]);
  if ((a | b | c | d) < 0) return -1;
  return (a << 12) | (b << 8) | (c << 4) | d;
}

static const u8 HEX[] = "0123456789abcdef";

/* The array index test of a key read one character at a time. */
struct index_test {
  int digits_only;
  int leading_zero;
  u32 digits;
  unsigned long long index;
};

static void index_next(struct index_test *t, int cp) {
  if (!t->digits_only) return;
  if (cp < '0' || cp > '9' || t->digits > MAX_ARRAY_INDEX_DIGITS) {
    t->digits_only = 0;
    return;
  }
  if (t->digits == 0 && cp == '0') t->leading_zero = 1;
  t->index = t->index * 10 + (unsigned long long)(cp - '0');
  t->digits++;
}

static int index_found(const struct index_test *t) {
  return t->digits_only && t->digits > 0 && t->digits <= MAX_ARRAY_INDEX_DIGITS && !(t->leading_zero && t->digits > 1) &&
         t->index <= MAX_ARRAY_INDEX;
}

/* Runs up to this long are copied by the loop below, eight bytes at a time: the engine's bulk copy
 * is a call that costs more than the copy for the short tokens most documents are made of. */
#define SHORT_RUN_BYTES 32

/* Bytes a short copy may write past its end: the output's room is followed by this many more, and
 * whatever lands there is written over by what follows or lies past the result. */
#define OVERRUN_BYTES 8

static inline void copy_bytes(u8 *to, const u8 *from, u32 len) {
  if (len <= SHORT_RUN_BYTES) {
    /* Eight bytes at a time; reading past `from`'s end stays inside the memory the caller laid out. */
    for (u32 k = 0; k < len; k += 8) {
      unsigned long long v;
      __builtin_memcpy(&v, from + k, 8);
      __builtin_memcpy(to + k, &v, 8);
    }
  } else {
    __builtin_memcpy(to, from, len);
  }
}

/* Where output goes: bytes from `o` on, those beyond `room` only counted. */
struct sink {
  u8 *out;
  unsigned long long o;
  u32 room;
};

static inline __attribute__((always_inline)) void sink_put(struct sink *s, u32 c) {
  if (s->o < s->room) s->out[s->o] = (u8)c;
  s->o++;
}

static inline __attribute__((always_inline)) void sink_run(struct sink *s, const u8 *from, u32 len) {
  if (s->o + len <= s->room) copy_bytes(s->out + s->o, from, len);
  s->o += len;
}

/* The UTF-16 code units of UTF-8 bytes: a character's first byte counts, and a four-byte one
 * stands for two units. */
static inline u32 utf16_units(const u8 *from, u32 len) {
  u32 units = 0;
  for (u32 k = 0; k < len; k++) {
    u8 b = from[k];
    if ((b & 0xc0) != 0x80) units += b >= 0xf0 ? 2 : 1;
  }
  return units;
}

/* Reads the string literal that opens at in[*pi] and writes it, quotes and all, as the engine
 * writes the string it holds; *pi moves past it. Answers its written length in UTF-16 code units,
 * or INVALID. For a key (`key`), *is_index tells whether it spells an array index. */
static inline __attribute__((always_inline)) long string_at(const u8 *in, u32 n, u32 *pi, struct sink *s, int key,
                                                           int *is_index) {
  u32 i = *pi + 1;
  sink_put(s, '"');
  u32 body = i;
  /* The plain run, copied as it is. */
  while (i < n) {
    u8 b = in[i];
    if (b == '"' || b == '\\' || b < 0x20) break;
    i++;
  }
  sink_run(s, in + body, i - body);
  long units = 2 + (long)utf16_units(in + body, i - body);
  if (i >= n) return INVALID;
  if (in[i] == '"') {
    *is_index = 0;
    if (key && is_digit(in[body])) {
      struct index_test t = {1, 0, 0, 0};
      for (u32 k = body; k < i; k++) index_next(&t, in[k]);
      *is_index = index_found(&t);
    }
    *pi = i + 1;
    sink_put(s, '"');
    return units;
  }
  /* Escapes: the rest of the string is decoded and written as the engine writes it; a key's
   * decoded characters are followed for the index test. */
  struct index_test t = {1, 0, 0, 0};
  if (key) for (u32 k = body; k < i; k++) index_next(&t, in[k]);
  for (;;) {
    if (i >= n) return INVALID;
    u8 b = in[i];
    if (b == '"') {
      i++;
      break;
    }
    int cp;
    if (b != '\\') {
      if (b < 0x20) return INVALID;
      sink_put(s, b);
      i++;
      if ((b & 0xc0) != 0x80) units += b >= 0xf0 ? 2 : 1;
      if (key) index_next(&t, b);
      continue;
    }
    if (i + 1 >= n) return INVALID;
    u8 e = in[i + 1];
    i += 2;
    switch (e) {
      case '"': cp = '"'; break;
      case '\\': cp = '\\'; break;
      case '/': cp = '/'; break;
      case 'b': cp = 0x08; break;
      case 'f': cp = 0x0c; break;
      case 'n': cp = 0x0a; break;
      case 'r': cp = 0x0d; break;
      case 't': cp = 0x09; break;
      case 'u':
        if (i + 4 > n || (cp = hex4(in + i)) < 0) return INVALID;
        i += 4;
        break;
      default: return INVALID;
    }
    if (cp >= 0xd800 && cp <= 0xdbff && i + 6 <= n && in[i] == '\\' && in[i + 1] == 'u') {
      int low = hex4(in + i + 2);
      if (low >= 0xdc00 && low <= 0xdfff) {
        i += 6;
        cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
      }
    }
    if (key) index_next(&t, cp);
    /* The engine's escapes: the quote, the backslash, control characters (by name where they have
     * one) and surrogate halves without a partner; every other character as it is. */
    if (cp == '"' || cp == '\\') {
      sink_put(s, '\\');
      sink_put(s, cp);
      units += 2;
    } else if (cp < 0x20 || (cp >= 0xd800 && cp <= 0xdfff)) {
      sink_put(s, '\\');
      switch (cp) {
        case 0x08: sink_put(s, 'b'); units += 2; break;
        case 0x0c: sink_put(s, 'f'); units += 2; break;
        case 0x0a: sink_put(s, 'n'); units += 2; break;
        case 0x0d: sink_put(s, 'r'); units += 2; break;
        case 0x09: sink_put(s, 't'); units += 2; break;
        default:
          sink_put(s, 'u');
          sink_put(s, HEX[(cp >> 12) & 15]);
          sink_put(s, HEX[(cp >> 8) & 15]);
          sink_put(s, HEX[(cp >> 4) & 15]);
          sink_put(s, HEX[cp & 15]);
          units += 6;
      }
    } else if (cp < 0x80) {
      sink_put(s, cp);
      units += 1;
    } else if (cp < 0x800) {
      wrote_wide = 1;
      sink_put(s, 0xc0 | (cp >> 6));
      sink_put(s, 0x80 | (cp & 0x3f));
      units += 1;
    } else if (cp < 0x10000) {
      wrote_wide = 1;
      sink_put(s, 0xe0 | (cp >> 12));
      sink_put(s, 0x80 | ((cp >> 6) & 0x3f));
      sink_put(s, 0x80 | (cp & 0x3f));
      units += 1;
    } else {
      wrote_wide = 1;
      sink_put(s, 0xf0 | (cp >> 18));
      sink_put(s, 0x80 | ((cp >> 12) & 0x3f));
      sink_put(s, 0x80 | ((cp >> 6) & 0x3f));
      sink_put(s, 0x80 | (cp & 0x3f));
      units += 2;
    }
  }
  *is_index = key && index_found(&t);
  *pi = i;
  sink_put(s, '"');
  return units;
}

/* Moves *pi past the white space, the colon and the white space that follow a key; false when
 * there is no colon. */
static inline int past_colon(const u8 *in, u32 n, u32 *pi) {
  u32 i = *pi;
  while (i < n && is_space(in[i])) i++;
  if (i >= n || in[i] != ':') return 0;
  i++;
  while (i < n && is_space(in[i])) i++;
  *pi = i;
  return 1;
}

/* The length of the number that starts at in[i]: its characters run to the next delimiter. */
static inline u32 number_end(const u8 *in, u32 n, u32 i) {
  while (i < n) {
    u8 d = in[i];
    if (!(is_digit(d) || d == '.' || d == 'e' || d == 'E' || d == '-' || d == '+')) break;
    i++;
  }
  return i;
}

/* Where a pass stands at a token's start: in the text, in its nesting, in what it counted and in
 * its output. A pass that pauses keeps it here for its next call. */
struct position {
  u32 i, depth, keys, containers;
  int expect_key;
  unsigned long long o;
};

static const struct position TEXT_START = {0, 0, 0, 0, 0, 0};
static struct position at, m_at, w_at;

/* Starts a layout: the next `relayout` call begins at the text's start. */
EXPORT("relayout_start") void relayout_start(void) {
  at = TEXT_START;
  wrote_wide = 0;
}

/* Lays out in[0, n) with the indent unit gap[0, gap_len) (none: compact) into out, writing at
 * most `room` bytes. It stops at the first token from in[pause] on and answers PAUSED: the next
 * call goes on from there (the engine compiles a function that runs long only for its next
 * call). At the end it answers the whole output's length (more than `room`: start again with that
 * room), or NOT_HERE, INVALID or TOO_LONG. `stack` holds a byte for each level of nesting (n
 * bytes are always enough). */
EXPORT("relayout") long relayout(const u8 *in, u32 n, const u8 *gap, u32 gap_len, u8 *stack, u8 *out, u32 room,
                                 u32 pause) {
  unsigned long long o = at.o;
  /* Whatever would go beyond `room` is only counted: the caller then lays it out again. */
#define PUT(c) do { if (o < room) out[o] = (u8)(c); o++; } while (0)
#define PUT_RUN(from, len) do { \
    if (o + (len) <= room) copy_bytes(out + o, in + (from), (len)); \
    o += (len); \
  } while (0)
#define SKIP_SPACE() while (i < n && is_space(in[i])) i++
#define NEWLINE(levels) do { \
    unsigned long long end_ = o + 1 + (unsigned long long)(levels) * gap_len; \
    if (end_ <= room) { \
      if (end_ - o <= line_start_len) { \
        copy_bytes(out + o, line_start, (u32)(end_ - o)); \
      } else { \
        out[o++] = '\n'; \
        for (u32 l_ = 0; l_ < (levels); l_++) for (u32 g_ = 0; g_ < gap_len; g_++) out[o++] = gap[g_]; \
      } \
    } \
    o = end_; \
  } while (0)

  /* A line break and the indent of the first levels, copied whole for the lines that need no more. */
  u8 line_start[SHORT_RUN_BYTES + OVERRUN_BYTES];
  u32 line_start_len = 1;
  line_start[0] = '\n';
  while (gap_len && line_start_len + gap_len <= SHORT_RUN_BYTES) {
    for (u32 g = 0; g < gap_len; g++) line_start[line_start_len++] = gap[g];
  }

  u32 i = at.i, depth = at.depth, keys = at.keys;
  int expect_key = at.expect_key;
  if (i == 0) SKIP_SPACE();
  for (;;) {
    if (i >= pause && i < n) {
      at = (struct position){i, depth, keys, 0, expect_key, o};
      return PAUSED;
    }
    if (i >= n) return INVALID;
    u8 c = in[i];
    if (expect_key || c == '"') {
      if (c != '"') return INVALID;
      struct sink sk = {out, o, room};
      int is_index = 0;
      if (string_at(in, n, &i, &sk, expect_key, &is_index) < 0) return INVALID;
      o = sk.o;
      if (!expect_key) goto after_value;
      if (is_index) return NOT_HERE;
      expect_key = 0;
      keys++;
      if (!past_colon(in, n, &i)) return INVALID;
      PUT(':');
      if (gap_len) PUT(' ');
      continue;
    }
    if (c == '{' || c == '[') {
      u8 close = c == '{' ? '}' : ']';
      i++;
      SKIP_SPACE();
      PUT(c);
      if (i < n && in[i] == close) {
        i++;
        PUT(close);
        goto after_value;
      }
      stack[depth++] = c == '{';
      if (gap_len) NEWLINE(depth);
      expect_key = c == '{';
      continue;
    }
    if (c == '-' || is_digit(c)) {
      /* A number keeps its text. */
      u32 start = i;
      i = number_end(in, n, i);
      PUT_RUN(start, i - start);
      goto after_value;
    }
    {
      /* true, false or null */
      u32 len = c == 'f' ? 5 : 4;
      if (i + len > n || !(c == 't' || c == 'f' || c == 'n')) return INVALID;
      PUT_RUN(i, len);
      i += len;
    }
  after_value:
    for (;;) {
      SKIP_SPACE();
      if (depth == 0) {
        if (i != n) return INVALID;
        keys_seen = keys;
        return o > MAX_OUTPUT_BYTES ? TOO_LONG : (long)o;
      }
      if (i >= n) return INVALID;
      u8 d = in[i++];
      if (d == ',') {
        PUT(',');
        if (gap_len) NEWLINE(depth);
        SKIP_SPACE();
        expect_key = stack[depth - 1];
        break;
      }
      if (d != (stack[depth - 1] ? '}' : ']')) return INVALID;
      depth--;
      if (gap_len) NEWLINE(depth);
      PUT(d);
    }
  }
#undef PUT
#undef PUT_RUN
#undef SKIP_SPACE
#undef NEWLINE
}

/* Where `numbers_scan` stands between its calls. */
static u32 scan_i, scan_keys, scan_count;
/* Whether the text scanned may spell the key "isLosslessNumber": it has that key, or a \u escape,
 * the one escape that can stand for a letter. */
static int scan_lookalike;

/* Starts a scan: the next `numbers_scan` call begins at the text's start. */
EXPORT("numbers_start") void numbers_start(void) {
  scan_i = 0;
  scan_keys = 0;
  scan_count = 0;
  scan_lookalike = 0;
}

EXPORT("numbers_lookalike") int numbers_lookalike(void) { return scan_lookalike; }

static const u8 LOOKALIKE_KEY[] = "isLosslessNumber";
#define LOOKALIKE_KEY_BYTES 16

int same_bytes(const u8 *a, const u8 *b, u32 n);

/* Writes the byte offset and length of each number of in[0, n), a valid JSON text, to `numbers` in
 * the text's order, two words each (n + 2 words are always enough), and counts the object keys as
 * `relayout` does: what `relayout` finds, without laying anything out, in about half its time. A
 * string is a key when a colon follows it; a key that could spell an array index (it starts with a
 * digit or an escape) is read again as `relayout` reads it; whether the text may spell the key
 * "isLosslessNumber" is kept for `numbers_lookalike`. Answers the number of numbers,
 * NOT_HERE, INVALID where the text ends inside a string, or PAUSED (as `relayout`). A text that
 * is not JSON gets some answer, never a read or write outside what the caller laid out. */
EXPORT("numbers_scan") long numbers_scan(const u8 *in, u32 n, u32 *numbers, u32 pause) {
  u32 i = scan_i, keys = scan_keys, count = scan_count;
  while (i < n) {
    if (i >= pause) {
      scan_i = i;
      scan_keys = keys;
      scan_count = count;
      return PAUSED;
    }
    u8 c = in[i];
    if (c == '"') {
      u32 start = i++;
      while (i < n) {
        u8 b = in[i];
        if (b == '"') break;
        if (b == '\\') {
          if (i + 1 < n && in[i + 1] == 'u') scan_lookalike = 1;
          i += 2;
        } else {
          i++;
        }
      }
      if (i >= n) return INVALID;
      i++;
      u32 j = i;
      while (j < n && is_space(in[j])) j++;
      if (j < n && in[j] == ':') {
        keys++;
        u8 first = in[start + 1];
        if (i - start - 2 == LOOKALIKE_KEY_BYTES && same_bytes(in + start + 1, LOOKALIKE_KEY, LOOKALIKE_KEY_BYTES)) {
          scan_lookalike = 1;
        }
        if (is_digit(first) || first == '\\') {
          struct sink none = {0, 0, 0};
          int is_index = 0;
          u32 k = start;
          if (string_at(in, n, &k, &none, 1, &is_index) < 0) return INVALID;
          if (is_index) return NOT_HERE;
        }
        i = j + 1;
      }
      continue;
    }
    if (c == '-' || is_digit(c)) {
      u32 start = i;
      i = number_end(in, n, i);
      numbers[2 * count] = start;
      numbers[2 * count + 1] = i - start;
      count++;
      continue;
    }
    /* Structure, white space and the letters of true, false and null. */
    i++;
  }
  keys_seen = keys;
  return count;
}

/* Turns the byte offsets of `count` numbers (as `numbers_scan` wrote them, in order) into offsets in
 * the text's UTF-16 code units; a number's length, in ASCII, is the same in both. */
EXPORT("utf16_offsets") void utf16_offsets(const u8 *in, u32 n, u32 *numbers, u32 count) {
  u32 byte = 0, unit = 0;
  for (u32 k = 0; k < count; k++) {
    u32 to = numbers[2 * k];
    for (; byte < to && byte < n; byte++) {
      u8 b = in[byte];
      /* A character's first byte counts; one of four bytes stands for two code units. */
      if ((b & 0xc0) != 0x80) unit += b >= 0xf0 ? 2 : 1;
    }
    numbers[2 * k] = unit;
  }
}

/* ---- the smart layout -----------------------------------------------------------------------
 * Short containers on one line, arrays of scalars packed into full lines, everything else one
 * member a line: two passes over the text. The first measures each container's one-line length
 * (in UTF-16 code units, as widths are counted) in the order the containers open; the second
 * writes, choosing for each container by that length. */

/* A one-line length past any width: lengths are kept below it. */
#define LONG_LINE 0x7fffffffU

static inline u32 saturated(unsigned long long v) { return v > LONG_LINE ? LONG_LINE : (u32)v; }

/* An open container in the measuring pass. */
struct measure_frame {
  u32 index;
  u32 count;
  unsigned long long length;
  /* In an object: the width of the key and ": " of the member being read. */
  unsigned long long key_units;
  u8 is_object;
  u8 scalars_only;
};

/* Container flag: an array whose items are all scalars. */
#define SCALARS_ONLY 1

/* Measures in[0, n): the one-line length of each container goes to lengths[k] and its flags to
 * flags[k], k counting containers in the order they open; `frames` holds one for each level of
 * nesting. Answers the number of containers, NOT_HERE or INVALID (or PAUSED, as `relayout`); the
 * keys read are counted as `relayout_keys` tells. */
/* The smart layout's state between calls, as `relayout_start` for the plain one. */
EXPORT("smart_start") void smart_start(void) {
  m_at = TEXT_START;
  w_at = TEXT_START;
  wrote_wide = 0;
}

EXPORT("smart_measure") long smart_measure(const u8 *in, u32 n, struct measure_frame *frames, u32 *lengths, u8 *flags,
                                           u32 pause) {
  struct sink none = {0, 0, 0};
  u32 i = m_at.i, depth = m_at.depth, containers = m_at.containers, keys = m_at.keys;
  int expect_key = m_at.expect_key;
  unsigned long long item = 0;
  int item_is_scalar = 0;
#define SKIP() while (i < n && is_space(in[i])) i++
  if (i == 0) SKIP();
  for (;;) {
    if (i >= pause && i < n) {
      m_at = (struct position){i, depth, keys, containers, expect_key, 0};
      return PAUSED;
    }
    if (i >= n) return INVALID;
    u8 c = in[i];
    if (expect_key) {
      if (c != '"') return INVALID;
      int is_index = 0;
      long units = string_at(in, n, &i, &none, 1, &is_index);
      if (units < 0) return INVALID;
      if (is_index) return NOT_HERE;
      keys++;
      frames[depth - 1].key_units = (unsigned long long)units + 2;
      expect_key = 0;
      if (!past_colon(in, n, &i)) return INVALID;
      continue;
    }
    if (c == '{' || c == '[') {
      u8 close = c == '{' ? '}' : ']';
      i++;
      SKIP();
      struct measure_frame *f = &frames[depth++];
      f->index = containers++;
      f->count = 0;
      f->length = 0;
      f->is_object = c == '{';
      f->scalars_only = 1;
      if (i < n && in[i] == close) {
        /* Empty: closed at once below. */
        i++;
        depth--;
        lengths[f->index] = 2;
        flags[f->index] = 0;
        item = 2;
        item_is_scalar = 0;
      } else {
        expect_key = c == '{';
        continue;
      }
    } else if (c == '"') {
      int is_index = 0;
      long units = string_at(in, n, &i, &none, 0, &is_index);
      if (units < 0) return INVALID;
      item = (unsigned long long)units;
      item_is_scalar = 1;
    } else if (c == '-' || is_digit(c)) {
      u32 end = number_end(in, n, i);
      item = end - i;
      i = end;
      item_is_scalar = 1;
    } else {
      u32 len = c == 'f' ? 5 : 4;
      if (i + len > n || !(c == 't' || c == 'f' || c == 'n')) return INVALID;
      i += len;
      item = len;
      item_is_scalar = 1;
    }
    /* A value was read: it joins its container, and containers that end close. */
    for (;;) {
      SKIP();
      if (depth == 0) {
        if (i != n) return INVALID;
        keys_seen = keys;
        return (long)containers;
      }
      struct measure_frame *f = &frames[depth - 1];
      f->length += item + (f->is_object ? f->key_units : 0) + (f->count ? 2 : 0);
      f->count++;
      if (!item_is_scalar) f->scalars_only = 0;
      if (i >= n) return INVALID;
      u8 d = in[i++];
      if (d == ',') {
        SKIP();
        expect_key = f->is_object;
        break;
      }
      if (d != (f->is_object ? '}' : ']')) return INVALID;
      depth--;
      lengths[f->index] = saturated(f->length + 2);
      flags[f->index] = !f->is_object && f->scalars_only ? SCALARS_ONLY : 0;
      item = f->length + 2;
      item_is_scalar = 0;
    }
  }
#undef SKIP
}

/* How a container is written. */
#define ON_ONE_LINE 0
#define MEMBER_A_LINE 1
#define PACKED_LINES 2

struct write_frame {
  u8 mode;
  u8 is_object;
  u32 level;
  u32 count;
  /* Packed: the width of the line being filled. */
  unsigned long long line;
  /* In an object written a member a line: the width of the key and ": " before the value. */
  unsigned long long key_units;
};

/* Writes the smart layout of in[0, n), measured by `smart_measure` into `lengths` and `flags`,
 * with the indent unit `unit` repeated `unit_count` times a level (`unit_width` columns in the
 * width tests) and lines of at most `max` columns, into out (at most `room` bytes, as `relayout`).
 * Answers the output's length, INVALID, TOO_LONG or PAUSED. */
EXPORT("smart_write") long smart_write(const u8 *in, u32 n, u32 unit, u32 unit_count, u32 unit_width, int max,
                                       struct write_frame *frames, const u32 *lengths, const u8 *flags, u8 *out,
                                       u32 room, u32 pause) {
  struct sink sk = {out, w_at.o, room};
  struct sink none = {0, 0, 0};
  u32 i = w_at.i, depth = w_at.depth, containers = w_at.containers;
  int expect_key = w_at.expect_key;
  const long long width = unit_width;
#define SKIP() while (i < n && is_space(in[i])) i++
#define INDENT(levels) do { \
    sink_put(&sk, '\n'); \
    for (unsigned long long k_ = (unsigned long long)(levels) * unit_count; k_ > 0; k_--) sink_put(&sk, unit); \
  } while (0)
  if (i == 0) SKIP();
  for (;;) {
    if (i >= pause && i < n) {
      w_at = (struct position){i, depth, 0, containers, expect_key, sk.o};
      return PAUSED;
    }
    if (i >= n) return INVALID;
    u8 c = in[i];
    struct write_frame *parent = depth ? &frames[depth - 1] : 0;
    if (expect_key) {
      int is_index = 0;
      long units = string_at(in, n, &i, &sk, 1, &is_index);
      if (units < 0) return INVALID;
      parent->key_units = (unsigned long long)units + 2;
      sink_put(&sk, ':');
      sink_put(&sk, ' ');
      expect_key = 0;
      if (!past_colon(in, n, &i)) return INVALID;
      continue;
    }
    if (c == '{' || c == '[') {
      u8 close = c == '{' ? '}' : ']';
      u32 index = containers++;
      i++;
      SKIP();
      if (i < n && in[i] == close) {
        /* Empty: "[]" or "{}" at any width. */
        i++;
        sink_put(&sk, c);
        sink_put(&sk, close);
      } else {
        /* The level and the width before the container on its line. */
        long long level = parent ? (long long)parent->level + 1 : 0;
        long long prefix = parent && parent->mode == MEMBER_A_LINE && parent->is_object ? (long long)parent->key_units : 0;
        u8 mode;
        if (parent && parent->mode == ON_ONE_LINE) mode = ON_ONE_LINE;
        else if (level * width + prefix + (long long)lengths[index] <= (long long)max) mode = ON_ONE_LINE;
        else if (flags[index] & SCALARS_ONLY) mode = PACKED_LINES;
        else mode = MEMBER_A_LINE;
        struct write_frame *f = &frames[depth++];
        f->mode = mode;
        f->is_object = c == '{';
        f->level = (u32)level;
        f->count = 0;
        f->line = 0;
        f->key_units = 0;
        sink_put(&sk, c);
        if (mode != ON_ONE_LINE) INDENT(level + 1);
        expect_key = c == '{';
        continue;
      }
    } else if (parent && parent->mode == PACKED_LINES) {
      /* A scalar of a packed array: its width first, then where it goes. */
      unsigned long long units;
      if (c == '"') {
        u32 at = i;
        int is_index = 0;
        long measured = string_at(in, n, &at, &none, 0, &is_index);
        if (measured < 0) return INVALID;
        units = (unsigned long long)measured;
      } else if (c == '-' || is_digit(c)) {
        units = number_end(in, n, i) - i;
      } else {
        units = c == 'f' ? 5 : 4;
      }
      if (parent->count > 0) {
        long long candidate = (long long)(parent->line + 2 + units);
        if (((long long)parent->level + 1) * width + candidate + 1 > (long long)max) {
          sink_put(&sk, ',');
          INDENT(parent->level + 1);
          parent->line = units;
        } else {
          sink_put(&sk, ',');
          sink_put(&sk, ' ');
          parent->line = (unsigned long long)candidate;
        }
      } else {
        parent->line = units;
      }
      goto scalar;
    } else {
    scalar:
      if (c == '"') {
        int is_index = 0;
        if (string_at(in, n, &i, &sk, 0, &is_index) < 0) return INVALID;
      } else if (c == '-' || is_digit(c)) {
        u32 end = number_end(in, n, i);
        sink_run(&sk, in + i, end - i);
        i = end;
      } else {
        u32 len = c == 'f' ? 5 : 4;
        if (i + len > n || !(c == 't' || c == 'f' || c == 'n')) return INVALID;
        sink_run(&sk, in + i, len);
        i += len;
      }
    }
    /* After a value: the separator before the next member, or the ends of containers. */
    for (;;) {
      SKIP();
      if (depth == 0) {
        if (i != n) return INVALID;
        return sk.o > MAX_OUTPUT_BYTES ? TOO_LONG : (long)sk.o;
      }
      struct write_frame *f = &frames[depth - 1];
      if (i >= n) return INVALID;
      u8 d = in[i++];
      if (d == ',') {
        f->count++;
        if (f->mode == ON_ONE_LINE) {
          sink_put(&sk, ',');
          sink_put(&sk, ' ');
        } else if (f->mode == MEMBER_A_LINE) {
          sink_put(&sk, ',');
          INDENT(f->level + 1);
        }
        SKIP();
        expect_key = f->is_object;
        break;
      }
      if (d != (f->is_object ? '}' : ']')) return INVALID;
      if (f->mode != ON_ONE_LINE) INDENT(f->level);
      sink_put(&sk, d);
      depth--;
    }
  }
#undef SKIP
#undef INDENT
}

/* Whether a[0, n) and b[0, n) hold the same bytes: a layout that gives back its text. */
EXPORT("same_bytes") int same_bytes(const u8 *a, const u8 *b, u32 n) {
  u32 k = 0;
  for (; k + 8 <= n; k += 8) {
    unsigned long long x, y;
    __builtin_memcpy(&x, a + k, 8);
    __builtin_memcpy(&y, b + k, 8);
    if (x != y) return 0;
  }
  for (; k < n; k++) if (a[k] != b[k]) return 0;
  return 1;
}

/* Where `nests_deeper` stands between its calls. */
static u32 nest_at;
static int nest_depth, nest_in_string;

EXPORT("nests_start") void nests_start(void) {
  nest_at = 0;
  nest_depth = 0;
  nest_in_string = 0;
}

typedef unsigned long long u64;

/* A bit for each byte of the eight in w (in the order they lie in memory) that equals the byte
 * repeated in `b`: exact, with no carry from one byte into the next. */
static inline u64 bytes_equal(u64 w, u64 b) {
  const u64 low7 = 0x7f7f7f7f7f7f7f7fULL, high = 0x8080808080808080ULL;
  u64 v = w ^ b;
  u64 zero = ~(((v & low7) + low7) | v) & high;
  return ((zero >> 7) * 0x0102040810204080ULL) >> 56;
}

/* Bit k of the answer: whether an odd number of the bits 0 to k of x are set. */
static inline u64 prefix_xor(u64 x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

/* Whether the UTF-8 of U+FFFD (EF BF BD) starts in in[from, to) of in[0, n): what an encoder
 * writes for a surrogate half without its partner, as for that character itself. Words of eight
 * ASCII bytes are passed over whole. */
EXPORT("replacement_in") int replacement_in(const u8 *in, u32 n, u32 from, u32 to) {
  if (to > n) to = n;
  u32 i = from;
  for (; i + 8 <= to; i += 8) {
    u64 w;
    __builtin_memcpy(&w, in + i, 8);
    if (!(w & 0x8080808080808080ULL)) continue;
    for (u64 m = bytes_equal(w, 0xefefefefefefefefULL); m; m &= m - 1) {
      u32 k = i + (u32)__builtin_ctzll(m);
      if (k + 2 < n && in[k + 1] == 0xbf && in[k + 2] == 0xbd) return 1;
    }
  }
  for (; i < to; i++) {
    if (in[i] == 0xef && i + 2 < n && in[i + 1] == 0xbf && in[i + 2] == 0xbd) return 1;
  }
  return 0;
}

/* `nests_deeper`'s rule for one byte, in_string and depth carried; false once the depth passes
 * the limit. *i moves past the byte, and past the one a backslash escapes. */
static inline int nest_byte(const u8 *in, u32 *i, int *in_string, int *depth, int limit) {
  u8 c = in[(*i)++];
  if (*in_string) {
    if (c == '"') *in_string = 0;
    else if (c == '\\') (*i)++;
  } else if (c == '"') {
    *in_string = 1;
  } else if ((c | 0x20) == '{') {
    if (++*depth > limit) return 0;
  } else if ((c | 0x20) == '}') {
    (*depth)--;
  }
  return 1;
}

/* Bytes of text a step of `nests_deeper` reads at once. */
#define NEST_BLOCK 64

/* Whether in[0, n), any text, opens more than `limit` brackets or braces at once: 1 or 0, or
 * PAUSED once it has passed in[pause] (call again to go on). Brackets inside strings do not count,
 * a backslash in a string escapes the byte after it, and a closing bracket makes the depth
 * smaller whatever it closes. Quotes, backslashes and brackets are single bytes in UTF-8, so the
 * bytes tell what the text's characters tell.
 *
 * The text is read 64 bytes at a time, as masks of its quotes and brackets: in a block without a
 * backslash every quote opens or closes a string, so which bytes lie in strings is the parity of
 * the quotes before them, and the block's brackets change the depth all at once unless its
 * openers could take it past the limit. A block with a backslash is read a byte at a time. */
EXPORT("nests_deeper") int nests_deeper(const u8 *in, u32 n, int limit, u32 pause) {
  u32 i = nest_at;
  int depth = nest_depth, in_string = nest_in_string;
  while (i < n && n - i >= NEST_BLOCK) {
    if (i >= pause) {
      nest_at = i;
      nest_depth = depth;
      nest_in_string = in_string;
      return PAUSED;
    }
    u64 quotes = 0, slashes = 0, opens = 0, closes = 0;
    for (u32 k = 0; k < NEST_BLOCK; k += 8) {
      u64 w;
      __builtin_memcpy(&w, in + i + k, 8);
      u64 folded = w | 0x2020202020202020ULL;
      quotes |= bytes_equal(w, 0x2222222222222222ULL) << k;
      slashes |= bytes_equal(w, 0x5c5c5c5c5c5c5c5cULL) << k;
      opens |= bytes_equal(folded, 0x7b7b7b7b7b7b7b7bULL) << k;
      closes |= bytes_equal(folded, 0x7d7d7d7d7d7d7d7dULL) << k;
    }
    if (slashes) {
      /* The last byte may escape the next block's first: i then stands past it. */
      for (u32 end = i + NEST_BLOCK; i < end;) {
        if (!nest_byte(in, &i, &in_string, &depth, limit)) return 1;
      }
      continue;
    }
    u64 strings = prefix_xor(quotes) ^ (in_string ? ~0ULL : 0);
    in_string = (int)(strings >> 63);
    opens &= ~strings;
    closes &= ~strings;
    int opened = __builtin_popcountll(opens);
    if (depth + opened <= limit) {
      depth += opened - __builtin_popcountll(closes);
    } else {
      /* In the text's order: the limit may be passed before a closer comes. */
      for (u64 left = opens | closes; left; left &= left - 1) {
        if (opens & left & -left) {
          if (++depth > limit) return 1;
        } else {
          depth--;
        }
      }
    }
    i += NEST_BLOCK;
  }
  while (i < n) {
    if (!nest_byte(in, &i, &in_string, &depth, limit)) return 1;
  }
  return 0;
}
