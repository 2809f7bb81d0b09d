// The footprint's pixel work, compiled to WebAssembly (see pixelKernels.ts): the cells' fills and
// the text sprites' runs laid over the frame's straight-alpha pixel buffer, a frame at a time.
// Pixel words hold red in their low byte and alpha in their high one (the buffer is an
// ImageData's bytes read as little-endian words).
//
// The blend is one formula for every case, four pixels at a time: a text over its fills mixes
// pixels over nothing, over the fill and over its own edges in no order a branch predictor could
// follow. Its sums are integers below 2^24, exact in single precision, so a result is off the
// exact quotient by rounding alone.

#include <stdint.h>

typedef int32_t i32;
typedef uint32_t u32;

// The integer nearest x, for x in [0, 2^22): x + 1.5 * 2^23 keeps it in the low mantissa bits,
// two adds where a conversion would have the engine check its range.
static inline u32 rnd(float x) {
  float y = x + 12582912.0f;
  u32 b;
  __builtin_memcpy(&b, &y, 4);
  return b - 0x4B400000u;
}

// Source-over of straight-alpha text pixel `v` onto `d`: out alpha o = sa + da (1 - sa), each
// colour channel (c_v sa + c_d da (1 - sa)) / o, all in units of 1/255 and rounded to the nearest.
static inline u32 blend(u32 v, u32 d) {
  i32 sa = (i32)(v >> 24), da = (i32)(d >> 24);
  i32 sk = sa * 255, dk = da * (255 - sa);
  i32 o = sk + dk;
  // nothing over nothing: every sum below is 0, and so is the result
  o += o == 0;
  float inv = 1.0f / (float)o;
  u32 c0 = rnd((float)((i32)(v & 255) * sk + (i32)(d & 255) * dk) * inv);
  u32 c1 = rnd((float)((i32)((v >> 8) & 255) * sk + (i32)((d >> 8) & 255) * dk) * inv);
  u32 c2 = rnd((float)((i32)((v >> 16) & 255) * sk + (i32)((d >> 16) & 255) * dk) * inv);
  u32 a = rnd((float)o * (1.0f / 255.0f));
  return (a << 24) | c0 | (c1 << 8) | (c2 << 16);
}

typedef u32 v4u __attribute__((vector_size(16)));
typedef i32 v4i __attribute__((vector_size(16)));
typedef float v4f __attribute__((vector_size(16)));

// blend, four pixels at a time
static inline v4u blend4(v4u v, v4u d) {
  v4i sa = (v4i)(v >> 24), da = (v4i)(d >> 24);
  v4i sk = sa * 255, dk = da * (255 - sa);
  v4i o = sk + dk;
  o -= o == 0;
  v4f inv = 1.0f / __builtin_convertvector(o, v4f);
  v4i c0 = (v4i)(v & 255) * sk + (v4i)(d & 255) * dk;
  v4i c1 = (v4i)((v >> 8) & 255) * sk + (v4i)((d >> 8) & 255) * dk;
  v4i c2 = (v4i)((v >> 16) & 255) * sk + (v4i)((d >> 16) & 255) * dk;
  const v4f M = {12582912.0f, 12582912.0f, 12582912.0f, 12582912.0f};
  v4u r0 = (v4u)(__builtin_convertvector(c0, v4f) * inv + M) - 0x4B400000u;
  v4u r1 = (v4u)(__builtin_convertvector(c1, v4f) * inv + M) - 0x4B400000u;
  v4u r2 = (v4u)(__builtin_convertvector(c2, v4f) * inv + M) - 0x4B400000u;
  v4u a = (v4u)(__builtin_convertvector(o, v4f) * (1.0f / 255.0f) + M) - 0x4B400000u;
  return (a << 24) | r0 | (r1 << 8) | (r2 << 16);
}

// Blends `len` pixels of `src` over `dst`, four at a time. Where no pixel of a four meets another
// (each is empty or over nothing, as texts that do not touch are), the blend would give each the
// one that is there: those are taken as they are, for a test of all four at once.
static inline void lay_run(u32 *restrict dst, const u32 *restrict src, i32 len) {
  i32 i = 0;
  for (; i + 4 <= len; i += 4) {
    v4u v, d;
    __builtin_memcpy(&v, src + i, 16);
    __builtin_memcpy(&d, dst + i, 16);
    v4i has = (v4i)((v >> 24) != 0);
    if (__builtin_reduce_or(has & (v4i)((d >> 24) != 0)) == 0) d = ((v4u)has & v) | (~(v4u)has & d);
    else d = blend4(v, d);
    __builtin_memcpy(dst + i, &d, 16);
  }
  for (; i < len; i++) dst[i] = blend(src[i], dst[i]);
}

// Blends `n` pixels of `src` onto `dst` (for tests of the blend itself).
void blend_pixels(u32 *restrict dst, const u32 *restrict src, i32 n) { lay_run(dst, src, n); }

// Lays a sprite's runs (per run its row, first column and length inside the sprite's box, and
// where its pixels start in `src`) with the box at (px, py) in `buf`, a buffer `bw` pixels wide,
// clipped to its columns and to rows [y0, y1]. `ends` holds per row the last column written since
// the buffer was cleared (right of it the row holds nothing); the runs move the ends on.
static inline void lay_runs(u32 *restrict buf, i32 bw, i32 *restrict ends, const i32 *restrict runs, i32 nruns,
                            const u32 *restrict src, i32 px, i32 py, i32 y0, i32 y1) {
  for (i32 r = 0; r < 4 * nruns; r += 4) {
    i32 row = py + runs[r];
    if (row < y0 || row > y1) continue;
    i32 col = px + runs[r + 1], len = runs[r + 2], si = runs[r + 3];
    if (col < 0) { len += col; si -= col; col = 0; }
    if (col + len > bw) len = bw - col;
    if (len <= 0) continue;
    if (col + len - 1 > ends[row]) ends[row] = col + len - 1;
    lay_run(buf + row * bw + col, src + si, len);
  }
}

// Lays a sprite's runs (see lay_runs) with its box, which lies inside the buffer, at (px, py).
void blit(u32 *restrict buf, i32 bw, i32 *restrict ends, const i32 *restrict runs, i32 nruns,
          const u32 *restrict src, i32 px, i32 py) {
  lay_runs(buf, bw, ends, runs, nruns, src, px, py, py, 1 << 30);
}

// ---- Filled rectangles, plain and with rounded corners, with anti-aliased edges: the same
// arithmetic as pixelFill.ts, step for step in double precision, so that both lay the very same
// pixels. Each pixel takes the share of its area the shape covers, laid over the buffer (source-over).

// 1.5 * 2^52: x + MAGIC holds the integer nearest x (a half going to the even one) in its low bits,
// for |x| < 2^51. The engine's own conversions check every result for range: this is two adds.
#define MAGIC 6755399441055744.0
static inline i32 low_int(double y) {
  uint64_t b;
  __builtin_memcpy(&b, &y, 8);
  return (i32)(u32)b;
}
// as the script's Math.round: the nearest integer, a half going up (for |x| < 2^31)
static inline i32 round_i(double x) {
  double y = x + MAGIC;
  return low_int(y) + ((y - MAGIC) - x == -0.5);
}
// a whole number |x| < 2^31 as an integer
static inline i32 int_of(double x) { return low_int(x + MAGIC); }
static inline double dmin(double a, double b) { return a < b ? a : b; }
static inline double dmax(double a, double b) { return a > b ? a : b; }
static inline i32 imin(i32 a, i32 b) { return a < b ? a : b; }
static inline i32 imax(i32 a, i32 b) { return a > b ? a : b; }

// Source-over of straight-alpha pixel `s` onto `d`.
static u32 over(u32 s, u32 d) {
  u32 sa = s >> 24;
  if (sa == 255 || d == 0) return s;
  if (sa == 0) return d;
  u32 da = d >> 24;
  double dk = (double)(da * (255 - sa)) / 255;
  double oa = sa + dk;
  double inv = 1 / oa;
  u32 c0 = (u32)(i32)(((double)(s & 255) * sa + (double)(d & 255) * dk) * inv + 0.5) & 255;
  u32 c1 = (u32)(i32)(((double)((s >> 8) & 255) * sa + (double)((d >> 8) & 255) * dk) * inv + 0.5) & 255;
  u32 c2 = (u32)(i32)(((double)((s >> 16) & 255) * sa + (double)((d >> 16) & 255) * dk) * inv + 0.5) & 255;
  return (((u32)(i32)(oa + 0.5) & 255) << 24) | c0 | (c1 << 8) | (c2 << 16);
}

// the rounded rectangle in hand: its corners, radius, the columns and rows inside which the arcs
// lie, and per sample row of the pixel row in hand the samples inside it (see row_spans)
typedef struct {
  double x0, y0, x1, y1, rad, cxl, cxr, cyt, cyb, r2, dy2;
  i32 first[4], last[4];
} Shape;

// Whether sample k of a sample row at squared distance s->dy2 from the arcs' centres lies in the shape.
static int inside(const Shape *s, i32 k) {
  double x = (k + 0.5) / 4;
  if (x < s->x0 || x > s->x1) return 0;
  double dx = x < s->cxl ? s->cxl - x : x > s->cxr ? x - s->cxr : 0;
  return dx * dx + s->dy2 <= s->r2;
}

// The samples of the shape in the four sample rows of pixel row `py` (last < first: none); a
// sample's x is (k + 0.5) / 4.
static void row_spans(Shape *s, i32 py) {
  double r2 = s->rad * s->rad;
  for (i32 j = 0; j < 4; j++) {
    double y = py + (j + 0.5) / 4;
    s->first[j] = 1;
    s->last[j] = 0;
    if (y < s->y0 || y > s->y1) continue;
    double dy = y < s->cyt ? s->cyt - y : y > s->cyb ? y - s->cyb : 0;
    double dy2 = dy * dy;
    if (dy2 > r2) continue;
    double e = __builtin_sqrt(r2 - dy2);
    double a = s->cxl - e, b = s->cxr + e;
    double ta = (a > s->x0 ? a : s->x0) * 4 - 0.5, tb = (b < s->x1 ? b : s->x1) * 4 - 0.5;
    double fa = __builtin_ceil(ta), lb = __builtin_floor(tb);
    // samples left of column 0 and right of the buffer are never counted: bounded there, the
    // ends of a shape that reaches far past the buffer stay whole numbers a conversion takes
    i32 first = int_of(dmax(fa, -8)), last = int_of(dmin(lb, 1 << 30));
    // a sample (all but) on an arc is decided as the one-by-one test decides it, not by the square root's rounding
    if (fa - ta < 1e-6 || ta - fa + 1 < 1e-6 || tb - lb < 1e-6 || lb + 1 - tb < 1e-6) {
      s->r2 = r2;
      s->dy2 = dy2;
      if (inside(s, first - 1)) first--;
      else if (first <= last && !inside(s, first)) first++;
      if (inside(s, last + 1)) last++;
      else if (last >= first && !inside(s, last)) last--;
    }
    s->first[j] = first;
    s->last[j] = last;
  }
}

// Lays rows [py0, py1) of `n` pixels from column `px0`: sL first, sR last and sM between them
// (0: left as it is); `opaque`: sM is opaque. A row right of its end so far is written unread.
static void run(u32 *buf, i32 bw, i32 *ends, i32 py0, i32 py1, i32 px0, i32 n, u32 sL, u32 sM, u32 sR, int opaque) {
  i32 last = px0 + n - 1;
  for (i32 py = py0; py < py1; py++) {
    i32 row = py * bw + px0, end = row + n - 1;
    i32 e = ends[py];
    if (last > e) ends[py] = last;
    if (px0 >= e) {
      // nothing written here yet but perhaps the first pixel (a shared edge)
      u32 d = px0 > e ? 0 : buf[row];
      buf[row] = d == 0 ? sL : sL == 0 ? d : over(sL, d);
      for (i32 i = row + 1; i < end; i++) buf[i] = sM;
      if (n > 1) buf[end] = sR;
      continue;
    }
    u32 d = buf[row];
    if (sL != 0) buf[row] = d == 0 ? sL : over(sL, d);
    if (n == 1) continue;
    if (opaque) for (i32 i = row + 1; i < end; i++) buf[i] = sM;
    else if (sM != 0) {
      for (i32 i = row + 1; i < end; i++) {
        d = buf[i];
        buf[i] = d == 0 ? sM : over(sM, d);
      }
    }
    d = buf[end];
    if (sR != 0) buf[end] = d == 0 ? sR : over(sR, d);
  }
}

// colour `rgb` with the alpha Math.round(a) (for |a| < 2^31; none at all for an alpha of 0 or less)
static inline u32 with_alpha_of(u32 rgb, double a) {
  i32 k = round_i(a);
  return k > 0 ? rgb | (((u32)k & 255) << 24) : 0;
}

// Lays row `py` of the shape that meets a corner, its columns [ix0, cl) and [cr, ix1) sampled.
static void corner_row(u32 *buf, i32 bw, i32 *ends, Shape *s, i32 py, i32 ix0, i32 ix1, i32 cl, i32 cr, u32 rgb, double alpha) {
  i32 row = py * bw;
  row_spans(s, py);
  // a row right of what was written: its pixels are laid as they are
  int clear = ix0 > ends[py];
  if (ix1 - 1 > ends[py]) ends[py] = ix1 - 1;
  i32 f0 = s->first[0], f1 = s->first[1], f2 = s->first[2], f3 = s->first[3];
  i32 l0 = s->last[0], l1 = s->last[1], l2 = s->last[2], l3 = s->last[3];
  i32 last_hits = -1;
  u32 sp = 0;
  for (i32 px = ix0; px < ix1; px++) {
    if (px == cl && cl < cr) {
      // between the corners: the row's own coverage
      u32 sM = with_alpha_of(rgb, alpha * (dmin(s->y1, py + 1) - dmax(s->y0, py)));
      for (i32 i = row + cl, end = row + cr; i < end; i++) {
        u32 d = clear ? 0 : buf[i];
        buf[i] = d == 0 ? sM : sM == 0 ? d : over(sM, d);
      }
      px = cr - 1;
      continue;
    }
    i32 k0 = px * 4, k1 = k0 + 3;
    i32 n0 = imin(l0, k1) - imax(f0, k0) + 1, n1 = imin(l1, k1) - imax(f1, k0) + 1;
    i32 n2 = imin(l2, k1) - imax(f2, k0) + 1, n3 = imin(l3, k1) - imax(f3, k0) + 1;
    i32 hits = imax(n0, 0) + imax(n1, 0) + imax(n2, 0) + imax(n3, 0);
    if (hits != last_hits) {
      last_hits = hits;
      sp = with_alpha_of(rgb, (alpha * hits) / 16);
    }
    u32 d = clear ? 0 : buf[row + px];
    buf[row + px] = d == 0 ? sp : sp == 0 ? d : over(sp, d);
  }
}

// Fills one rectangle of nine numbers `q` (x0, y0, x1, y1 and the corner radius in pixels, then
// red, green and blue (0..255) and alpha (0..1)) over `buf` (bw x bh pixels, `ends` per row the
// last column written), its rows in [from, to) only, each as it is when the whole shape is laid.
// Grows `box` (x0, y0, x1, y1) by the pixels touched.
static void fill_rect(u32 *restrict buf, i32 bw, i32 bh, i32 *restrict ends, const double *q, i32 from, i32 to, i32 *restrict box) {
  Shape s;
  double x0 = q[0], y0 = q[1], x1 = q[2], y1 = q[3], r = q[4];
  if (!(x1 > x0 && y1 > y0) || !(q[8] > 0)) return;
  // (each bounded on both sides first, as int_of asks)
  i32 ix0 = int_of(dmin(bw, dmax(0, __builtin_floor(x0)))), ix1 = int_of(dmax(0, dmin(bw, __builtin_ceil(x1))));
  i32 iy0 = int_of(dmin(bh, dmax(from, dmax(0, __builtin_floor(y0))))), iy1 = int_of(dmax(0, dmin(to, dmin(bh, __builtin_ceil(y1)))));
  if (ix1 <= ix0 || iy1 <= iy0) return;
  double alpha = q[8] * 255;
  u32 rgb = ((u32)(i32)q[5] & 255) | (((u32)(i32)q[6] & 255) << 8) | (((u32)(i32)q[7] & 255) << 16);
  // only the first and the last column can be covered in part
  i32 last = ix1 - 1;
  double covL = dmin(x1, ix0 + 1) - dmax(x0, ix0);
  double covR = dmin(x1, ix1) - dmax(x0, last);
  int opaque = round_i(alpha) >= 255;
  double rad = dmax(0, dmin(r, dmin((x1 - x0) / 2, (y1 - y0) / 2)));
  s.x0 = x0; s.y0 = y0; s.x1 = x1; s.y1 = y1; s.rad = rad;
  s.cxl = x0 + rad; s.cxr = x1 - rad; s.cyt = y0 + rad; s.cyb = y1 - rad;
  // rows [ya, yb) are covered whole and meet no corner: each is the same run of pixels
  i32 ya = y0 > iy0 ? iy0 + 1 : iy0, yb = y1 < iy1 ? iy1 - 1 : iy1;
  if (rad > 0) {
    ya = imax(ya, int_of(dmin(iy1 + 1, __builtin_ceil(s.cyt))));
    yb = imin(yb, int_of(dmax(iy0 - 1, __builtin_floor(s.cyb))));
  }
  if (yb < ya) yb = ya;
  // in rows that meet a corner, columns [ix0, cl) and [cr, ix1) meet it too and are sampled
  i32 cl = int_of(dmax(ix0, dmin(ix1, __builtin_ceil(s.cxl)))), cr = int_of(dmin(ix1, dmax(cl, __builtin_floor(s.cxr))));
  for (i32 py = iy0; py < iy1; py++) {
    if (py == ya) {
      if (yb > ya) run(buf, bw, ends, ya, yb, ix0, ix1 - ix0, with_alpha_of(rgb, alpha * (covL < 1 ? covL : 1)), with_alpha_of(rgb, alpha),
                      with_alpha_of(rgb, alpha * (covR < 1 ? covR : 1)), opaque);
      py = yb;
      if (py >= iy1) break;
    }
    if (rad > 0 && (py < s.cyt || py + 1 > s.cyb)) {
      corner_row(buf, bw, ends, &s, py, ix0, ix1, cl, cr, rgb, alpha);
      continue;
    }
    double rowCov = dmin(y1, py + 1) - dmax(y0, py);
    double c = rowCov < 1 ? rowCov : 1;
    double cL = covL * rowCov, cR = covR * rowCov;
    run(buf, bw, ends, py, py + 1, ix0, ix1 - ix0,
        with_alpha_of(rgb, alpha * (cL < 1 ? cL : 1)), with_alpha_of(rgb, alpha * c),
        with_alpha_of(rgb, alpha * (cR < 1 ? cR : 1)), opaque && c >= 1);
  }
  if (ix0 < box[0]) box[0] = ix0;
  if (iy0 < box[1]) box[1] = iy0;
  if (ix1 - 1 > box[2]) box[2] = ix1 - 1;
  if (iy1 - 1 > box[3]) box[3] = iy1 - 1;
}

// Fills `n` rectangles of nine numbers each (see fill_rect) over `buf`, in their order.
void fill_rects(u32 *restrict buf, i32 bw, i32 bh, i32 *restrict ends, const double *restrict fills, i32 n, i32 *restrict box) {
  for (i32 f = 0; f < n; f++) fill_rect(buf, bw, bh, ends, fills + 9 * f, 0, bh, box);
}

// ---- A whole frame: the fills, then the texts, laid band by band of rows.
//
// The cells go bar by bar, down each bar; laid over the whole buffer at once, every row of a cell
// is a line far from the cache by the time the next pass (the texts, then the put on the canvas)
// comes to it. A band is cleared, filled and written over while it stays near, then left.

// per text: its sprite's runs, their count and its pixels (byte offsets), the box's place and size
enum { T_RUNS, T_NRUNS, T_SRC, T_PX, T_PY, T_BW, T_BH, TEXT_INTS };

// Lays a text's sprite (see lay_runs), clipped to the buffer and to rows [from, to).
static void blit_clipped(u32 *restrict buf, i32 bw, i32 *restrict ends, const i32 *t, i32 from, i32 to, i32 *restrict box) {
  const i32 *runs = (const i32 *)(uintptr_t)t[T_RUNS];
  const u32 *src = (const u32 *)(uintptr_t)t[T_SRC];
  i32 px = t[T_PX], py = t[T_PY];
  i32 y0 = imax(from, py), y1 = imin(to, py + t[T_BH]) - 1;
  i32 x0 = imax(0, px), x1 = imin(bw, px + t[T_BW]) - 1;
  if (y1 < y0 || x1 < x0) return;
  if (x0 < box[0]) box[0] = x0;
  if (y0 < box[1]) box[1] = y0;
  if (x1 > box[2]) box[2] = x1;
  if (y1 > box[3]) box[3] = y1;
  i32 n = t[T_NRUNS];
  if (y0 == py && y1 == py + t[T_BH] - 1 && px >= 0 && px + t[T_BW] + 3 < bw) {
    // wholly inside the band and clear of the buffer's sides (a run reaches past the box's right
    // edge by three pixels at most): laid with no test per run. The row ends are left: the
    // texts come after the fills of their band, and nothing after them in a frame reads the ends
    // of rows the next frame clears.
    u32 *at = buf + py * bw + px;
    for (i32 r = 0; r < 4 * n; r += 4) lay_run(at + runs[r] * bw + runs[r + 1], src + runs[r + 3], runs[r + 2]);
    return;
  }
  lay_runs(buf, bw, ends, runs, n, src, px, py, y0, y1);
}

// Sorts `n` items into the bands of `rows` rows they meet, each band's in their order: per item
// `first` and `last` hold its first and last band (last < first: none). `start` gets bands + 1
// places (band b's items are items[start[b]] .. items[start[b + 1] - 1]), `items` one per item and band.
static void bucket(i32 n, const i32 *first, const i32 *last, i32 bands, i32 *start, i32 *items) {
  for (i32 b = 0; b <= bands; b++) start[b] = 0;
  for (i32 i = 0; i < n; i++) for (i32 b = first[i]; b <= last[i]; b++) start[b + 1]++;
  for (i32 b = 0; b < bands; b++) start[b + 1] += start[b];
  // each band's next free place, kept in `start` one band down and set back after
  for (i32 i = 0; i < n; i++) for (i32 b = first[i]; b <= last[i]; b++) items[start[b]++] = i;
  for (i32 b = bands; b > 0; b--) start[b] = start[b - 1];
  start[0] = 0;
}

// The bands an item of rows [y0, y1] meets, into *first and *last; returns how many.
static i32 bands_of(i32 y0, i32 y1, i32 bh, i32 rows, i32 *first, i32 *last) {
  y0 = imax(0, y0);
  y1 = imin(bh - 1, y1);
  if (y1 < y0) { *first = 0; *last = -1; return 0; }
  *first = y0 / rows;
  *last = y1 / rows;
  return *last - *first + 1;
}

// Clears what the frame before left in rows [old0, old1], then lays `nf` fills (see fill_rect)
// and after them `nt` texts (TEXT_INTS numbers each) over `buf`, band by band of `rows` rows;
// `scratch` has room for `scratch_len` i32s: two per band, two per item and one per item and band it meets;
// `box` gets the pixels touched (x0, y0, x1, y1). Returns 0, or 1 when that does not fit (nothing
// laid, nothing cleared).
i32 lay_frame(u32 *restrict buf, i32 bw, i32 bh, i32 *restrict ends, const double *restrict fills, i32 nf,
              const i32 *restrict texts, i32 nt, i32 old0, i32 old1, i32 rows, i32 *restrict scratch,
              i32 scratch_len, i32 *restrict box) {
  i32 bands = (bh + rows - 1) / rows;
  if (2 * (bands + 1) + 2 * (nf + nt) > scratch_len) return 1;
  i32 *fstart = scratch, *tstart = fstart + bands + 1;
  i32 *ffirst = tstart + bands + 1, *flast = ffirst + nf, *tfirst = flast + nf, *tlast = tfirst + nt;
  i32 *fitems = tlast + nt;
  i32 nfitems = 0, ntitems = 0;
  for (i32 i = 0; i < nf; i++) {
    const double *q = fills + 9 * i;
    // a fill that lays nothing meets no band
    if (!(q[3] > q[1]) || !(q[2] > q[0])) { ffirst[i] = 0; flast[i] = -1; continue; }
    nfitems += bands_of(int_of(dmin(1 << 30, dmax(-1, __builtin_floor(q[1])))), int_of(dmax(-1, dmin(1 << 30, __builtin_ceil(q[3])))) - 1, bh, rows, ffirst + i, flast + i);
  }
  for (i32 i = 0; i < nt; i++) {
    const i32 *t = texts + TEXT_INTS * i;
    ntitems += bands_of(t[T_PY], t[T_PY] + t[T_BH] - 1, bh, rows, tfirst + i, tlast + i);
  }
  if ((i32)(fitems - scratch) + nfitems + ntitems > scratch_len) return 1;
  i32 *titems = fitems + nfitems;
  bucket(nf, ffirst, flast, bands, fstart, fitems);
  bucket(nt, tfirst, tlast, bands, tstart, titems);
  box[0] = box[1] = 1 << 30;
  box[2] = box[3] = -1;
  for (i32 b = 0; b < bands; b++) {
    i32 from = b * rows, to = imin(bh, from + rows);
    i32 c0 = imax(from, old0), c1 = imin(to, old1 + 1);
    if (c1 > c0) {
      __builtin_memset(buf + c0 * bw, 0, 4 * (uintptr_t)(c1 - c0) * (uintptr_t)bw);
      for (i32 y = c0; y < c1; y++) ends[y] = -1;
    }
    for (i32 k = fstart[b]; k < fstart[b + 1]; k++) fill_rect(buf, bw, bh, ends, fills + 9 * fitems[k], from, to, box);
    for (i32 k = tstart[b]; k < tstart[b + 1]; k++) blit_clipped(buf, bw, ends, texts + TEXT_INTS * titems[k], from, to, box);
  }
  return 0;
}
