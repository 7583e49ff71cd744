#pragma once
// Operator commands on the registry file (what a separate service manager
// would otherwise do).

#include <iosfwd>
#include <string>

namespace vl {

std::string ManagerNamesText();
// "--set NAME=VALUE": DataFolder or a manager setting. Returns the exit code.
int OperatorSet(const std::string& registryPath, const std::string& assignment, std::ostream& out,
                std::ostream& err);
int OperatorShow(const std::string& registryPath, std::ostream& out);
// Reads the password without echo from a terminal, else one line of `in`, and
// stores "AdminHash" as salt + "-" + hash.
int OperatorSetAdminPassword(const std::string& registryPath, std::istream& in, std::ostream& out,
                             std::ostream& err);

}  // namespace vl
