// SPDX-License-Identifier: MIT
#pragma once
// Runs a piece of code in a child process in which every block compression
// fails as it would with the machine's memory exhausted: libdeflate's
// allocator refuses each request there, so the compressor cannot be made.
// The parent's compressor is untouched. True when body returned true.
#include <libdeflate.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

inline bool WhereCompressionFails(const std::function<bool()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    libdeflate_set_memory_allocator([](size_t) -> void* { return nullptr; }, [](void* p) { std::free(p); });
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
