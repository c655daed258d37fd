#pragma once

#include <sys/types.h>

#include <set>
#include <string>

// What the file-replacement tests share: the contents a replacement finds at its target, the
// names a folder holds afterwards, and the mode a new file gets.
namespace lineshift::test {

inline constexpr char kOld[] = "old contents, longer than the new ones\r\n";

// The names of the entries in `folder`, "." and ".." left out.
std::set<std::string> Names(const std::string& folder);

// The process's file-creation mask, left as it was.
mode_t Umask();

}  // namespace lineshift::test
