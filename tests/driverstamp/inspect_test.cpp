// SPDX-License-Identifier: MIT
// What a program file carries in its driver area: nothing, the empty stub, a
// driver patched in by another tool (signature kept) or by driverstamp (the
// mark), found at any multiple of 4, also across the reader's 1 MiB pieces.
#include <gtest/gtest.h>

#include "common/inputfile.h"
#include "dldi.h"
#include "fixtures.h"

namespace {
using namespace fixtures;

// The empty stub as a DLDI program carries it: a name, no features.
QByteArray ProgramWithEmptyStub(qsizetype size, qsizetype stubOffset) {
  QByteArray image = MakeImage({size, stubOffset});
  image.replace(stubOffset + 0x10, 22, QByteArray("Default (No interface)"));
  image[stubOffset + 0x10 + 22] = '\0';
  PutWord(image, stubOffset + 0x64, 0);
  return image;
}

std::optional<TProgramDriver> Inspect(const QByteArray& image) {
  const MemorySource source(reinterpret_cast<const uint8_t*>(image.constData()), size_t(image.size()));
  QString error;
  return InspectProgramDriver(source, &error);
}

TEST(InspectProgramDriver, TellsTheStubAPatchedAreaAndTheMark) {
  const qsizetype mib = qsizetype(1) << 20;
  for (qsizetype stubOffset : {qsizetype(0x1000), mib - 8, mib + 0x40}) {
    SCOPED_TRACE(stubOffset);
    QByteArray image = ProgramWithEmptyStub(mib + 0x2000, stubOffset);
    auto found = Inspect(image);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->state, TDriverAreaState::EmptyStub);
    EXPECT_EQ(found->offset, stubOffset);
    EXPECT_EQ(found->driverName, QStringLiteral("Default (No interface)"));

    // Another tool's patch keeps the signature and brings a driver that reads.
    QByteArray other = image;
    other.replace(stubOffset + 0x10, 12, QByteArray("Other Driver"));
    PutWord(other, stubOffset + 0x64, 1);
    found = Inspect(other);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->state, TDriverAreaState::PatchedStub);

    QByteArray driver = MakeDriver({});
    ASSERT_EQ(PatchDLDI(image, driver), kDLDIPatched);
    found = Inspect(image);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->state, TDriverAreaState::Filled);
    EXPECT_EQ(found->driverName, QStringLiteral("Test Driver"));
  }
}

TEST(InspectProgramDriver, NoAreaAtAllAndASignatureOffTheWordGrid) {
  EXPECT_EQ(Inspect(QByteArray(5000, 'x'))->state, TDriverAreaState::None);
  EXPECT_EQ(Inspect(QByteArray())->state, TDriverAreaState::None);
  QByteArray image(0x3000, '\0');
  image.replace(0x1002, 12, Signature());  // not at a multiple of 4: no stub, as FindDLDIStub sees it
  EXPECT_EQ(Inspect(image)->state, TDriverAreaState::None);
  // A signature at the very end, its header cut short, is still the stub.
  QByteArray cut(0x2000, '\0');
  cut.replace(0x2000 - 12, 12, Signature());
  EXPECT_EQ(Inspect(cut)->state, TDriverAreaState::EmptyStub);
}
}  // namespace
