#pragma once

#include <string>

// Where the window keeps its settings file and finds its language files.
//
// The program runs portable when its own folder holds a "language" folder or its settings
// file (the build tree, an unpacked portable archive): both then live beside the program.
// Otherwise it runs installed: the settings file is $XDG_CONFIG_HOME/lineshift/lineshift.ini,
// and a language file is looked up in the user's data folder, then in the share folder of the
// prefix the program was installed into, then in the system's data folders, each under
// "lineshift/language".
//
// Paths are byte strings; a folder ends with its separator.
namespace lineshift::app {

// True when the program file's folder marks a portable installation.
bool RunsPortable(const std::string& programFile);

// The settings file for the program file `programFile`. For an installed program, the
// folder that will hold it is created, so that writing it can succeed.
std::string SettingsFile(const std::string& programFile);

// The language file of `name` for the program file `programFile`. An installed program gets
// the first existing file in the order above, or the user's own path when none exists.
std::string LanguageFile(const std::string& programFile, const std::string& name);

// The README that the about box's link opens when the build names no web page: the one in
// the portable folder, or the installed one in the prefix's share/doc/lineshift.
std::string ReadmeFile(const std::string& programFile);

}  // namespace lineshift::app
