// SPDX-License-Identifier: MIT
#pragma once
// Delivers the events posted so far on this thread, and the ones they post in
// turn, until none is left: a font that reached the application after the
// window was made, the layout requests it causes, progress a worker posted.
// Geometry read afterwards is that of the settled window, without waiting
// for the event loop to come round at some later time.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace settle_detail {
class DeliveryCounter : public QObject {
 public:
  int delivered = 0;
  bool eventFilter(QObject*, QEvent*) override {
    ++delivered;
    return false;
  }
};
}  // namespace settle_detail

// True once a round delivers nothing; false when events keep coming after
// many rounds (something that posts itself without end).
inline bool SettlePostedEvents() {
  constexpr int kMaxRounds = 1000;
  settle_detail::DeliveryCounter counter;
  QCoreApplication::instance()->installEventFilter(&counter);
  bool settled = false;
  for (int round = 0; round < kMaxRounds && !settled; ++round) {
    counter.delivered = 0;
    QCoreApplication::sendPostedEvents();
    settled = counter.delivered == 0;
  }
  QCoreApplication::instance()->removeEventFilter(&counter);
  return settled;
}
