// The program's entry: the information box, or the main window until it closes.

#include <string>

#include "app/zvSimpleForm_1AB4490.h"
#include "platform/Application.h"

namespace {

// The first argument after the program's path, one pair of enclosing quotes removed.
std::string FirstArgument(int argc, char** argv) {
  if (argc < 2) return {};
  std::string arg = argv[1];
  if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"')
    arg = arg.substr(1, arg.size() - 2);
  return arg;
}

}  // namespace

int main(int argc, char** argv) {
  // Read before the toolkit takes the options it knows out of the command line.
  const std::string first = FirstArgument(argc, argv);
  platform::Application::Initialize(argc, argv);
  if (first == "/ih") {
    platform::MessageBox("Сделано в Zelvik.", "Zelvik Info");
    platform::Application::Instance().Shutdown();
    return 0;
  }
  new TClassSimpleForm_1AB4490;  // stores itself in ClassSimpleForm_1AB4490
  ClassSimpleForm_1AB4490->FormElement->Start();
  // Only when the loop ended without the close sequence ending the process.
  delete ClassSimpleForm_1AB4490;
  ClassSimpleForm_1AB4490 = nullptr;
  platform::Application::Instance().Shutdown();
  return 0;
}
