/*
 * Runs a command through popen and hands back its output and wait status separately.
 */
#include "support/Shell.h"

#include <sys/wait.h>

#include <cstdio>

namespace vxtest {

std::string ShellOutput(const std::string& Cmd, int* RawStatus) {
  std::string out;
  FILE* p = ::popen(Cmd.c_str(), "r");
  if (!p) {
    if (RawStatus) *RawStatus = -1;
    return out;
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int st = ::pclose(p);
  if (RawStatus) *RawStatus = st;
  return out;
}

// The value -1 is no wait status, so it is ruled out before the macros look at it.
int ExitCodeOf(int RawStatus) { return RawStatus != -1 && WIFEXITED(RawStatus) ? WEXITSTATUS(RawStatus) : -1; }

// The text it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& S) {
  std::string r = "'";
  for (char c : S) {
    if (c == '\'') r += "'\\''";
    else r += c;
  }
  return r + "'";
}

}  // namespace vxtest
