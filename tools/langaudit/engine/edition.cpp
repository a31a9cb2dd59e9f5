// SPDX-License-Identifier: MIT
#include "edition.h"

#include "referencekeys.h"

// Any value other than Partner gets the standard edition. The braces fill EditionInfo by position,
// so field order matters here.
EditionInfo DescribeEdition(Edition edition) {
  if (edition == Edition::Partner)
    return {QStringLiteral("langaudit-partner"), QStringLiteral("Check for Tessaro Ver 2.10 for child Orlo"), true,
            PartnerReferenceKeys()};
  return {QStringLiteral("langaudit"), QStringLiteral("Check for Tessaro Version 2.10"), false,
          StandardReferenceKeys()};
}
