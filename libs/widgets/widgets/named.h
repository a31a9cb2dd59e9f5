// SPDX-License-Identifier: MIT
#pragma once
// Every control's objectName is its name in the system, so that tests and
// tools find it by name:  StartBtn = Named(new QPushButton(caption, this), "StartBtn");
#include <QLatin1String>

template <typename T>
T* Named(T* object, const char* name) {
  object->setObjectName(QLatin1String(name));
  return object;
}
