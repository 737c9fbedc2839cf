// The loader of modules as the program meets it: module_probe copied into a folder laid
// out as an installation (bin/, lib/<multiarch>/imagevcl/), with good, damaged, foreign or missing
// modules beside it, run as a child process whose output and messages are read back.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/module/ModuleInterface.h"

namespace {

namespace fs = std::filesystem;

const std::string kUnavailable = "unavailable\nunavailable\n";
const std::string kLost = "; the probe cannot answer";

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(fs::is_regular_file(file) ? fs::file_size(file) : 0, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void Spill(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "imagevcl-module-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

struct Outcome {
  int status = -1;  // as waitpid gives it; -1: it hung and was killed
  std::string out, err;

  std::string Describe() const {
    std::string how = status == -1          ? "hung"
                      : WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                            : "exit " + std::to_string(WEXITSTATUS(status));
    return how + "\nstdout: " + out + "\nstderr: " + err;
  }
  bool Exited() const { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

// Runs `program args` in `folder` with the environment plus `extra` ("NAME=value"),
// stdout and stderr caught in files; killed after 60 s (the loader must never block).
Outcome Start(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder,
              const std::vector<std::string>& extra = {}) {
  const TempFolder caught;
  const fs::path out = caught.Path() / "out", err = caught.Path() / "err";
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  auto pointers = [](std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  };
  std::vector<char*> argp = pointers(argv), envp = pointers(env);

  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(folder.c_str()) != 0)
      _exit(126);
    execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  Outcome run;
  if (pid < 0) return run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(pid, &run.status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      run.status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.out = Slurp(out);
  run.err = Slurp(err);
  return run;
}

// A folder laid out as an installation: bin/module_probe and the modules' folder.
class Tree {
 public:
  Tree() {
    fs::create_directories(Modules());
    fs::create_directories(root_.Path() / "bin");
    fs::copy_file(IMAGEVCL_MODULE_PROBE, Probe());
  }
  fs::path Root() const { return root_.Path(); }
  fs::path Probe() const { return root_.Path() / "bin" / "module_probe"; }
  fs::path Modules() const { return root_.Path() / IMAGEVCL_MODULE_DIR; }
  fs::path Module() const { return Modules() / "libimagevcl-probe.so"; }
  Outcome Ask(const std::vector<std::string>& extra = {}) const {
    return Start(Probe(), {"probe"}, root_.Path(), extra);
  }

 private:
  TempFolder root_;
};

// The only line on stderr, without its end; and whether there was exactly one.
bool OneLine(const std::string& err, std::string* line) {
  if (err.empty() || err.back() != '\n' || err.find('\n') != err.size() - 1) return false;
  *line = err.substr(0, err.size() - 1);
  return true;
}

// Offsets in the good probe module, for cutting it.
struct Layout {
  uint64_t programHeaders = 0;  // e_phoff
  uint64_t lastSegment = 0;     // the middle of the loaded segment that ends furthest in
  uint64_t sectionHeaders = 0;  // e_shoff
};

Layout LayoutOf(const std::string& elf) {
  ElfW(Ehdr) header;
  std::memcpy(&header, elf.data(), sizeof header);
  Layout layout{header.e_phoff, 0, header.e_shoff};
  uint64_t end = 0;
  for (int i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    std::memcpy(&segment, elf.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type == PT_LOAD && segment.p_filesz > 0 &&
        segment.p_offset + segment.p_filesz > end) {
      end = segment.p_offset + segment.p_filesz;
      layout.lastSegment = segment.p_offset + segment.p_filesz / 2;
    }
  }
  return layout;
}

std::string Patched(std::string elf, size_t offset, const void* bytes, size_t size) {
  std::memcpy(elf.data() + offset, bytes, size);
  return elf;
}

// Every way a module can be missing, foreign or damaged: the probe runs on without it,
// and is told why in one line, once, naming the file and what is lost.
TEST(ModuleLoading, AMissingForeignOrDamagedModuleIsRefusedWithOneMessage) {
  const std::string good = Slurp(IMAGEVCL_PROBE_GOOD);
  const Layout at = LayoutOf(good);
  ASSERT_GT(at.lastSegment, at.programHeaders);
  ASSERT_GT(at.sectionHeaders, at.lastSegment);
  // The good module's own class, byte order and machine, each turned into another.
  const auto* ident = reinterpret_cast<const unsigned char*>(good.data());
  const unsigned char otherClass = ident[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64;
  const unsigned char otherOrder = ident[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB;
  uint16_t machine;
  std::memcpy(&machine, good.data() + offsetof(ElfW(Ehdr), e_machine), 2);
  const uint16_t otherMachine = machine == EM_X86_64 ? EM_AARCH64 : EM_X86_64;
  const uint16_t executable = ET_EXEC;
  const std::string needs = "this program needs " + std::to_string(platform::kModuleInterface);
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;  // puts the module in place, or not
    std::string told;                           // the message after "imagevcl: <path>"
  };
  auto file = [](std::string bytes) { return [bytes](const fs::path& to) { Spill(to, bytes); }; };
  auto copy = [](const char* from) {
    return [from](const fs::path& to) { fs::copy_file(from, to); };
  };
  const std::vector<Case> cases = {
      {"missing", [](const fs::path&) {}, ""},
      {"of a newer interface", copy(IMAGEVCL_PROBE_NEWER),
       ": interface version " + std::to_string(platform::kModuleInterface + 1) + ", " + needs},
      {"of no interface version", copy(IMAGEVCL_PROBE_UNVERSIONED),
       ": no interface version, " + needs},
      {"without the entry point", copy(IMAGEVCL_PROBE_ENTRYLESS),
       ": no entry point imagevcl_probe_answer"},
      {"empty", file(""), " is not a shared object (no ELF header)"},
      {"a text", file("#!/bin/sh\necho probe\n"), " is not a shared object (no ELF header)"},
      {"cut in its ELF header", file(good.substr(0, 20)),
       " is cut short (20 of at least " + std::to_string(sizeof(ElfW(Ehdr))) + " bytes)"},
      {"cut in its program headers", file(good.substr(0, at.programHeaders + 30)),
       " is cut short (" + std::to_string(at.programHeaders + 30) + " of at least "},
      {"cut in a loaded segment", file(good.substr(0, at.lastSegment)),
       " is cut short (" + std::to_string(at.lastSegment) + " of at least "},
      {"cut before its section headers", file(good.substr(0, at.sectionHeaders)),
       " is cut short (" + std::to_string(at.sectionHeaders) + " of at least "},
      {"built for another processor",
       file(Patched(good, offsetof(ElfW(Ehdr), e_machine), &otherMachine, 2)),
       " is built for another kind of processor"},
      {"of the other ELF class", file(Patched(good, EI_CLASS, &otherClass, 1)),
       sizeof(void*) == 8 ? " is built for 32-bit programs, this one is 64-bit"
                          : " is built for 64-bit programs, this one is 32-bit"},
      {"of the other byte order", file(Patched(good, EI_DATA, &otherOrder, 1)),
       " is built for the other byte order"},
      {"a program, not a shared object",
       file(Patched(good, offsetof(ElfW(Ehdr), e_type), &executable, 2)),
       " is not a shared object"},
      {"a folder", [](const fs::path& to) { fs::create_directory(to); }, " is not a regular file"},
      {"a pipe with no writer", [](const fs::path& to) { mkfifo(to.c_str(), 0600); },
       " is not a regular file"},
      {"a link to itself", [](const fs::path& to) { fs::create_symlink(to.filename(), to); },
       " cannot be opened (" + std::string(std::strerror(ELOOP)) + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("a module ") + c.what);
    const Tree tree;
    c.make(tree.Module());
    const Outcome run = tree.Ask();
    EXPECT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.out, kUnavailable) << run.Describe();
    std::string line;
    if (!OneLine(run.err, &line)) {
      ADD_FAILURE() << "not one line on stderr: " << run.Describe();
      continue;
    }
    const std::string told =
        c.told.empty() ? "imagevcl: libimagevcl-probe.so not found in " + tree.Modules().string()
                       : "imagevcl: " + tree.Module().string() + c.told;
    EXPECT_EQ(line.rfind(told, 0), 0u) << line << "\nexpected it to begin: " << told;
    EXPECT_TRUE(line.ends_with(kLost)) << line;
  }
}

// Modules that answer "planted" everywhere but beside the program: in the current
// folder, below it as a tree of its own would have them, on LD_LIBRARY_PATH, and beside
// a link to the program. None is used: the folder is the program file's own, as an
// absolute path, and the module there is loaded by that path.
TEST(ModuleLoading, OnlyTheProgramFilesOwnFolderIsSearched) {
  const Tree tree;
  const TempFolder elsewhere;
  const fs::path here = elsewhere.Path() / "bin";  // the current folder
  for (const fs::path& folder :
       {here, here / IMAGEVCL_MODULE_DIR, elsewhere.Path() / IMAGEVCL_MODULE_DIR}) {
    fs::create_directories(folder);
    fs::copy_file(IMAGEVCL_PROBE_PLANTED, folder / "libimagevcl-probe.so");
  }
  fs::create_symlink(tree.Probe(), here / "module_probe");
  const std::vector<std::string> path{"LD_LIBRARY_PATH=" + here.string()};
  for (const fs::path& program : {tree.Probe(), here / "module_probe"}) {
    SCOPED_TRACE(program.string());
    const Outcome run = Start(program, {"probe"}, here, path);
    EXPECT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.out, kUnavailable) << run.Describe();
    EXPECT_EQ(run.err, "imagevcl: libimagevcl-probe.so not found in " + tree.Modules().string() +
                           kLost + "\n");
  }
  fs::copy_file(IMAGEVCL_PROBE_GOOD, tree.Module());
  const Outcome run = Start(tree.Probe(), {"probe"}, here, path);
  EXPECT_EQ(run.out, "probe\nprobe\n") << run.Describe();
  EXPECT_EQ(run.err, "");
}

// Removes a file it was handed when it goes, whatever the test did in between.
class Planted {
 public:
  explicit Planted(fs::path file) : file_(std::move(file)) {}
  ~Planted() {
    std::error_code ignored;
    fs::remove(file_, ignored);
  }
  Planted(const Planted&) = delete;
  Planted& operator=(const Planted&) = delete;

 private:
  fs::path file_;
};

// `cmake --install` to a fresh prefix: the installed probe finds the installed modules,
// the program's own among them, by its own place alone; with the build's module folder
// holding nothing of the name, or a module planted there, it is the installed one that
// answers.
TEST(ModuleLoading, AnInstalledProgramUsesOnlyTheInstalledModules) {
  const TempFolder prefix;
  for (const char* component : {"", "module_probe"}) {
    std::string command = std::string(IMAGEVCL_CMAKE) +
                          " --install '" IMAGEVCL_BUILD_DIR "' --prefix '" +
                          prefix.Path().string() + "' >/dev/null";
    if (*component != '\0') command += std::string(" --component ") + component;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  const fs::path probe = prefix.Path() / "bin" / "module_probe";
  for (const auto& [name, entry] :
       {std::pair{"heif", "imagevcl_format_unit"}, std::pair{"avif", "imagevcl_format_unit"},
        std::pair{"jxl", "imagevcl_format_unit"}, std::pair{"http", "imagevcl_http_engine"}}) {
    const Outcome run = Start(probe, {name, entry}, prefix.Path());
    EXPECT_TRUE(run.Exited()) << name << ": " << run.Describe();
    EXPECT_EQ(run.out, "found\nfound\n") << name << ": " << run.Describe();
    EXPECT_EQ(run.err, "") << name;
  }

  // The installed decoder program beside the installed program, with the installed
  // modules: a GIF through Qt's readers, a JPEG XL through the jxl module.
  const fs::path jxl = prefix.Path() / "picture.jxl";
  const std::string encode =
      "cjxl '" IMAGEVCL_FIXTURES "/transparent.png' '" + jxl.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(encode.c_str()), 0) << encode;
  EXPECT_TRUE(fs::is_regular_file(prefix.Path() / "bin" / "imagevcl-decoder"));
  EXPECT_TRUE(fs::is_regular_file(prefix.Path() / "bin" / "imagevcl-reader"));
  const Outcome decoded = Start(prefix.Path() / "bin" / "decoder_probe",
                                {IMAGEVCL_FIXTURES "/anim.gif", jxl.string()}, prefix.Path());
  EXPECT_EQ(decoded.out, "16x16\n400x300\n") << decoded.Describe();
  EXPECT_EQ(decoded.err, "");

  const fs::path inBuild = fs::path(IMAGEVCL_BUILD_MODULES) / "libimagevcl-probe-installed.so";
  ASSERT_FALSE(fs::exists(inBuild)) << "left behind by an earlier run: " << inBuild;
  const Outcome alone = Start(probe, {"probe-installed"}, prefix.Path());
  EXPECT_EQ(alone.out, "probe\nprobe\n") << alone.Describe();
  EXPECT_EQ(alone.err, "");

  fs::create_directories(inBuild.parent_path());
  const Planted planted(inBuild);
  fs::copy_file(IMAGEVCL_PROBE_PLANTED, inBuild);
  const Outcome run = Start(probe, {"probe-installed"}, prefix.Path());
  EXPECT_EQ(run.out, "probe\nprobe\n") << run.Describe();
  EXPECT_EQ(run.err, "");
}

// The decoder program is looked for beside the program's own file only, never in the
// current folder or on the PATH. Missing, or there but not starting, it is told in one
// line, once, and the pictures it would decode fail as bad ones do; PNG and TGA, decoded
// in the program itself, still open.
TEST(ModuleLoading, TheDecoderProgramIsLookedForBesideTheProgramOnly) {
  const TempFolder root, elsewhere;
  const fs::path bin = root.Path() / "bin", probe = bin / "decoder_probe";
  fs::create_directories(bin);
  fs::copy_file(IMAGEVCL_DECODER_PROBE, probe);
  fs::copy_file(IMAGEVCL_DECODER, elsewhere.Path() / "imagevcl-decoder");
  const fs::path tga = root.Path() / "picture.tga";
  const std::string encode =
      "convert '" IMAGEVCL_FIXTURES "/transparent.png' -compress RLE 'TGA:" + tga.string() +
      "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(encode.c_str()), 0) << encode;
  const std::vector<std::string> files = {IMAGEVCL_FIXTURES "/anim.gif",
                                          IMAGEVCL_FIXTURES "/anim.gif",
                                          IMAGEVCL_FIXTURES "/transparent.png", tga.string()};
  const std::vector<std::string> path = {"PATH=" + elsewhere.Path().string() + ":/usr/bin:/bin"};
  const fs::path decoder = bin / "imagevcl-decoder";
  const std::string lost = "; pictures other than PNG, JPEG, WebP and TGA cannot be opened";
  const struct {
    const char* what;
    std::function<void()> make;
    std::string told;  // the beginning of the one line
  } cases[] = {
      {"missing", [] {}, "imagevcl: imagevcl-decoder not found in " + bin.string()},
      {"ending before it greets",
       [&] {
         Spill(decoder, "#!/bin/sh\nexit 3\n");
         fs::permissions(decoder, fs::perms::owner_all);
       },
       "imagevcl: " + decoder.string() + " did not start (exit status 3)"},
      {"not executable", [&] { Spill(decoder, "#!/bin/sh\n"); },
       "imagevcl: " + decoder.string() + " cannot be started (" + std::strerror(EACCES) + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("a decoder program ") + c.what);
    fs::remove(decoder);
    c.make();
    const Outcome run = Start(probe, files, elsewhere.Path(), path);
    EXPECT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.out, "nothing\nnothing\n400x300\n400x300\n") << run.Describe();
    std::string line;
    ASSERT_TRUE(OneLine(run.err, &line)) << "not one line on stderr: " << run.Describe();
    EXPECT_EQ(line.rfind(c.told, 0), 0u) << line << "\nexpected it to begin: " << c.told;
    EXPECT_TRUE(line.ends_with(lost)) << line;
  }
  fs::remove(decoder);
  fs::copy_file(IMAGEVCL_DECODER, decoder);
  const Outcome run = Start(probe, files, elsewhere.Path(), path);
  EXPECT_EQ(run.out, "16x16\n16x16\n400x300\n400x300\n") << run.Describe();
  EXPECT_EQ(run.err, "");
}

// The file reader is looked for beside the program only too. Missing, not starting, or
// of another build, it is told in one line, once, and local files are read in the
// program itself: they still open.
TEST(ModuleLoading, TheReaderProgramIsLookedForBesideTheProgramOnly) {
  const TempFolder root, elsewhere;
  const fs::path bin = root.Path() / "bin", probe = bin / "reader_probe";
  fs::create_directories(bin);
  fs::copy_file(IMAGEVCL_READER_PROBE, probe);
  fs::copy_file(IMAGEVCL_READER, elsewhere.Path() / "imagevcl-reader");
  const std::string png = IMAGEVCL_FIXTURES "/transparent.png";
  const std::string size = std::to_string(fs::file_size(png));
  const std::vector<std::string> files = {png, png, (elsewhere.Path() / "none.png").string()};
  const std::string read = size + "\n" + size + "\nnothing\n";
  const std::vector<std::string> path = {"PATH=" + elsewhere.Path().string() + ":/usr/bin:/bin"};
  const fs::path reader = bin / "imagevcl-reader";
  const std::string inProgram = "; local files are read in the program itself";
  auto script = [&](const std::string& body) {
    return [&, body] {
      Spill(reader, "#!/bin/sh\n" + body);
      fs::permissions(reader, fs::perms::owner_all);
    };
  };
  const struct {
    const char* what;
    std::function<void()> make;
    std::string told;  // the beginning of the one line
  } cases[] = {
      {"missing", [] {}, "imagevcl: imagevcl-reader not found in " + bin.string()},
      {"ending before it greets", script("exit 3\n"),
       "imagevcl: " + reader.string() + " did not start (exit status 3)"},
      {"not executable", [&] { Spill(reader, "#!/bin/sh\n"); },
       "imagevcl: " + reader.string() + " cannot be started (" + std::strerror(EACCES) + ")"},
      // A hello record of protocol 99: kind 1, no error, the protocol, little-endian.
      {"of another build",
       script("printf '\\001\\000\\000\\000\\000\\000\\000\\000\\143\\000\\000\\000"
              "\\000\\000\\000\\000' >&3\n"),
       "imagevcl: " + reader.string() + " is of another build (protocol 99"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("a reader program ") + c.what);
    fs::remove(reader);
    c.make();
    const Outcome run = Start(probe, files, elsewhere.Path(), path);
    EXPECT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.out, read) << run.Describe();
    std::string line;
    ASSERT_TRUE(OneLine(run.err, &line)) << "not one line on stderr: " << run.Describe();
    EXPECT_EQ(line.rfind(c.told, 0), 0u) << line << "\nexpected it to begin: " << c.told;
    EXPECT_TRUE(line.ends_with(inProgram)) << line;
  }
  fs::remove(reader);
  fs::copy_file(IMAGEVCL_READER, reader);
  const Outcome run = Start(probe, files, elsewhere.Path(), path);
  EXPECT_EQ(run.out, read) << run.Describe();
  EXPECT_EQ(run.err, "");
}

// Neither the build's folders nor the installation's are written into the program: a
// program copied elsewhere, or installed, could otherwise load another build's modules.
TEST(ModuleLoading, NoFolderOfTheBuildOrTheInstallationIsInTheProgram) {
  const std::string program = Slurp(IMAGEVCL_PROGRAM);
  ASSERT_FALSE(program.empty());
  for (const std::string& folder :
       {std::string(IMAGEVCL_BUILD_MODULES), std::string(IMAGEVCL_BUILD_DIR) + "/modules",
        std::string(IMAGEVCL_INSTALL_PREFIX) + "/lib"})
    EXPECT_EQ(program.find(folder), std::string::npos) << folder;
}

}  // namespace
