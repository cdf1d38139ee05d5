/*
 * Checks that an address is exactly a release installer download under a given prefix.
 * download_prefix builds the prefix from an origin and an owner. is_download_address then requires
 * a valid three-part version and the matching installer file name after that prefix.
 */
#include "core/installer/download_address.hpp"

#include <vector>

namespace noralux::installer {

namespace {

// Empty pieces are kept: "1..2" gives three parts with an empty one in the middle, and "" gives a
// single empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos)
      return parts;
    start = end + 1;
  }
}

bool is_version_component(std::string_view component) {
  if (component.empty() || component.size() > 6)
    return false;
  for (char c : component) {
    if (c < '0' || c > '9')
      return false;
  }
  // Leading zeros are refused, so "07" fails while "0" and "70" pass.
  return component == "0" || component.front() != '0';
}

}  // namespace

std::string download_prefix(std::string_view web_origin, std::string_view owner) {
  // Trailing slashes are stripped, so an origin given with or without them yields the same prefix.
  while (!web_origin.empty() && web_origin.back() == '/')
    web_origin.remove_suffix(1);
  return std::string(web_origin) + "/" + std::string(owner) +
         "/noralux-releases/releases/download/v";
}

bool is_release_version(std::string_view version) {
  const auto components = split(version, '.');
  if (components.size() != 3)
    return false;
  for (auto component : components) {
    if (!is_version_component(component))
      return false;
  }
  return true;
}

bool is_download_address(std::string_view url, std::string_view prefix) {
  if (url.size() < prefix.size() || url.substr(0, prefix.size()) != prefix)
    return false;
  // After the prefix, "1.2.3/Noralux_1.2.3_x64.exe" splits into exactly two parts. An extra slash
  // makes three parts and fails, and any suffix breaks the file name comparison.
  const auto parts = split(url.substr(prefix.size()), '/');
  if (parts.size() != 2)
    return false;
  const auto version = parts[0];
  if (!is_release_version(version))
    return false;
  return parts[1] == "Noralux_" + std::string(version) + "_x64.exe";
}

}  // namespace noralux::installer
