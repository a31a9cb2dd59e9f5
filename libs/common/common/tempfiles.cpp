// SPDX-License-Identifier: MIT
#include "common/tempfiles.h"

#include <QFile>
#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
// More than the outputs a program ever has open at once.
constexpr int kSlots = 32;

struct Slot {
  std::atomic<bool> used{false};   // claimed by a registration
  std::atomic<bool> ready{false};  // path holds the whole name
  char path[PATH_MAX];
};

// Process-wide by nature: a signal handler can reach nothing else.
std::array<Slot, kSlots> g_slots;

constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXCPU, SIGXFSZ, SIGABRT};

void RemoveAndEnd(int signal) {
  RemoveRegisteredTemporaryFiles();
  // The default action now ends the program with this signal, as it would
  // have without the handler (the signal is blocked until the handler returns).
  struct sigaction original {};
  original.sa_handler = SIG_DFL;
  sigemptyset(&original.sa_mask);
  sigaction(signal, &original, nullptr);
  raise(signal);
}
}  // namespace

int RegisterTemporaryFile(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  if (name.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    Slot& slot = g_slots[size_t(i)];
    if (!slot.used.compare_exchange_strong(expected, true)) continue;
    // Only a whole name is ever removed: ready is set once it is copied.
    std::memcpy(slot.path, name.constData(), size_t(name.size()) + 1);
    slot.ready.store(true);
    return i;
  }
  return -1;
}

void UnregisterTemporaryFile(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  g_slots[size_t(slot)].ready.store(false);
  g_slots[size_t(slot)].used.store(false);
}

void RemoveRegisteredTemporaryFiles() {
  for (Slot& slot : g_slots)
    if (slot.ready.load()) ::unlink(slot.path);
}

void InstallTemporaryFileCleanup() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  std::atexit(RemoveRegisteredTemporaryFiles);
  struct sigaction action {};
  action.sa_handler = RemoveAndEnd;
  sigemptyset(&action.sa_mask);
  for (int signal : kEndingSignals) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (current.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}
