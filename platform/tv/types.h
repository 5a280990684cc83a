// Basic types of the text UI: integers, Boolean, points and rectangles.
#pragma once
#include <cstdint>

typedef unsigned short ushort;
typedef unsigned char uchar;
typedef unsigned int uint;
typedef bool Boolean;
constexpr bool False = false;
constexpr bool True = true;

struct TPoint {
  int x = 0, y = 0;
  TPoint &operator+=(const TPoint &p) { x += p.x; y += p.y; return *this; }
  TPoint &operator-=(const TPoint &p) { x -= p.x; y -= p.y; return *this; }
  // a is taken by value, so the sum is a new point and neither operand changes.
  friend TPoint operator+(TPoint a, const TPoint &b) { return a += b; }
  friend TPoint operator-(TPoint a, const TPoint &b) { return a -= b; }
  friend bool operator==(const TPoint &a, const TPoint &b) { return a.x == b.x && a.y == b.y; }
  friend bool operator!=(const TPoint &a, const TPoint &b) { return !(a == b); }
};

// a is the top-left corner, b the bottom-right corner plus one (exclusive).
class TRect {
public:
  TPoint a, b;
  TRect() = default;
  TRect(int ax, int ay, int bx, int by) : a{ax, ay}, b{bx, by} {}
  TRect(TPoint p1, TPoint p2) : a(p1), b(p2) {}
  TRect &move(int dx, int dy) { a.x += dx; a.y += dy; b.x += dx; b.y += dy; return *this; }
  // Moves each edge outward by dx and dy, so (2,2,5,5).grow(1,1) becomes (1,1,6,6); negative
  // values shrink the rectangle.
  TRect &grow(int dx, int dy) { a.x -= dx; a.y -= dy; b.x += dx; b.y += dy; return *this; }
  TRect &intersect(const TRect &r);
  TRect &Union(const TRect &r);
  bool contains(const TPoint &p) const { return p.x >= a.x && p.x < b.x && p.y >= a.y && p.y < b.y; }
  bool isEmpty() const { return a.x >= b.x || a.y >= b.y; }
  friend bool operator==(const TRect &r, const TRect &s) { return r.a == s.a && r.b == s.b; }
  friend bool operator!=(const TRect &r, const TRect &s) { return !(r == s); }
};

// Keeps the overlap. Rectangles that do not meet give an empty result: (0,0,5,5) with (7,0,9,5)
// leaves a.x 7 and b.x 5, which isEmpty reports.
inline TRect &TRect::intersect(const TRect &r) {
  if (r.a.x > a.x) a.x = r.a.x;
  if (r.a.y > a.y) a.y = r.a.y;
  if (r.b.x < b.x) b.x = r.b.x;
  if (r.b.y < b.y) b.y = r.b.y;
  return *this;
}

// Gives the smallest rectangle covering both, without checking whether either one is empty.
inline TRect &TRect::Union(const TRect &r) {
  if (r.a.x < a.x) a.x = r.a.x;
  if (r.a.y < a.y) a.y = r.a.y;
  if (r.b.x > b.x) b.x = r.b.x;
  if (r.b.y > b.y) b.y = r.b.y;
  return *this;
}

// Base of every framework object: destroy() calls shutDown() and deletes.
class TObject {
public:
  virtual ~TObject() = default;
  static void destroy(TObject *o);
  virtual void shutDown() {}
};

// A null pointer is ignored. shutDown runs while the object is still whole, so an override can
// detach it before delete.
inline void TObject::destroy(TObject *o) {
  if (o) {
    o->shutDown();
    delete o;
  }
}
