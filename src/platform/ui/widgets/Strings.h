// The item list of list boxes and combo boxes: strings with change
// notification; an index out of range raises EListError.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <vexora/platform/core/Delegate.h>
#include <vexora/platform/core/Exceptions.h>

namespace vx {

// Holds strings and one number per string in two parallel vectors, FItems and FData, which must
// keep the same length and order; each method that adds, removes or replaces items updates both.
// Reads and edits of an existing item go through Check, while Insert does its own test because an
// index equal to Count is valid there and appends. OnChange runs after the change is complete, so
// a handler sees the new contents. Clear on an empty list stays silent, but setting an equal
// string still notifies. Assign resets all numbers to 0.
class TStrings {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& operator[](int i) const { return FItems[Check(i)]; }
  const std::string& Strings(int i) const { return FItems[Check(i)]; }
  void SetStrings(int i, const std::string& s) {
    FItems[Check(i)] = s;
    Changed();
  }
  // A number kept with each string; it moves with the string.
  intptr_t Objects(int i) const { return FData[Check(i)]; }
  void SetObjects(int i, intptr_t v) {
    FData[Check(i)] = v;
    Changed();
  }
  int Add(const std::string& s, intptr_t Data = 0) {
    FItems.push_back(s);
    FData.push_back(Data);
    Changed();
    return Count() - 1;
  }
  void Insert(int i, const std::string& s, intptr_t Data = 0) {
    if (i < 0 || i > Count()) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
    FItems.insert(FItems.begin() + i, s);
    FData.insert(FData.begin() + i, Data);
    Changed();
  }
  void Delete(int i) {
    size_t k = Check(i);
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(k));
    FData.erase(FData.begin() + static_cast<std::ptrdiff_t>(k));
    Changed();
  }
  void Clear() {
    if (FItems.empty()) return;
    FItems.clear();
    FData.clear();
    Changed();
  }
  void Assign(const std::vector<std::string>& v) {
    FItems = v;
    FData.assign(v.size(), 0);
    Changed();
  }
  // Case-sensitive; -1 when absent.
  int IndexOf(const std::string& s) const {
    for (size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i] == s) return static_cast<int>(i);
    return -1;
  }
  const std::vector<std::string>& Items() const { return FItems; }
  TNotifyEvent OnChange;

 private:
  size_t Check(int i) const {
    if (i < 0 || i >= Count()) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
    return static_cast<size_t>(i);
  }
  void Changed() {
    if (OnChange) OnChange(nullptr);
  }
  std::vector<std::string> FItems;
  std::vector<intptr_t> FData;
};

}  // namespace vx
