// Exceptions of the platform layer. Codecs never raise for bad data; these
// are for unrecoverable cases and for stream and file errors, which pass
// through load and save to the caller.
#pragma once
#include <stdexcept>
#include <string>

namespace vx {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& msg) : std::runtime_error(msg) {}
  std::string Message() const { return what(); }
};

class EStreamError : public Exception { public: using Exception::Exception; };
class EReadError : public EStreamError { public: using EStreamError::EStreamError; };
class EWriteError : public EStreamError { public: using EStreamError::EStreamError; };
class EFOpenError : public EStreamError { public: using EStreamError::EStreamError; };
class EFCreateError : public EStreamError { public: using EStreamError::EStreamError; };
class EConvertError : public Exception { public: using Exception::Exception; };
class EOutOfResources : public Exception { public: using Exception::Exception; };
class EInvalidOperation : public Exception { public: using Exception::Exception; };
class EListError : public Exception { public: using Exception::Exception; };
// A stored picture or drawing that cannot be understood.
class EInvalidGraphic : public Exception { public: using Exception::Exception; };
// A component class or form description that cannot be used.
class EComponentError : public Exception { public: using Exception::Exception; };

}  // namespace vx
