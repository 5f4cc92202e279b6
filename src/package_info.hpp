#pragma once
// What the package says of itself: name, version, authors.
#include <string>

namespace talvo {

struct PackageInfo {
  std::string name = "Talvo";
  std::string version;
  unsigned major = 0, minor = 0, patch = 0;
  std::string authors = "Orvane";
  std::string description = "Talvo, éditeur Markdown local-first";
  std::string package_name = "talvo-desk";
};

}  // namespace talvo
