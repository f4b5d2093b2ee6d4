// libsane, loaded at run time so that the library works where it is not
// installed. Only the types come from SANE's header.
#pragma once
#include <sane/sane.h>

#include <string>

#include <vexora/platform/core/DynLib.h>

namespace vx {

class TSaneLib {
 public:
  // Loads libsane and calls sane_init the first time; false when either fails.
  bool Open();
  // Ends this use (libsane stays started for the process).
  void Close();
  bool IsOpen() const { return FOpen; }

  SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback) = nullptr;
  void (*exit)() = nullptr;
  SANE_Status (*get_devices)(const SANE_Device***, SANE_Bool) = nullptr;
  SANE_Status (*open)(SANE_String_Const, SANE_Handle*) = nullptr;
  void (*close)(SANE_Handle) = nullptr;
  const SANE_Option_Descriptor* (*get_option_descriptor)(SANE_Handle, SANE_Int) = nullptr;
  SANE_Status (*control_option)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) = nullptr;
  SANE_Status (*get_parameters)(SANE_Handle, SANE_Parameters*) = nullptr;
  SANE_Status (*start)(SANE_Handle) = nullptr;
  SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) = nullptr;
  void (*cancel)(SANE_Handle) = nullptr;

 private:
  bool Resolve();
  TDynLib FLib;
  bool FInit = false;
  bool FOpen = false;
};

// Whether libsane can be loaded (the answer is kept after the first try).
bool SaneLibraryPresent();

}  // namespace vx
