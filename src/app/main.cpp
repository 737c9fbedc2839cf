// The program's entry: the information box, or the main window until it closes, with
// the pictures named on the command line.

#include <cstdio>
#include <string>
#include <vector>

#include "app/zvSimpleForm_1AB4490.h"
#include "elements/zvOpener.h"
#include "platform/Application.h"
#include "platform/PictureNames.h"

namespace {

// The first argument after the program's path, one pair of enclosing quotes removed.
std::string FirstArgument(int argc, char** argv) {
  if (argc < 2) return {};
  std::string arg = argv[1];
  if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"')
    arg = arg.substr(1, arg.size() - 2);
  return arg;
}

void PrintUsage() {
  const TText text =
      "Usage: imagevcl [PICTURE...]\n"
      "       imagevcl /ih\n"
      "\n"
      "Shows pictures. A PICTURE is a file, a folder or an http:, https: or file: address;\n"
      "relative paths start from the working folder. A folder stands for the pictures in\n"
      "it, in natural name order (2.png before 10.png), without its sub-folders and\n"
      "hidden files; a picture there is a file ending in one of\n"
      "  " +
      TZVOpener::PictureExtensions() +
      "\n"
      "The pictures join the address list above its own rows, and the first is shown;\n"
      "the list's keys step through them. Files, folders and addresses dropped on the\n"
      "window, or pasted with Ctrl+V, join it the same way.\n"
      "\n"
      "  -h, --help  show this text and end\n"
      "  --version   show the program's version and end\n"
      "  --          every argument after it is a picture, even one beginning with '-'\n"
      "  /ih         as the first argument: show who made the program, and end\n"
      "\n"
      "Exit status: 0, or 2 for an unknown option. See also: man imagevcl\n";
  std::fputs(text.c_str(), stdout);
}

enum class Start { Run, Help, Version, Error };

// Reads the arguments after the program's path. A name that names nothing (a file:
// address with a bad escape or of another machine, http: without a host), no existing
// file or folder, or something that holds no picture (a pipe, a device), which the list
// would only fail to load, is told on stderr with why and left out. Each name goes on
// whole: a file name may hold a line break.
Start ReadArguments(int argc, char** argv, std::vector<TText>& pictures) {
  std::vector<std::string> names;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
      continue;
    }
    if (options && (arg == "--help" || arg == "-h")) return Start::Help;
    if (options && arg == "--version") return Start::Version;
    // A lone "-" names a file, as it would for any other program that reads no stdin.
    if (options && arg.size() > 1 && arg.front() == '-') {
      std::fprintf(stderr, "imagevcl: unknown option '%s'\nTry 'imagevcl --help'.\n", arg.c_str());
      return Start::Error;
    }
    names.push_back(arg);
  }
  for (const std::string& name : names) {
    const std::string why = platform::WhyRefused(
        platform::ReadPictureName(name, platform::RelativePaths::FromWorkingFolder));
    if (why.empty())
      pictures.push_back(name);
    else
      platform::TellRefused(name, why);
  }
  return Start::Run;
}

}  // namespace

int main(int argc, char** argv) {
  // The toolkit hears only the program's name: its own options (-qwindowgeometry,
  // -reverse, ...) are not the user's way to change this window.
  static char name[] = "imagevcl";
  static int toolkitArgc = 1;
  static char* toolkitArgv[] = {argc > 0 && argv[0] ? argv[0] : name, nullptr};

  if (FirstArgument(argc, argv) == "/ih") {
    platform::Application::Initialize(toolkitArgc, toolkitArgv);
    platform::MessageBox("Сделано в Zelvik.", "Zelvik Info");
    platform::Application::Instance().Shutdown();
    return 0;
  }
  std::vector<TText> pictures;
  switch (ReadArguments(argc, argv, pictures)) {
    case Start::Help:
      PrintUsage();
      return 0;
    case Start::Version:
      std::fputs("imagevcl " IMAGEVCL_VERSION "\n", stdout);
      return 0;
    case Start::Error:
      return 2;
    case Start::Run:
      break;
  }
  platform::Application::Initialize(toolkitArgc, toolkitArgv);
  new TClassSimpleForm_1AB4490(pictures);  // stores itself in ClassSimpleForm_1AB4490
  ClassSimpleForm_1AB4490->FormElement->Start();
  // Only when the loop ended without the close sequence ending the process.
  delete ClassSimpleForm_1AB4490;
  ClassSimpleForm_1AB4490 = nullptr;
  platform::Application::Instance().Shutdown();
  return 0;
}
