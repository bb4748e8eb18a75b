// quendel gnome-extension install: puts the project's GNOME Shell extension
// (the window bridge the gnome backend reads the desktop through) into the
// user's own extension folder, in the variant of the running GNOME Shell,
// and enables it. The shell loads a new extension at the next login. The
// command needs no desktop: it runs before one is reached.
#include <memory>
#include <string>

#include "commands.h"
#include "quendel/gnome/GnomeExtension.h"

namespace quendel::cli {

namespace {

struct ExtensionArgs {
  std::string action;  // install
  std::string variant = "auto";
  bool noEnable = false;
};

int RunInstall(const ExtensionArgs& args, std::ostream& out, std::ostream& err) {
  std::string variant = args.variant;
  std::string version;
  if (variant == "auto") {
    version = gnome::DetectShellVersion();
    variant = gnome::VariantFor(version);
    if (variant.empty()) {
      err << "quendel: "
          << (version.empty() ? std::string("cannot tell the GNOME Shell version (no shell on the session bus, no "
                                            "gnome-shell program)")
                              : "GNOME Shell " + version + " is older than 42, which the extension needs")
          << "; give --variant imports (GNOME 42-44) or modules (45 and later)\n";
      return ExitFailure;
    }
  }
  if (const std::string why = gnome::InstallForUser(variant); !why.empty()) {
    err << "quendel: " << why << "\n";
    return ExitFailure;
  }
  out << "installed " << gnome::kExtensionUuid << " (" << variant << " variant"
      << (version.empty() ? std::string() : ", for GNOME Shell " + version) << ") in " << gnome::UserExtensionDir()
      << "\n";
  if (!args.noEnable) {
    if (const std::string why = gnome::EnableForUser(); !why.empty()) {
      err << "quendel: installed, but not enabled: " << why << "\n";
      return ExitFailure;
    }
    out << "enabled it (org.gnome.shell enabled-extensions)\n";
  }
  out << "log out and in again: GNOME Shell loads a newly installed extension at login\n";
  return ExitOk;
}

}  // namespace

CLI::App* AddGnomeExtensionCommand(CLI::App& app, Runner& runner, bool& desktopless) {
  auto args = std::make_shared<ExtensionArgs>();
  CLI::App* command = app.add_subcommand(
      "gnome-extension",
      "install: install the GNOME Shell extension that lets quendel read and change GNOME's windows, for this "
      "user, in the variant of the running GNOME Shell, and enable it (it loads at the next login)");
  command->add_option("ACTION", args->action, "What to do: install")->type_name("install")->required()->check(OneOf({"install"}));
  command->add_option("--variant", args->variant, "auto (default), imports (GNOME Shell 42-44) or modules (45 and later)")
      ->type_name("auto|imports|modules")
      ->check(OneOf({"auto", "imports", "modules"}));
  command->add_flag("--no-enable", args->noEnable, "Only copy the files; leave org.gnome.shell's settings alone");
  command->callback([args, &runner, &desktopless] {
    desktopless = true;
    runner = [args](std::ostream& out, std::ostream& err) { return RunInstall(*args, out, err); };
  });
  return command;
}

}  // namespace quendel::cli
