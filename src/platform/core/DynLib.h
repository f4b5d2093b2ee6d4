// Loading a shared library at run time and resolving an entry point.
#pragma once
#include <string>

namespace vx {

class TDynLib {
 public:
  TDynLib() = default;
  explicit TDynLib(const std::string& name) { Load(name); }
  ~TDynLib() { Unload(); }
  TDynLib(const TDynLib&) = delete;
  TDynLib& operator=(const TDynLib&) = delete;

  bool Load(const std::string& name);
  void Unload();
  bool Loaded() const { return handle_ != nullptr; }
  // nullptr when the library is not loaded or lacks the symbol.
  void* Symbol(const std::string& name) const;
  const std::string& LastError() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace vx
