// SPDX-License-Identifier: MIT
// thumbsmith's part of the test card.
#include "../../tools/thumbsmith/engine/run.h"
#include "cardview/cardfixture.h"

bool MakeThumbCache(const QString& folder, Messenger& messenger) {
  return MakeThumbFile({folder, ThumbSettings{true}}, {}, messenger).outcome == ThumbOutcome::Written;
}
