// Typed lists, the hash set, the byte buffer, the null stream and geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "AllocWatch.h"
#include <vexora/foundation/VxUtils.h>
#include <vexora/platform/core/Exceptions.h>

using namespace vx;
using namespace vx::algo;

namespace {
// Reads through GetItem, so comparing with a plain vector checks count, order and typed access at
// once.
std::vector<int> Items(const TVXIntegerList& l) {
  std::vector<int> v;
  for (int i = 0; i < l.Count(); ++i) v.push_back(l.GetItem(i));
  return v;
}
}  // namespace

// ---------------------------------------------------------------- lists

TEST(VXList, IntegerListEditing) {
  TVXIntegerList l;
  EXPECT_EQ(l.ItemSize(), 4);
  EXPECT_TRUE(l.Changed().Empty());
  EXPECT_EQ(l.Add(5), 0);
  EXPECT_EQ(l.Add(7), 1);
  l.Insert(0, 3);
  EXPECT_EQ(Items(l), (std::vector<int>{3, 5, 7}));
  EXPECT_TRUE(l.Changed().Contains(vxlItems));
  EXPECT_FALSE(l.Changed().Contains(vxlRange));
  // Index 3 equals Count here, one past the last item. Neither this nor a negative index removes
  // anything.
  l.Delete(3);
  l.Delete(-1);
  EXPECT_EQ(Items(l), (std::vector<int>{3, 5, 7}));
  EXPECT_EQ(l.IndexOf(9), -1);
  EXPECT_EQ(l.IndexOf(7), 2);
  l.Insert(3, 8);   // at Count: appends
  l.Insert(99, 9);  // past Count: appends
  l.Insert(1, 4);
  EXPECT_EQ(Items(l), (std::vector<int>{3, 4, 5, 7, 8, 9}));
  l.Delete(0);
  // Indices refer to the list after the first Delete, {4, 5, 7, 8, 9}, so this removes the 9.
  l.Delete(4);
  EXPECT_EQ(Items(l), (std::vector<int>{4, 5, 7, 8}));
  l.SetItem(1, 50);
  EXPECT_EQ(l.GetItem(1), 50);
  l.SetCount(6);
  EXPECT_EQ(Items(l), (std::vector<int>{4, 50, 7, 8, 0, 0})) << "new items are zero";
  l.SetCount(2);
  EXPECT_EQ(Items(l), (std::vector<int>{4, 50}));
}

TEST(VXList, NegativeIndicesAreIgnored) {
  TVXIntegerList l;
  l.Add(1);
  l.Add(2);
  // The two Adds have already set a change flag; it is cleared so that any flag seen below must
  // come from an ignored edit.
  l.SetChanged({});
  // The two ends differ: an Insert past Count appends, but a negative index does nothing.
  l.Insert(-1, 99);
  l.SetItem(-1, 99);
  l.SetItem(2, 99);
  l.Insert(INT32_MIN, 99);
  EXPECT_EQ(Items(l), (std::vector<int>{1, 2}));
  EXPECT_TRUE(l.Changed().Empty()) << "an ignored edit reports no change";
  EXPECT_EQ(l.BaseGetItem(-1), nullptr);
  EXPECT_EQ(l.BaseGetItem(2), nullptr);
  // The typed getter answers an invalid index with zero, where BaseGetItem gives a null pointer,
  // so zero alone does not prove that an item exists.
  EXPECT_EQ(l.GetItem(5), 0);
  l.SetCount(-4);
  EXPECT_EQ(l.Count(), 0);
}

TEST(VXList, ChangesAccumulateUntilClear) {
  TVXDoubleList d;
  d.SetRangeMax(2.5);
  EXPECT_EQ(d.Changed(), TVXListChanges({vxlRange}));
  d.SetCurrentValue(1.0);
  d.SetRangeStep(0.5);
  EXPECT_EQ(d.Changed(), TVXListChanges({vxlRange, vxlCurrentValue}));
  d.Add(1.5);
  EXPECT_TRUE(d.Changed().Contains(vxlItems));
  // Clear resets the items, the ranges, the current value and the change flags together; the item
  // size stays.
  d.Clear();
  EXPECT_TRUE(d.Changed().Empty());
  EXPECT_EQ(d.Count(), 0);
  EXPECT_EQ(d.ItemSize(), 8);
  EXPECT_EQ(d.RangeMax(), 0.0);
  EXPECT_EQ(d.CurrentValue(), 0.0);
  // IndexOf compares bytes: -0.0 is not 0.0.
  d.Add(0.0);
  EXPECT_EQ(d.IndexOf(-0.0), -1);
  EXPECT_EQ(d.IndexOf(0.0), 0);
}

TEST(VXList, AssignCopiesItemsRangesAndChanges) {
  TVXIntegerList a;
  a.Add(10);
  a.Add(20);
  a.SetRangeMin(1);
  a.SetRangeMax(9);
  a.SetRangeStep(2);
  a.SetCurrentValue(5);
  TVXIntegerList b;
  // An item that must be gone afterwards: Assign replaces the contents and does not append.
  b.Add(77);
  b.Assign(a);
  EXPECT_EQ(Items(b), (std::vector<int>{10, 20}));
  EXPECT_EQ(b.RangeMin(), 1);
  EXPECT_EQ(b.RangeMax(), 9);
  EXPECT_EQ(b.RangeStep(), 2);
  EXPECT_EQ(b.CurrentValue(), 5);
  EXPECT_EQ(b.Changed(), a.Changed());
  a.SetItem(0, 11);
  EXPECT_EQ(b.GetItem(0), 10) << "independent copy";

  // A typed list cannot take items of another size.
  TVXDoubleList d;
  d.Add(1.0);
  EXPECT_THROW(b.Assign(d), EConvertError);
  // The size check comes before anything is modified, so a refused Assign leaves the target as it
  // was.
  EXPECT_EQ(Items(b), (std::vector<int>{10, 20}));
  // What counts is the item size, not the list type: 4-byte records fit a list of 4-byte integers.
  TVXRecordList r4(4);
  int32_t v = 42;
  r4.Add(&v);
  b.Assign(r4);
  EXPECT_EQ(Items(b), (std::vector<int>{42}));
  EXPECT_EQ(b.RangeMax(), 9) << "ranges stay when the source has none";
}

TEST(VXList, RecordListAndSelfReferences) {
  struct Rec {
    int32_t id;
    char name[12];
  };
  TVXRecordList l(sizeof(Rec));
  EXPECT_EQ(l.ItemSize(), static_cast<int>(sizeof(Rec)));
  // IndexOf compares whole records by their bytes. The initialisers zero the rest of name, and 4 +
  // 12 bytes leave no padding, so equal values are also equal bytes.
  Rec a{1, "one"}, b{2, "two"};
  l.Add(&a);
  l.Add(&b);
  EXPECT_EQ(static_cast<Rec*>(l.GetItem(1))->id, 2);
  EXPECT_EQ(l.IndexOf(&b), 1);
  l.Clear();
  EXPECT_EQ(l.ItemSize(), static_cast<int>(sizeof(Rec))) << "Clear keeps the record size";
  // Adding or inserting an item of the list itself, while the items move.
  for (int i = 0; i < 40; ++i) {
    Rec r{i, "x"};
    l.Add(&r);
  }
  // The argument points into the list's own storage, which may be reallocated while the item is
  // added. The value must therefore survive the growth.
  for (int i = 0; i < 40; ++i) l.Add(l.GetItem(0));
  // The source item at index 5 is itself shifted by the insertion, yet the value it had before the
  // shift must land at index 1.
  l.Insert(1, l.GetItem(5));
  l.SetItem(2, l.GetItem(2));
  EXPECT_EQ(l.Count(), 81);
  EXPECT_EQ(static_cast<Rec*>(l.GetItem(1))->id, 5);
  // 40 records and 40 copies of item 0 make 80. The insertion moves the last copy from index 79 to
  // 80.
  EXPECT_EQ(static_cast<Rec*>(l.GetItem(80))->id, 0);
  EXPECT_STREQ(static_cast<Rec*>(l.GetItem(80))->name, "x");
}

// ---------------------------------------------------------------- hash

TEST(Hash1, ChainsKeepInsertionOrder) {
  THash1 h(4);
  EXPECT_EQ(h.SlotCount(), 16u);
  // Four bits give 16 slots, and 17 leaves 1 modulo 16. 33, 49 and 0xFFFFFFF1 also fall into slot
  // 1.
  EXPECT_EQ(h.HashFunc(17), 1u);
  EXPECT_TRUE(h.Insert(1));
  // A slot with a single key holds it directly; the second key turns the slot into a chain.
  EXPECT_EQ(h.SlotState(1), THash1::hsKey);
  EXPECT_TRUE(h.Insert(17));
  EXPECT_EQ(h.SlotState(1), THash1::hsChain);
  EXPECT_TRUE(h.Insert(33));
  EXPECT_EQ(h.SlotKeys(1), (std::vector<uint32_t>{1, 17, 33}));
  EXPECT_FALSE(h.Insert(17));
  EXPECT_FALSE(h.Insert(1));
  EXPECT_FALSE(h.Insert(33));
  EXPECT_EQ(h.KeyCount(), 3u);
  // Shares slot 1 with the stored keys, so the whole chain is searched before the answer is no.
  // Key 2 below meets an empty slot instead.
  EXPECT_FALSE(h.KeyPresent(49));
  EXPECT_TRUE(h.KeyPresent(33));
  EXPECT_FALSE(h.KeyPresent(2));
  EXPECT_EQ(h.SlotState(2), THash1::hsEmpty);
  EXPECT_TRUE(h.Insert(0xFFFFFFF1u)) << "keys use all 32 bits";
  EXPECT_EQ(h.SlotKeys(1).back(), 0xFFFFFFF1u);
}

TEST(Hash1, MatchesASetOnManyKeys) {
  // Many chained keys: the chain links must survive the node pool growing.
  THash1 h(6);
  std::set<uint32_t> ref;
  // A fixed seed, and a generator whose sequence the C++ standard defines, make a failure
  // repeatable.
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    // At most 5000 different keys for 20000 insertions, so many are duplicates. The set's own
    // insert result tells which answer is right each time.
    uint32_t k = rng() % 5000 * 977u;
    EXPECT_EQ(h.Insert(k), ref.insert(k).second);
  }
  EXPECT_EQ(h.KeyCount(), ref.size());
  // The step is 977 / 3 = 325 in integer arithmetic. It meets a multiple of 977 only at each 977th
  // probe, so this loop asks mainly for keys that were not inserted.
  for (uint32_t k = 0; k < 5000 * 977u; k += 977u / 3) EXPECT_EQ(h.KeyPresent(k), ref.count(k) == 1) << k;
  // A negative bit count is raised to zero, which leaves one slot that all keys share.
  THash1 tiny(-5);
  EXPECT_EQ(tiny.SlotCount(), 1u);
  EXPECT_TRUE(tiny.Insert(5));
  EXPECT_TRUE(tiny.Insert(6));
  EXPECT_EQ(tiny.SlotKeys(0), (std::vector<uint32_t>{5, 6}));
}

// ---------------------------------------------------------------- byte array

TEST(ByteArray, GrowsAndShrinksInBlocks) {
  TVXByteArray a;
  EXPECT_EQ(a.Size(), 0);
  EXPECT_EQ(a.Capacity(), 4096);
  for (int i = 0; i < 5000; ++i) a.AddByte(static_cast<uint8_t>(i * 7));
  EXPECT_EQ(a.Size(), 5000);
  // Growth reserves a block beyond the size needed at that moment: 4097 + 4096 = 8193, enough for
  // the remaining bytes up to 5000.
  EXPECT_EQ(a.Capacity(), 4097 + 4096) << "grown once, at byte 4097";
  bool intact = true;
  for (int i = 0; i < 5000; ++i) intact = intact && a.Data()[i] == static_cast<uint8_t>(i * 7);
  EXPECT_TRUE(intact);
  a.SetSize(4100);  // within a block of the capacity: only Size moves
  EXPECT_EQ(a.Capacity(), 8193);
  // Now the capacity is more than a block too large, so the storage shrinks to the new size plus
  // one block. The first ten bytes have to survive the move.
  a.SetSize(10);
  EXPECT_EQ(a.Size(), 10);
  EXPECT_EQ(a.Capacity(), 10 + 4096);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.Data()[i], static_cast<uint8_t>(i * 7));
  a.SetSize(-3);
  EXPECT_EQ(a.Size(), 0);
  a.Clear();
  EXPECT_EQ(a.Size(), 0);
  EXPECT_EQ(a.Capacity(), 4096);
}

TEST(ByteArray, AppendFromStreamTakesWhatArrives) {
  TMemoryStream m;
  for (int i = 0; i < 300; ++i) m.WriteByte(static_cast<uint8_t>(i));
  m.SetPosition(100);
  TVXByteArray a;
  // One byte is already there, to show that the stream data goes behind it and does not replace
  // it.
  a.AddByte(0xEE);
  EXPECT_EQ(a.AppendFromStream(&m, 50), 50);
  EXPECT_EQ(a.Size(), 51);
  EXPECT_EQ(a.Data()[1], 100);
  AllocWatch w;
  // 50 bytes from position 100 leave the stream at 150 of 300, so 150 more arrive. The buffer must
  // grow by what is read and not by the length asked for.
  EXPECT_EQ(a.AppendFromStream(&m, INT64_MAX / 2), 150) << "a claimed length past the end";
  EXPECT_LT(w.Largest(), 1u << 16);
  EXPECT_EQ(a.Size(), 201);
  // The last source byte is number 299, stored as 299 - 256 = 43.
  EXPECT_EQ(a.Data()[200], static_cast<uint8_t>(299));
  EXPECT_EQ(a.AppendFromStream(&m, 10), 0);
  EXPECT_EQ(a.AppendFromStream(&m, -1), 0);
  EXPECT_EQ(a.Size(), 201);
}

// ---------------------------------------------------------------- null stream

TEST(NulStream, CountsWithoutKeeping) {
  TNulStream s;
  std::vector<uint8_t> buf(100, 0xAB);
  EXPECT_EQ(s.Write(buf.data(), 100), 100);
  EXPECT_EQ(s.Seek(10, soBeginning), 10);
  // Overwrites positions 10 to 14, inside the 100 bytes already counted, so the position moves but
  // the size does not.
  s.WriteBuffer(buf.data(), 5);
  EXPECT_EQ(s.Size(), 100);
  EXPECT_EQ(s.Position(), 15);
  uint8_t r[4] = {1, 2, 3, 4};
  // The read claims all four bytes and advances the position, although nothing is put into the
  // buffer.
  EXPECT_EQ(s.Read(r, 4), 4);
  EXPECT_EQ(r[0], 1) << "reads leave the buffer untouched";
  EXPECT_EQ(s.Position(), 19);
  EXPECT_EQ(s.Seek(200, soBeginning), 200);
  EXPECT_EQ(s.Size(), 200) << "seeking past the end raises the size";
  EXPECT_EQ(s.Seek(-50, soCurrent), 150);
  EXPECT_EQ(s.Seek(-4, soEnd), 196);
  // A target before the start is held at zero.
  EXPECT_EQ(s.Seek(-1000, soCurrent), 0);
  s.SetSize(20);
  EXPECT_EQ(s.Size(), 20);
  s.Seek(0, soEnd);
  EXPECT_EQ(s.Position(), 20);
  // The position is 20, so the plain sum would overflow a signed 64-bit value.
  EXPECT_EQ(s.Seek(INT64_MAX, soCurrent), INT64_MAX) << "saturates instead of wrapping";
  // As a sink for a writer that patches its header afterwards.
  TNulStream t;
  t.WriteU32LE(0);
  t.WriteBuffer(buf.data(), 64);
  t.Seek(0, soBeginning);
  // Going back over the first four bytes must not count them twice: the size stays 4 + 64 = 68.
  t.WriteU32LE(68);
  t.Seek(0, soEnd);
  EXPECT_EQ(t.Size(), 68);
}

// ---------------------------------------------------------------- geometry

TEST(Geometry, RectangleTests) {
  // Edges belong to the rectangle, so even one of zero size contains its single point.
  EXPECT_TRUE(InRect(0, 0, 0, 0, 0, 0));
  EXPECT_TRUE(InRect(10, 5, 0, 0, 10, 5));
  EXPECT_FALSE(InRect(11, 5, 0, 0, 10, 5));
  EXPECT_FALSE(InRect(5, -1, 0, 0, 10, 5));

  // The first four numbers are the containing rectangle, the last four the one tested. The result
  // is 2 when all corners of the second lie in the first, 1 when some do and 0 when none does, so
  // swapping the two can change the answer.
  struct {
    int r[8];
    int want;
  } pr[] = {
      {{0, 0, 10, 10, 2, 2, 5, 5}, 2},   {{0, 0, 10, 10, 5, 5, 20, 20}, 1}, {{0, 0, 10, 10, 20, 20, 30, 30}, 0},
      {{2, 2, 5, 5, 0, 0, 10, 10}, 0},   {{0, 0, 10, 10, 0, 0, 10, 10}, 2}, {{0, 0, 10, 10, -5, 2, 5, 8}, 1},
      {{0, 0, 10, 10, 2, -5, 8, 20}, 0},  // crossing through without a corner inside
  };
  for (auto& c : pr)
    EXPECT_EQ(RectPRect(c.r[0], c.r[1], c.r[2], c.r[3], c.r[4], c.r[5], c.r[6], c.r[7]), c.want)
        << c.r[4] << "," << c.r[5] << "," << c.r[6] << "," << c.r[7];

  EXPECT_TRUE(RectXRect(0, 0, 10, 10, 5, 5, 20, 20));
  EXPECT_TRUE(RectXRect(10, 10, 0, 0, 5, 5, 20, 20)) << "first rectangle in any corner order";
  EXPECT_TRUE(RectXRect(0, 0, 10, 10, 10, 10, 20, 20)) << "inclusive edges touch";
  EXPECT_FALSE(RectXRect(0, 0, 10, 10, 11, 0, 20, 10));
  EXPECT_FALSE(RectXRect(20, 20, 30, 30, 0, 0, 10, 10));
  EXPECT_FALSE(RectXRect(0, 0, 10, 10, 0, 11, 10, 20));
}

TEST(Geometry, SnapsToAxesAndDiagonals) {
  struct {
    int x2, y2, wx, wy;
  } cases[] = {
      {100, 10, 100, 0},                     // horizontal
      {10, 100, 0, 100},                     // vertical
      {50, 40, 50, 50},                      // dx < 0, dy < 0, ay <= ax: y2 += d
      {40, 50, 50, 50},                      // dx < 0, dy < 0, ay > ax: x2 += d
      {-50, -40, -40, -40},                  // dx > 0, dy > 0, ay <= ax: x2 += d
      {-40, -50, -40, -40},                  // ay > ax: y2 += d
      {-50, 40, -50, 50},                    // dx > 0, dy < 0, ay <= ax: y2 += d
      {-40, 50, -50, 50},                    // ay > ax: x2 -= d
      {50, -40, 50, -50},                    // dy > 0, dx < 0, ay <= ax: y2 -= d
      {40, -50, 50, -50},                    // ay > ax: x2 += d
      {0, 0, 0, 0},         {20, 0, 20, 0},  // dx < 0 with dy = 0, within the 30-pixel band: unchanged
  };
  for (auto c : cases) {
    // The function changes its end point in place, so it works on copies and the messages can
    // still show the input.
    int x2 = c.x2, y2 = c.y2;
    CastPolySelCC(0, 0, x2, y2);
    EXPECT_EQ(x2, c.wx) << c.x2 << "," << c.y2;
    EXPECT_EQ(y2, c.wy) << c.x2 << "," << c.y2;
  }
  int x2 = 110, y2 = 90;  // relative to a first point away from the origin
  // The offset from (10, 10) is (100, 80), closer to a diagonal than to an axis. The shorter side
  // is extended by 20, which moves y2 from 90 to 110.
  CastPolySelCC(10, 10, x2, y2);
  EXPECT_EQ(x2, 110);
  EXPECT_EQ(y2, 110);
}

TEST(Geometry, RectangleTestAndBoxClamp) {
  const struct {
    std::vector<TPoint> p;
    bool rect;
  } shapes[] = {
      {{{10, 10}, {50, 10}, {50, 40}, {10, 40}}, true},
      {{{10, 10}, {10, 40}, {50, 40}, {50, 10}}, true},   // the other way round
      {{{50, 40}, {10, 40}, {10, 10}, {50, 10}}, true},   // starting elsewhere
      {{{10, 10}, {10, 10}, {50, 40}, {10, 40}}, false},  // a zero-length edge
      {{{10, 10}, {50, 10}, {50, 10}, {10, 10}}, false},  // zero height
      {{{10, 10}, {50, 10}, {50, 40}, {11, 40}}, false},  // not closed square
      {{{10, 10}, {50, 10}, {50, 40}}, false},
      {{{10, 10}, {50, 10}, {50, 40}, {10, 40}, {10, 10}}, false},
  };
  // Exactly four points are expected, so an outline that repeats its first point as a fifth is
  // refused.
  for (const auto& s : shapes) EXPECT_EQ(IsRectangle(s.p.data(), static_cast<int>(s.p.size())), s.rect);
  EXPECT_FALSE(IsRectangle(nullptr, 4));

  // Corners are inclusive pixel positions: in a 100 x 80 image the largest are 99 and 79, and a
  // box starting at x = 100 is already outside. Swapped corners come back in order.
  const struct {
    int w, h, x1, y1, x2, y2;
    bool ok;
    int wx1, wy1, wx2, wy2;
  } boxes[] = {
      {100, 80, 10, 10, 50, 40, true, 10, 10, 50, 40},     {100, 80, 50, 40, 10, 10, true, 10, 10, 50, 40},
      {100, 80, -5, -2, 35, 28, true, 0, 0, 35, 28},       {100, 80, 80, 60, 130, 99, true, 80, 60, 99, 79},
      {100, 80, -9, -9, 500, 500, true, 0, 0, 99, 79},     {100, 80, 100, 0, 120, 10, false, 0, 0, 0, 0},
      {100, 80, -20, 5, -1, 10, false, 0, 0, 0, 0},        {0, 80, 0, 0, 5, 5, false, 0, 0, 0, 0},
      {100, 80, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, true, 0, 0, 99, 79},
  };
  for (const auto& b : boxes) {
    int x1 = b.x1, y1 = b.y1, x2 = b.x2, y2 = b.y2;
    ASSERT_EQ(ClampBox(b.w, b.h, x1, y1, x2, y2), b.ok) << b.x1 << "," << b.y1;
    // For a refused box only the return value is checked; the coordinates are not compared.
    if (b.ok) {
      EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{b.wx1, b.wy1, b.wx2, b.wy2}));
    }
  }
}

TEST(Geometry, Distances) {
  // A segment of zero length has no direction, so the distance to its single point is expected.
  EXPECT_DOUBLE_EQ(DistPoint2Seg(0, 5, 0, 0, 0, 0), 5);
  EXPECT_DOUBLE_EQ(DistPoint2Seg(10, 0, 0, 0, 5, 0), 5);
  // The foot of the perpendicular lies before the start, so the nearest point is (0, 0) and the
  // sides 3 and 4 give 5.
  EXPECT_DOUBLE_EQ(DistPoint2Seg(-3, 4, 0, 0, 5, 0), 5);
  EXPECT_DOUBLE_EQ(DistPoint2Seg(2, 7, 0, 0, 5, 0), 7);
  // The line goes on past (5, 0), so only the height of 7 counts; for the segment the distance
  // would be measured to its end point.
  EXPECT_DOUBLE_EQ(DistPoint2Line(10, 7, 0, 0, 5, 0), 7);
  EXPECT_DOUBLE_EQ(DistPoint2Line(0, 2, 0, 0, 2, 2), std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(DistPoint2Line(3, 4, 1, 1, 1, 1), std::sqrt(13.0)) << "coincident points: distance to the point";
  // Coordinates whose products overflow 32 bits.
  EXPECT_DOUBLE_EQ(DistPoint2Line(0, 100000, -100000, 0, 100000, 0), 100000);
  EXPECT_DOUBLE_EQ(DistPoint2Seg(0, 100000, -100000, 0, 100000, 0), 100000);

  EXPECT_EQ(VXFloor(2.7L), 2);
  // Rounds towards minus infinity, where a plain cast would cut -2.3 to -2.
  EXPECT_EQ(VXFloor(-2.3L), -3);
  EXPECT_EQ(VXFloor(-2.0L), -2);
  EXPECT_EQ(VXFloor(0.0L), 0);
  // Results beyond the range of int are held at its limits, since converting such a value directly
  // is undefined.
  EXPECT_EQ(VXFloor(1e30L), INT32_MAX);
  EXPECT_EQ(VXFloor(-1e30L), INT32_MIN);
}
