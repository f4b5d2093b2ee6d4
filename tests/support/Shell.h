// Running peer tools from tests: one shell runner and quoting for all areas.
#pragma once
#include <string>

namespace vxtest {

// Runs Cmd through /bin/sh and returns its standard output. *RawStatus gets
// the wait status as pclose gives it (use WIFEXITED/WEXITSTATUS), or −1 when
// the shell could not be started.
std::string ShellOutput(const std::string& Cmd, int* RawStatus = nullptr);
// Exit code of a wait status, −1 when the command did not exit normally.
int ExitCodeOf(int RawStatus);
// Single-quoted for the shell, embedded quotes escaped.
std::string ShellQuote(const std::string& S);

}  // namespace vxtest
