// SPDX-License-Identifier: MIT
// pictpress's part of the test card.
#include "../../tools/pictpress/engine/run.h"
#include "cardview/cardfixture.h"

bool MakePackage(const QString& folder, const QString& package, Messenger& messenger) {
  return ConvertFolder({folder, package}, {}, messenger).outcome == FolderOutcome::Written;
}
