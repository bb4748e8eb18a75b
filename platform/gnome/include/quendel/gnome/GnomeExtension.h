// The project's GNOME Shell extension (quendel@halvory.org) as files: where
// the shell looks for it, which of its two variants a shell version takes,
// and installing and enabling it for the user who runs this. The backend
// uses the first two to say what is missing; `quendel gnome-extension
// install` uses all of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quendel::gnome {

inline constexpr const char* kExtensionUuid = "quendel@halvory.org";
// What a user without the extension is told to run.
inline constexpr const char* kInstallCommand = "quendel gnome-extension install";

// The user's own extension folder ($XDG_DATA_HOME, else ~/.local/share,
// then gnome-shell/extensions/quendel@halvory.org); empty without a home.
std::string UserExtensionDir();
// The system's, one per $XDG_DATA_DIRS entry (default /usr/local/share and
// /usr/share), in the order the shell searches them.
std::vector<std::string> SystemExtensionDirs();
// The first folder the shell would load the extension from (the user's
// before the system's): one holding metadata.json; empty for none.
std::string InstalledExtensionDir();

// "imports" for GNOME Shell 42-44, "modules" for 45 and later, empty for a
// version string that is neither ("41.2", "", "x").
std::string VariantFor(std::string_view shellVersion);

// The running shell's version from the session bus, else from
// `gnome-shell --version`; empty when neither tells.
std::string DetectShellVersion();

// Writes the variant's files into UserExtensionDir() (replacing an older
// copy there). Returns "" or one line that says what failed.
std::string InstallForUser(std::string_view variant);

// Adds the extension to org.gnome.shell's enabled-extensions (and takes it
// out of disabled-extensions) with `gsettings`, so that the shell loads it
// at its next start. Returns "" or one line that says what failed.
std::string EnableForUser();

// The lists of a gsettings string array as `gsettings get` prints it
// ("['a', 'b']", "@as []") and back ("['a', 'b']"). Pure, for the tests.
std::vector<std::string> ParseStringArray(std::string_view text);
std::string FormatStringArray(const std::vector<std::string>& items);

}  // namespace quendel::gnome
