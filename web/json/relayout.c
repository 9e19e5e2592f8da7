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

static u32 keys_seen, numbers_seen;

/* The number of object keys the last layout read, and of numbers. */
EXPORT("relayout_keys") u32 relayout_keys(void) { return keys_seen; }
EXPORT("relayout_numbers") u32 relayout_numbers(void) { return numbers_seen; }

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

/* Whether in[from, to) spells an array index: digits without a leading zero, at most 2^32 - 2. */
static int is_array_index(const u8 *in, u32 from, u32 to) {
  u32 len = to - from;
  if (len == 0 || len > MAX_ARRAY_INDEX_DIGITS || (in[from] == '0' && len > 1)) return 0;
  unsigned long long index = 0;
  for (u32 k = from; k < to; k++) {
    if (!is_digit(in[k])) return 0;
    index = index * 10 + (unsigned long long)(in[k] - '0');
  }
  return index <= MAX_ARRAY_INDEX;
}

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

/* Runs up to this long are copied a byte at a time: the engine's bulk copy is a call that costs
 * more than the loop for the short tokens most documents are made of. */
#define SHORT_RUN_BYTES 32

static inline void copy_bytes(u8 *to, const u8 *from, u32 len) {
  if (len <= SHORT_RUN_BYTES) {
    for (u32 k = 0; k < len; k++) to[k] = from[k];
  } else {
    __builtin_memcpy(to, from, len);
  }
}

/* Where a layout stands between two calls: the state at a token's start. */
static u32 at_i, at_depth, at_keys, at_numbers;
static int at_expect_key;
static unsigned long long at_o;

/* Starts a layout: the next `relayout` call begins at the text's start. */
EXPORT("relayout_start") void relayout_start(void) {
  at_i = 0;
  at_depth = 0;
  at_keys = 0;
  at_numbers = 0;
  at_expect_key = 0;
  at_o = 0;
}

/* Lays out in[0, n) with the indent unit gap[0, gap_len) (none: compact) into out, writing at
 * most `room` bytes. It stops at the first token from in[pause] on and answers PAUSED: the next
 * call goes on from there (the engine compiles a function that runs long only for its next
 * call). At the end it answers the whole output's length (more than `room`: start again with that
 * room), or NOT_HERE, INVALID or TOO_LONG. `stack` holds a byte for each level of nesting (n
 * bytes are always enough). Where `numbers` is not null, the byte offset and length of each number
 * go there in the text's order, two words each (room for n words is always enough). */
EXPORT("relayout") long relayout(const u8 *in, u32 n, const u8 *gap, u32 gap_len, u8 *stack, u8 *out, u32 room,
                                 u32 pause, u32 *numbers) {
  unsigned long long o = at_o;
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
      out[o++] = '\n'; \
      for (u32 l_ = 0; l_ < (levels); l_++) for (u32 g_ = 0; g_ < gap_len; g_++) out[o++] = gap[g_]; \
    } \
    o = end_; \
  } while (0)

  u32 i = at_i;
  u32 depth = at_depth;
  int expect_key = at_expect_key;
  u32 keys = at_keys;
  u32 count = at_numbers;
  if (i == 0) SKIP_SPACE();
  for (;;) {
    if (i >= pause && i < n) {
      at_i = i;
      at_depth = depth;
      at_keys = keys;
      at_numbers = count;
      at_expect_key = expect_key;
      at_o = o;
      return PAUSED;
    }
    if (i >= n) return INVALID;
    u8 c = in[i];
    if (expect_key || c == '"') {
      if (c != '"') return INVALID;
      i++;
      PUT('"');
      u32 body = i;
      /* The plain run, copied as it is. */
      while (i < n) {
        u8 b = in[i];
        if (b == '"' || b == '\\' || b < 0x20) break;
        i++;
      }
      PUT_RUN(body, i - body);
      if (i >= n) return INVALID;
      int is_index;
      if (in[i] == '"') {
        is_index = expect_key && is_digit(in[body]) && is_array_index(in, body, i);
        i++;
      } else {
        /* Escapes: the rest of the string is decoded and written as the engine writes it; a
         * key's decoded characters are followed for the index test. */
        struct index_test t = {1, 0, 0, 0};
        if (expect_key) for (u32 k = body; k < i; k++) index_next(&t, in[k]);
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
            PUT(b);
            i++;
            if (expect_key) index_next(&t, b);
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
          if (expect_key) index_next(&t, cp);
          /* The engine's escapes: the quote, the backslash, control characters (by name where
           * they have one) and surrogate halves without a partner; every other character as it is. */
          if (cp == '"' || cp == '\\') {
            PUT('\\');
            PUT(cp);
          } else if (cp < 0x20 || (cp >= 0xd800 && cp <= 0xdfff)) {
            PUT('\\');
            switch (cp) {
              case 0x08: PUT('b'); break;
              case 0x0c: PUT('f'); break;
              case 0x0a: PUT('n'); break;
              case 0x0d: PUT('r'); break;
              case 0x09: PUT('t'); break;
              default:
                PUT('u');
                PUT(HEX[(cp >> 12) & 15]);
                PUT(HEX[(cp >> 8) & 15]);
                PUT(HEX[(cp >> 4) & 15]);
                PUT(HEX[cp & 15]);
            }
          } else if (cp < 0x80) {
            PUT(cp);
          } else if (cp < 0x800) {
            PUT(0xc0 | (cp >> 6));
            PUT(0x80 | (cp & 0x3f));
          } else if (cp < 0x10000) {
            PUT(0xe0 | (cp >> 12));
            PUT(0x80 | ((cp >> 6) & 0x3f));
            PUT(0x80 | (cp & 0x3f));
          } else {
            PUT(0xf0 | (cp >> 18));
            PUT(0x80 | ((cp >> 12) & 0x3f));
            PUT(0x80 | ((cp >> 6) & 0x3f));
            PUT(0x80 | (cp & 0x3f));
          }
        }
        is_index = expect_key && index_found(&t);
      }
      PUT('"');
      if (!expect_key) goto after_value;
      if (is_index) return NOT_HERE;
      expect_key = 0;
      keys++;
      SKIP_SPACE();
      if (i >= n || in[i] != ':') return INVALID;
      i++;
      PUT(':');
      if (gap_len) PUT(' ');
      SKIP_SPACE();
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
      while (i < n) {
        u8 d = in[i];
        if (!(is_digit(d) || d == '.' || d == 'e' || d == 'E' || d == '-' || d == '+')) break;
        i++;
      }
      PUT_RUN(start, i - start);
      if (numbers) {
        numbers[2 * count] = start;
        numbers[2 * count + 1] = i - start;
      }
      count++;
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
        numbers_seen = count;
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

/* Turns the byte offsets of `count` numbers (as `relayout` wrote them, in order) into offsets in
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
