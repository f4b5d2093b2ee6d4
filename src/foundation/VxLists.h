// Lists of fixed-size items that also carry a value range and a current
// value (the scanner capability lists are made of them), and remember what
// an application changed since the last Clear.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <vexora/platform/core/Classes.h>

namespace vx {

enum TVXListChange : uint8_t { vxlItems, vxlRange, vxlCurrentValue };

// A set of TVXListChange. It only accumulates; TVXList::Clear empties it.
class TVXListChanges {
 public:
  constexpr TVXListChanges() = default;
  constexpr TVXListChanges(std::initializer_list<TVXListChange> l) {
    for (TVXListChange c : l) bits_ |= Bit(c);
  }
  constexpr bool Contains(TVXListChange c) const { return (bits_ & Bit(c)) != 0; }
  constexpr void Include(TVXListChange c) { bits_ |= Bit(c); }
  constexpr void Exclude(TVXListChange c) { bits_ &= static_cast<uint8_t>(~Bit(c)); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr uint8_t Bits() const { return bits_; }
  friend constexpr bool operator==(TVXListChanges a, TVXListChanges b) { return a.bits_ == b.bits_; }

 private:
  static constexpr uint8_t Bit(TVXListChange c) { return static_cast<uint8_t>(1u << c); }
  uint8_t bits_ = 0;
};

// Count items of ItemSize bytes each, contiguous. Item addresses stay valid
// until the next change of Count.
class TVXList : public TObject {
 public:
  TVXList();
  std::string ClassName() const override { return "TVXList"; }

  int Count() const { return FCount; }
  int ItemSize() const { return FItemSize; }
  TVXListChanges Changed() const { return FChanged; }
  void SetChanged(TVXListChanges c) { FChanged = c; }

  // New size n (negative counts as 0); the first min(old, n) items remain,
  // new items are zero.
  virtual void SetCount(int n);
  // Ignored unless 0 <= i < Count.
  virtual void Delete(int i);
  // Count 0, items freed, Changed emptied.
  virtual void Clear();
  // Copies Count, ItemSize, Changed and the item bytes.
  virtual void Assign(const TVXList& Source);

  // Appends ItemSize bytes from p; returns the new index.
  int AddItem(const void* p);
  // i >= Count appends; 0 <= i < Count inserts before item i; i < 0 is ignored.
  void InsertItem(int i, const void* p);
  // First item whose bytes equal p's bytes, else -1.
  int IndexOfItem(const void* p) const;
  // Address of item i; nullptr when i is out of range.
  void* BaseGetItem(int i);
  const void* BaseGetItem(int i) const;
  // Ignored unless 0 <= i < Count.
  void BaseSetItem(int i, const void* p);

 protected:
  void SetItemSize(int s) { FItemSize = s < 0 ? 0 : s; }
  void AddChange(TVXListChange c) { FChanged.Include(c); }

 private:
  int FCount = 0;
  int FItemSize = 0;
  std::vector<uint8_t> FItems;
  TVXListChanges FChanged;
};

// Shared shape of the two numeric lists: items of type T and four range values.
template <class T>
class TVXValueList : public TVXList {
 public:
  TVXValueList() { ResetValues(); }

  void Clear() override {
    TVXList::Clear();
    ResetValues();
  }
  // Only from a list of the same item size (otherwise EConvertError); the
  // range values are copied when the source is a list of the same kind.
  void Assign(const TVXList& Source) override;

  int Add(T v) { return AddItem(&v); }
  void Insert(int i, T v) { InsertItem(i, &v); }
  int IndexOf(T v) const { return IndexOfItem(&v); }
  // 0 when i is out of range.
  T GetItem(int i) const;
  void SetItem(int i, T v) { BaseSetItem(i, &v); }

  T RangeMin() const { return FRangeMin; }
  T RangeMax() const { return FRangeMax; }
  T RangeStep() const { return FRangeStep; }
  T CurrentValue() const { return FCurrentValue; }
  void SetRangeMin(T v) {
    FRangeMin = v;
    AddChange(vxlRange);
  }
  void SetRangeMax(T v) {
    FRangeMax = v;
    AddChange(vxlRange);
  }
  void SetRangeStep(T v) {
    FRangeStep = v;
    AddChange(vxlRange);
  }
  void SetCurrentValue(T v) {
    FCurrentValue = v;
    AddChange(vxlCurrentValue);
  }

 private:
  void ResetValues() {
    SetItemSize(static_cast<int>(sizeof(T)));
    FRangeMin = FRangeMax = FRangeStep = FCurrentValue = T{};
  }
  T FRangeMin{}, FRangeMax{}, FRangeStep{}, FCurrentValue{};
};

class TVXDoubleList : public TVXValueList<double> {
 public:
  std::string ClassName() const override { return "TVXDoubleList"; }
};

class TVXIntegerList : public TVXValueList<int32_t> {
 public:
  std::string ClassName() const override { return "TVXIntegerList"; }
};

// Items are records of the size given at creation.
class TVXRecordList : public TVXList {
 public:
  explicit TVXRecordList(int Size) { SetItemSize(Size); }
  std::string ClassName() const override { return "TVXRecordList"; }

  int Add(const void* p) { return AddItem(p); }
  void Insert(int i, const void* p) { InsertItem(i, p); }
  int IndexOf(const void* p) const { return IndexOfItem(p); }
  void* GetItem(int i) { return BaseGetItem(i); }
  void SetItem(int i, const void* p) { BaseSetItem(i, p); }
};

extern template class TVXValueList<double>;
extern template class TVXValueList<int32_t>;

}  // namespace vx
