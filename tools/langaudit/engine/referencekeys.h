// SPDX-License-Identifier: MIT
#pragma once
// The reference lists of message keys, one per edition of the shell.
#include <QStringList>

// The 464 keys of the standard edition, in the shell's order.
QStringList StandardReferenceKeys();
// The 543 keys of the partner edition: the standard keys with the partner's
// four runs inserted.
QStringList PartnerReferenceKeys();
