// The vellora program run as a user runs it: a separate process, standard error to a file and read
// back, standard output dropped unless a file is named for it. Tests that include this define VL_BINARY_DIR (the build
// tree).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace vltest {

inline const std::string& VelloraProgram() {
  static const std::string path = std::string(VL_BINARY_DIR) + "/bin/vellora";
  return path;
}

inline std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Process {
  pid_t pid = -1;
  std::filesystem::path err;
  int status = -1;
  std::string stderrText;
  std::filesystem::path out;
  std::string stdoutText;
};

// Starts vellora with the arguments; standard error goes to the file err, standard output to out.
inline Process Start(const std::vector<std::string>& args, const std::filesystem::path& err,
                     const std::filesystem::path& out = "/dev/null") {
  Process run;
  run.err = err;
  run.out = out;
  const std::string& program = VelloraProgram();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (posix_spawn(&run.pid, program.c_str(), &files, nullptr, argv.data(), environ) != 0) run.pid = -1;
  posix_spawn_file_actions_destroy(&files);
  return run;
}

inline void Finish(Process* run) {
  if (run->pid > 0) waitpid(run->pid, &run->status, 0);
  run->stderrText = ReadText(run->err);
  if (run->out != "/dev/null") run->stdoutText = ReadText(run->out);
}

inline Process RunVellora(const std::vector<std::string>& args, const std::filesystem::path& err,
                          const std::filesystem::path& out = "/dev/null") {
  Process run = Start(args, err, out);
  Finish(&run);
  return run;
}

inline bool ExitedWith(const Process& run, int code) {
  return WIFEXITED(run.status) && WEXITSTATUS(run.status) == code;
}

}  // namespace vltest
